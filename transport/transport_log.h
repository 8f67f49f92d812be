// The log line of the HTTP helpers and the completion-port library.
#pragma once

#include <string>

void TransportLog(const std::wstring& text);
