// The viewer's part of the program's start-up: the settings store of section "Vnc", the
// viewer-wide settings read from it (the frames' full-screen notice, the log level, ...), and the
// viewer's log at the stored level.
//
// Threads: main thread, before any viewer exists.
#pragma once

#include "viewer/core/Logger.h"

// Makes the store and the process-wide ViewerConfig once and returns the viewer's logger, whose
// file is off at log level 0. Both live as long as the process: an engine still running at the
// exit may read the settings or log.
Logger* StartViewerSettings();
