/*
 * Builds and owns the chain of socket, stream and input and output gates for one session. A bind
 * call records the host or the socket, connect() creates the rest, and getInput() and getOutput()
 * then lend out the gates; a playback can connect without a bind. m_lock guards the members in
 * these methods, but not the use of the objects handed out.
 */
#include "viewer/core/TcpConnection.h"

#include "viewer/core/AutoLock.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/CZTPlayRfbOutputGate.h"
#include "viewer/core/CZTRecordRfbInputGate.h"
#include "viewer/core/Exception.h"
#include "viewer/core/host_address.h"

TcpConnection::TcpConnection(LogWriter* logWriter) : m_logWriter(logWriter) {}

TcpConnection::~TcpConnection() {
  // connect() sets the socket before it creates a stream or gate, so without one there is nothing
  // to delete.
  if (!m_socket) return;
  // Deletion runs against the order of creation, because the gates use the stream and the stream
  // uses the socket. Each step has its own try, so an exception from one does not skip the next.
  try {
    delete m_input;
  } catch (...) {
  }
  try {
    delete m_output;
  } catch (...) {
  }
  try {
    delete m_socketStream;
  } catch (...) {
  }
  // A socket given to bindSocket() still belongs to the caller.
  if (m_ownsSocket) delete m_socket;
}

void TcpConnection::bindHost(const StringStorage* host, uint16_t port) {
  AutoLock guard(&m_lock);
  // connect() sets this flag too, so binding after a successful connect also throws.
  if (m_isBound) throw Exception(L"Tcp-connection already bound");
  m_host = *host;
  m_port = port;
  m_socket = nullptr;
  m_input = nullptr;
  m_output = nullptr;
  m_isBound = true;
}

void TcpConnection::bindSocket(SocketIPv4* socket) {
  AutoLock guard(&m_lock);
  if (m_isBound) throw Exception(L"Tcp-connection already bound");
  m_host.setString(L"");
  m_port = 0;
  m_socket = socket;
  m_isBound = true;
}

void TcpConnection::connect(bool playback) {
  AutoLock guard(&m_lock);
  m_isConnecting = true;
  // A repeated call keeps the existing gates, whose pointers callers may already hold.
  if (m_input || m_output) return;
  if (!m_socket && playback) {
    // A playback reads the recording, never the stream: its gates get a socket of their own that
    // is never connected.
    m_socket = new SocketIPv4();
    m_ownsSocket = true;
  }
  if (!m_socket) {
    if (m_host.isEmpty() || m_port == 0) {
      throw Exception(L"Connection parameters (host, port, socket, gates) is empty.");
    }
    m_logWriter->logDetail(L"Connecting to the host \"%s:%hd\"...", m_host.getString(), m_port);
    // The viewer socket has no TCP connect of its own: this one stays unconnected and the
    // handshake's first write fails with the closed-connection text.
    m_socket = new SocketIPv4();
    m_ownsSocket = true;
    resolveHostAddress(&m_host, m_port);
  }
  m_logWriter->logDetail(L"Initialization of socket stream and input/output gates...");
  // Both gates share this one stream, so it has to exist before them.
  m_socketStream = new SocketStream(m_socket);
  if (playback) {
    m_input = new CZTPlayRfbInputGate(m_socketStream);
    m_output = new CZTPlayRfbOutputGate(m_socketStream);
  } else {
    m_input = new CZTRecordRfbInputGate(m_socketStream);
    m_output = new RfbOutputGate(m_socketStream);
  }
  m_isBound = true;
}

RfbInputGate* TcpConnection::getInput() {
  AutoLock guard(&m_lock);
  // Binding alone sets the flag, so between a bind and connect() this returns null instead of
  // throwing.
  if (!m_isBound) throw Exception(L"Connecting has not been established");
  return m_input;
}

RfbOutputGate* TcpConnection::getOutput() {
  AutoLock guard(&m_lock);
  if (!m_isBound) throw Exception(L"Connection has not been established");
  return m_output;
}

SocketStream* TcpConnection::getOwnSocketStream() {
  AutoLock guard(&m_lock);
  // Null when the socket came from bindSocket(), and also before connect() has built the stream.
  return m_ownsSocket ? m_socketStream : nullptr;
}

void TcpConnection::closeSocket() {
  SocketIPv4* socket = nullptr;
  {
    // Only the pointer is read under the lock. The close runs outside it, so a slow close does not
    // block the other methods.
    AutoLock guard(&m_lock);
    socket = m_socket;
  }
  if (socket) socket->close();
}

bool TcpConnection::isBoundToHost() {
  AutoLock guard(&m_lock);
  // bindSocket() clears host and port, so a connection bound that way answers false.
  return m_isBound && !m_host.isEmpty() && m_port != 0;
}
