// The notice to an outside caller's local HTTP server that an external-control item changed.
#pragma once

#include <cstdint>
#include <string>

// Sends "GET /apiQzxChanged?item=<item> HTTP/1.0" to 127.0.0.1:port and closes the connection
// without waiting for the answer. Bounded by kCallerNoticeTimeoutMs; false when it could not be
// sent.
constexpr int kCallerNoticeTimeoutMs = 500;
bool SendCallerNotice(uint16_t port, const std::string& item);
