// The plumbing of one remote-view session: the socket (given, or made for a host and port), the
// socket stream over it and the two gates. A live session gets a recording input gate and a real
// output gate, a playback session a file-reading input gate and an output gate that drops
// everything. Binding and the gate pointers are guarded by the connection's lock.
#pragma once

#include <cstdint>

#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RfbOutputGate.h"
#include "viewer/core/SocketIPv4.h"
#include "viewer/core/SocketStream.h"
#include "viewer/core/StringStorage.h"

class TcpConnection {
 public:
  explicit TcpConnection(LogWriter* logWriter);
  virtual ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Both throw Exception "Tcp-connection already bound" on a second binding of either kind.
  void bindHost(const StringStorage* host, uint16_t port);
  // The socket is not owned.
  void bindSocket(SocketIPv4* socket);
  // Makes the stream and the gates (once).
  void connect(bool playback);

  RfbInputGate* getInput();
  RfbOutputGate* getOutput();
  // The stream when the connection made its own socket for a host and port, else null.
  SocketStream* getOwnSocketStream();
  // Closes the socket, given or own, so that the peer sees the stream end (nothing when unbound).
  void closeSocket();
  bool isBoundToHost();

 private:
  LogWriter* m_logWriter;
  LocalMutex m_lock;
  StringStorage m_host;
  uint16_t m_port = 0;
  SocketIPv4* m_socket = nullptr;
  bool m_ownsSocket = false;
  SocketStream* m_socketStream = nullptr;
  RfbInputGate* m_input = nullptr;
  RfbOutputGate* m_output = nullptr;
  bool m_isBound = false;
  bool m_isConnecting = false;
};
