/*
 * Turns a router id and a mac into one length-prefixed protobuf datagram and sends it over UDP.
 * BuildWakeRequest fills a caller's fixed buffer and reports 0 for a message that is too long,
 * which SendWakeRequest turns into -1 without touching the socket. Nothing is kept between calls.
 */
#include "wakeagent/wake_request.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "remote_wol.pb.h"

std::size_t BuildWakeRequest(const WakeTarget& target, WakeDatagram& datagram) {
  remote_cmd command;
  command.set_msg_type(remote_cmd::C_WOL);
  // The server matches no answers to requests, so every datagram of a run is the same command.
  command.set_sequence(1);
  c_wol* wake = command.mutable_cw_cmd();
  wake->set_router_id(target.routerId);
  wake->set_mac(target.mac);

  const std::size_t messageBytes = command.ByteSizeLong();
  if (messageBytes > kMaxWakeMessageBytes) return 0;
  datagram[0] = static_cast<std::uint8_t>(messageBytes >> 8);
  datagram[1] = static_cast<std::uint8_t>(messageBytes & 0xff);
  // Uses the sizes that ByteSizeLong stored above, so command must not change between the two
  // calls.
  command.SerializeWithCachedSizesToArray(datagram.data() + kWakeLengthPrefixBytes);
  return kWakeLengthPrefixBytes + messageBytes;
}

int SendWakeRequest(evutil_socket_t socket, const sockaddr_in& server, const WakeTarget& target) {
  WakeDatagram datagram;
  const std::size_t length = BuildWakeRequest(target, datagram);
  if (length == 0) return -1;
  return static_cast<int>(sendto(socket, datagram.data(), length, 0,
                                 reinterpret_cast<const sockaddr*>(&server), sizeof server));
}
