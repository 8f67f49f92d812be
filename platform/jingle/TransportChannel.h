// The P2P kit's datagram channel: one path for whole packets to one peer. A channel sends with
// SendPacket and reports every packet that arrives through SignalReadPacket.
#pragma once

#include <cstddef>
#include <string>

#include "platform/jingle/sigslot.h"

namespace cricket {

class TransportChannel : public sigslot::has_slots<> {
 public:
  explicit TransportChannel(std::string name) : m_name(std::move(name)) {}
  ~TransportChannel() override = default;
  TransportChannel(const TransportChannel&) = delete;
  TransportChannel& operator=(const TransportChannel&) = delete;

  const std::string& name() const { return m_name; }
  // Sends one packet; the length handed on, or a negative value when it could not be sent.
  virtual int SendPacket(const char* data, size_t length) = 0;

  // A packet from the peer (channel, bytes, length), on the thread that received it.
  sigslot::signal3<TransportChannel*, const char*, size_t> SignalReadPacket;

 private:
  std::string m_name;
};

}  // namespace cricket
