// The log line of the web API client (tag "web").
#pragma once

#include <string>

void WebLog(const std::wstring& text);
