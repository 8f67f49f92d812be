/*
 * Sockets handed over by the server's thread are queued under one lock and given out oldest first;
 * those never fetched are deleted with the listener.
 */
#include "session/ConnectionListener.h"

#include "viewer/core/AutoLock.h"

ConnectionListener::ConnectionListener(uint16_t port, HWND applicationWindow)
    : TcpServer(port), m_window(applicationWindow) {}

ConnectionListener::~ConnectionListener() {
  // The server's thread is ended first, so that nothing is queued after the sweep.
  terminate();
  wait();
  AutoLock guard(&m_lock);
  for (SocketIPv4* socket : m_accepted) delete socket;
  m_accepted.clear();
}

SocketIPv4* ConnectionListener::getAcceptedSocket() {
  AutoLock guard(&m_lock);
  if (m_accepted.empty()) return nullptr;
  SocketIPv4* socket = m_accepted.front();
  m_accepted.pop_front();
  return socket;
}

void ConnectionListener::onAcceptConnection(SocketIPv4* socket) {
  {
    AutoLock guard(&m_lock);
    m_accepted.push_back(socket);
  }
  if (m_window) PostMessageW(m_window, kMsgAccepted, 0, 0);
}
