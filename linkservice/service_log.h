// The service's log: "LOG\<yyyy-mm-dd> Linkservice.log" in the program's folder, one
// open-append-close per entry, each entry prefixed with the local time to the millisecond. The
// file follows the date, so a service that runs for days writes one file a day, and the "LOG"
// folder is made when it is missing.
#pragma once

#include <string>

#include "windows.h"

void WriteServiceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The full path of the file an entry at that moment goes to.
std::string ServiceLogPath(const SYSTEMTIME& localTime);

// Appends "hh:mm:ss.mmm: " and the text to the file of the folder; false when it cannot be
// written. Shared with the launcher, whose file has another name.
bool AppendLogEntry(const std::string& windowsPath, const std::string& text, const SYSTEMTIME& localTime,
                    bool makeFolder);

// What a log line may show of a secret (an authcode, a token, an imparam): its first four
// characters and its length. (The programs' log hides a secret whole, with MaskSecret.)
std::string MaskSecretKeepingPrefix(const std::string& secret);
