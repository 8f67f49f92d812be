/*
 * Resolves the bind address and starts a thread with an empty body; destruction closes the socket
 * before joining the thread.
 */
#include "viewer/core/TcpServer.h"

#include "viewer/core/host_address.h"

TcpServer::TcpServer(uint16_t port) : m_host(L"0.0.0.0"), m_port(port) {
  resolveHostAddress(&m_host, m_port);
  start();
}

TcpServer::~TcpServer() {
  try {
    m_listenSocket.close();
  } catch (...) {
  }
  if (isActive()) {
    terminate();
    wait();
  }
}

void TcpServer::start() { m_started = resume(); }

void TcpServer::execute() {}
