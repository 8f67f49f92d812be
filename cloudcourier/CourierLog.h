// cloudcourier's daily log: "<agentdesk folder>\log\<date> ZTOSS.log", one open-append-close per
// line, each line prefixed with the time to the millisecond and the process id. Texts are in the
// system code page. A line that cannot be written is dropped; the folder is never created.
#pragma once

#include <string>

// Fixes the log path from the program's path and writes the start banner.
void OpenCourierLog();
// The log path OpenCourierLog fixed ("" when the program path could not be had).
const std::wstring& CourierLogPath();
// printf-style; the format and the texts it takes are in the system code page.
void CourierLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text in the system code page, from wide text or from UTF-8.
std::string AcpFromWide(const std::wstring& text);
std::string AcpFromUtf8(const std::string& text);

// The program's folder and the folder above it (agentdesk's), without a trailing backslash.
std::wstring CourierProgramFolder();
std::wstring CourierAgentdeskFolder();
