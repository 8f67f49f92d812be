// The viewer's listening mode. Its server accepts no connection in this system, so its list of
// accepted sockets stays empty; were one accepted, it would be handed to the main thread through
// message 1025 to the application window.
//
// Threads: the accept would run on the server's thread; getAcceptedSocket on the main thread.
#pragma once

#include <deque>

#include "viewer/core/LocalMutex.h"
#include "viewer/core/TcpServer.h"
#include "windows.h"

class ConnectionListener : public TcpServer {
 public:
  static constexpr UINT kMsgAccepted = 1025;

  // Throws SocketException when the address does not resolve.
  ConnectionListener(uint16_t port, HWND applicationWindow);
  ~ConnectionListener() override;

  // The oldest accepted socket (the caller owns it), or null.
  SocketIPv4* getAcceptedSocket();

 protected:
  void onAcceptConnection(SocketIPv4* socket) override;

 private:
  HWND m_window;
  LocalMutex m_lock;
  std::deque<SocketIPv4*> m_accepted;  // under m_lock
};
