// The request datagram: a big-endian 16-bit length, then the serialised remote_cmd.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <event2/util.h>

struct sockaddr_in;

// The wake server reads at most this much protobuf behind the length prefix.
inline constexpr std::size_t kMaxWakeMessageBytes = 2048;
inline constexpr std::size_t kWakeLengthPrefixBytes = 2;
inline constexpr std::size_t kMaxWakeDatagramBytes = kWakeLengthPrefixBytes + kMaxWakeMessageBytes;

using WakeDatagram = std::array<std::uint8_t, kMaxWakeDatagramBytes>;

// The two texts of the command line that every datagram of a run carries, sent as typed.
struct WakeTarget {
  std::string routerId;
  std::string mac;
};

// Fills the datagram for target; returns its length (N + 2), or 0 when the message is longer
// than kMaxWakeMessageBytes.
std::size_t BuildWakeRequest(const WakeTarget& target, WakeDatagram& datagram);

// Builds the datagram and sends it to server on socket. Returns sendto's result, or -1 when
// nothing was built.
int SendWakeRequest(evutil_socket_t socket, const sockaddr_in& server, const WakeTarget& target);
