// The listening side of the plain-TCP viewer. In this system the viewer's socket has no listen or
// accept of its own, so the server's thread ends at once and no connection is ever accepted;
// the class stays so that listening mode can be chosen and fails quietly.
#pragma once

#include <cstdint>

#include "viewer/core/SocketIPv4.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/Thread.h"

class TcpServer : public Thread {
 public:
  // Resolves the bind address "0.0.0.0" with the port (throws SocketException on failure) and
  // starts the thread.
  explicit TcpServer(uint16_t port);
  ~TcpServer() override;

  // Resumes the thread; whether that succeeded is kept (isStarted).
  virtual void start();
  bool isStarted() const { return m_started; }
  uint16_t getBindPort() const { return m_port; }
  const StringStorage& getBindHost() const { return m_host; }

 protected:
  void execute() override;
  // Never called: no connection is ever accepted.
  virtual void onAcceptConnection(SocketIPv4* socket) = 0;

 private:
  SocketIPv4 m_listenSocket;
  StringStorage m_host;
  uint16_t m_port;
  bool m_started = false;
};
