// The RFB connection's byte stream over the viewer's socket. A read waits for exactly the bytes
// asked for (the session stream delivers no less), so nothing reads ahead of the engine.
#pragma once

#include "viewer/core/Channel.h"
#include "viewer/core/SocketIPv4.h"

class SocketStream : public Channel {
 public:
  // The socket is not owned.
  explicit SocketStream(SocketIPv4* socket);
  ~SocketStream() override;

  size_t read(void* buffer, size_t count) override;
  size_t write(const void* buffer, size_t count) override;
  void flush() override {}
  void close() override;

 private:
  SocketIPv4* m_socket;
};
