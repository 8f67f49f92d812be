// The wake server's default host (the server when -s is not given): the Host value of section
// [Server] in "wakeagent.ini" in the program's folder, else kBuiltInServerHost.
#pragma once

#include <cstddef>
#include <string>

// A reserved name, so that an install whose ini names no server fails to resolve instead of
// sending customers' router ids and MAC addresses to whoever answers for a guessed host.
inline constexpr char kBuiltInServerHost[] = "wol.agentdesk.invalid";
// Longer than any host name that can resolve.
inline constexpr std::size_t kMaxServerHostChars = 255;

// problem is set to a line saying why when the ini names a host that cannot be used.
std::string DefaultServerHost(std::string& problem);
