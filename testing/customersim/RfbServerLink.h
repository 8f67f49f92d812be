// The customer's program's link to its RFB server: a TCP connection on loopback with the version
// and security exchange done (security type None, or VncAuth with a password), so that what
// follows is ClientInit.
#pragma once

#include <string>

namespace customersim {

// The connected socket, or -1 with the reason in error.
int ConnectRfbServer(int port, const std::string& password, std::string* error);

// All of size bytes, or false.
bool SendAll(int fd, const void* bytes, size_t size);
bool ReceiveAll(int fd, void* bytes, size_t size);

}  // namespace customersim
