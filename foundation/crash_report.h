// The crash-report copy: "agentdesk -Drustan <unique id>", started by the crash hook, hands the
// crash files beside the program to the crash-report library.
#pragma once

#include <string>

// Returns the exit code: 0 when the report was kept.
int RunCrashReport(const std::wstring& uniqueId);
