/*
 * Binds a libevent HTTP listener while constructing and passes requests that no path callback
 * claims to OnRequest. A failed construction shows only in GetPort, which is then 0 with a null
 * evhttp, so callers test the port before they use the server. The event base is borrowed: the
 * destructor frees the evhttp alone and must run before the base is freed.
 */
#include "linkservice/CHTTPServer.h"

#include <event2/util.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "linkservice/api_handlers.h"
#include "linkservice/service_log.h"

namespace {
constexpr const char* kListenAddress = "127.0.0.1";
}  // namespace

CHTTPServer::CHTTPServer(event_base* base, uint16_t basePort, bool anyPort) : m_base(base) {
  if (!m_base) return;
  m_port = basePort ? basePort : kDefaultPort;
  m_http = evhttp_new(m_base);
  if (!m_http) {
    m_port = 0;
    return;
  }
  if (anyPort) {
    evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(m_http, kListenAddress, 0);
    if (bound) {
      sockaddr_storage address{};
      ev_socklen_t length = sizeof address;
      // Port 0 lets the system choose, so the real number is read back from the socket, in network
      // byte order.
      getsockname(evhttp_bound_socket_get_fd(bound), reinterpret_cast<sockaddr*>(&address), &length);
      m_port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    if (!bound) m_port = 0;
  } else {
    // Eleven ports are tried at most, the first one and ten more: from 38580 they go 38583, 38586
    // and so on up to 38610.
    int retries = 0;
    while (evhttp_bind_socket(m_http, kListenAddress, m_port) != 0) {
      if (++retries > kPortRetries) {
        WriteServiceLog("Bind to port %d(given port: %d) failed when creating HTTP server!\n", m_port, 0);
        evhttp_free(m_http);
        m_http = nullptr;
        m_port = 0;
        return;
      }
      m_port = static_cast<uint16_t>(m_port + kPortStep);
    }
  }
  if (m_port == 0) {
    evhttp_free(m_http);
    m_http = nullptr;
    return;
  }
  WriteServiceLog("HTTPServer is listening to port %d(given port: %d)!\n", m_port, 0);
  evhttp_set_gencb(m_http, &CHTTPServer::GenericCallback, this);
}

CHTTPServer::~CHTTPServer() {
  if (m_http) evhttp_free(m_http);
}

void CHTTPServer::GenericCallback(evhttp_request* request, void* self) {
  static_cast<CHTTPServer*>(self)->OnRequest(request);
}

void CHTTPServer::OnRequest(evhttp_request* request) {
  HandleUnregisteredPath(request, m_context);
}
