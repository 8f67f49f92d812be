// The binding of the vendor's base library "VMTBase.dll": its shared-memory status logs, status
// values and status reports. Every operation is skipped when the library or its export is
// missing.
#pragma once

#include <optional>
#include <string>

// Every shared-memory log of the library as one text; empty when the library cannot tell.
std::wstring DumpAllVMTLogs();
// The value of key in part of such a text (key "TCP_" + id + "_" in part "TCP_Status").
std::optional<std::wstring> GetVMTStatusValue(const std::wstring& text, const std::wstring& key,
                                              const std::wstring& part);
// Reports a named status event ("ConnectCustomerdeskFailed"); false when it was not reported.
bool ReportVMTStatus(const std::wstring& eventName, const std::wstring& text);
// Sets key=value in the log of part.
bool WriteVMTStatus(const std::wstring& part, const std::wstring& key, const std::wstring& value);
