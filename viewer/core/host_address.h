// Host-address lookup of the viewer's network code.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"

struct HostAddressIPv4 {
  uint32_t address = 0;  // host byte order
  uint16_t port = 0;
};

// The first IPv4 address the system resolver gives for the host text (converted to the system
// code page), with the port. Lookups are serialised process-wide. Throws SocketException with the
// socket error of a failed lookup.
HostAddressIPv4 resolveHostAddress(const StringStorage* host, uint16_t port);
