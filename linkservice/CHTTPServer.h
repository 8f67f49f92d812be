// The HTTP server of the control interface on the service's event base: loopback only, on the
// service's port or, when that is taken, one of the ten ports 3, 6 ... 30 above it.
#pragma once

#include <event2/event.h>
#include <event2/http.h>

#include <cstdint>

class CHTTPServer {
 public:
  static constexpr uint16_t kDefaultPort = 38580;
  static constexpr int kPortRetries = 10;
  static constexpr uint16_t kPortStep = 3;

  // basePort 0 is the default port. anyPort binds a free port chosen by the system (tests).
  explicit CHTTPServer(event_base* base, uint16_t basePort = 0, bool anyPort = false);
  virtual ~CHTTPServer();
  CHTTPServer(const CHTTPServer&) = delete;
  CHTTPServer& operator=(const CHTTPServer&) = delete;

  // Answers a request for a path without a handler of its own.
  virtual void OnRequest(evhttp_request* request);

  event_base* GetBase() const { return m_base; }
  evhttp* GetHttp() const { return m_http; }
  uint16_t GetPort() const { return m_port; }
  // The service object the handlers are registered with (the unregistered path uses it too).
  void SetContext(void* context) { m_context = context; }

 private:
  static void GenericCallback(evhttp_request* request, void* self);

  event_base* m_base;
  evhttp* m_http = nullptr;
  uint16_t m_port = 0;
  void* m_context = nullptr;
};
