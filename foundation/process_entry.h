// The process of agentdesk from its first line to its last: the program's entry hands in the
// application, which runs once the start-up has passed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"

// The application: the hub, its windows and the remote views, until the hub exits. It is given
// how long the program may stay idle before it closes (0: no limit).
using ZTApplicationRun = std::function<void(DWORD idleExitMs)>;

// The whole run: the singletons, the log, the switches that run another role of the program
// (crash report, watchdog), the single instance, the updater, the watchdog copy, the crash hook
// and the extension library, then the application, then the end. Returns the exit status.
int RunAgentdeskProcess(const ZTApplicationRun& runApplication);

// "-ExitWhenIdle=<seconds>" (demonstrations): close after that long without a hand-over; 0 without.
DWORD IdleExitMs(const std::vector<std::wstring>& items);
