// The launcher's work: hand a start link to the running agentdesk, or start agentdesk with it.
#pragma once

#include <string>

#include "windows.h"

constexpr const char* kClientWindowClass = "_vmt_support_wnd_";
// The copy-data kind of a start link: the link's bytes with their terminating NUL.
constexpr ULONG_PTR kCopyDataStartUrl = 2232;
constexpr DWORD kClientWindowWaitMs = 11000;

// True when agentdesk took the link (its window answered the copy-data) or was started with it
// and showed its window.
bool ForwardOrStartClient(const std::string& commandLine);

// Appends "hh:mm:ss.mmm: " and the text to "LOG\launchlog.txt" in the program's folder (when
// that folder exists) and writes the text to the debugger output.
void LauncherLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with every imparam value shown only by MaskSecret.
std::string MaskStartParameters(const std::string& text);
