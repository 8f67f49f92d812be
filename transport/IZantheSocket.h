// One socket of the tunnel library: the object through which the agent hands packets for one
// peer id to the tunnel. The socket container owns one per kind (stream packets and datagrams,
// each directly and through a proxy peer).
#pragma once

#include <string>

class IZantheSocket {
 public:
  enum Kind { kTcp = 1, kUdp = 2, kTcpByProxy = 3, kUdpByProxy = 4 };

  virtual ~IZantheSocket() = default;
  virtual Kind GetKind() const = 0;
  // One packet to `peer` (through `proxy` for the proxy kinds; empty otherwise). Returns the
  // length handed to the tunnel, or a negative tunnel error code. Callable from any thread.
  virtual int Send(const std::string& peer, const std::string& proxy, const unsigned char* data,
                   unsigned int length) = 0;
};
