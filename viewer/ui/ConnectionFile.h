// The ".vnc" connection file: section "connection" with the host, the port and, when the user
// agreed, the encrypted password; section "options" with the connection options.
#pragma once
#include "viewer/ui/ConnectionConfig.h"
#include "viewer/ui/ConnectionData.h"

// Replaces the file at path. False when any part could not be written (a partly written file
// may remain).
bool saveConnectionFile(const wchar_t* path, const ConnectionData& data, const ConnectionConfig& config,
                        bool withPassword);
