// Finding the program on the other end of a request and starting programs in its logon session
// under its own user. A logon session here is a user (see the platform's process list).
//
// All of it runs on the service's event-loop thread.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

constexpr DWORD kLinkopenerWaitMs = 12000;
constexpr size_t kCommandLineBytes = 1024;

// The process that owns the caller's end of a connection to the service: a connected TCP socket
// whose local address is a loopback address with the given port and whose remote end is the
// service's loopback port. -1 when no process of the machine (that this one may look at) has one.
long FindPidByLocalPort(uint16_t callerPort, uint16_t servicePort);

// The logon session of a process, or -1.
long GetProcessSession(DWORD pid);

// The session of the first running "agentdesk.exe", or -1.
long GetAgentdeskSession();

// The token of the session's first "explorer.exe"; null when there is none.
HANDLE GetExplorerToken(DWORD session);

// Starts the command line as the user of the process (else of the session's "explorer.exe") and
// waits up to kLinkopenerWaitMs for it to end. True when it was started, ended within the wait
// and ended with exit code 0 (the launcher's code for "the agent client has the link").
bool StartProcessInSession(DWORD pid, DWORD session, const std::string& commandLine);

// The launcher's command line for the start parameters: "<folder>linkopener.exe -runas
// -URL="zidevereve://imparam=<imparam>"". Empty when it would not fit kCommandLineBytes.
std::string LinkopenerCommandLine(const std::string& programFolder, const std::string& imparam);

bool StartLinkopener(DWORD pid, DWORD session, const std::string& imparam);
