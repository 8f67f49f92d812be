// The automatic recording of a session, started by the toolbar once the session is up.
#pragma once
#include "viewer/core/LogWriter.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

// Makes the folders of folder up to its last backslash and has the engine record into
// "YYYYMMDDhhmmss-<title>.fbs" there (the title made safe for a file name). False, with a log
// line and nothing recorded, when the folder is not there afterwards. The engine reports a file
// it cannot write through its recording callback; only then is the recording known to run.
bool startAutoRecording(RemoteViewerCore* engine, const wchar_t* folder, const wchar_t* title,
                        const SYSTEMTIME& localTime, LogWriter* log, StringStorage* path);
