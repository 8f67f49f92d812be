// The XMPP client's TCP connection: the library's own, with TCP keep-alive switched on once the
// socket has connected and before the stream starts, so that a link that silently died is noticed
// in well under a minute (first probe after 15 s idle, then every 2 s).
#pragma once

#include <gloox/connectiontcpclient.h>

class ZTKeepAliveConnection : public gloox::ConnectionTCPClient {
 public:
  static constexpr int kKeepAliveIdleSeconds = 15;
  static constexpr int kKeepAliveIntervalSeconds = 2;

  ZTKeepAliveConnection(gloox::ConnectionDataHandler* handler, const gloox::LogSink& logInstance,
                        const std::string& server, int port);

  // Opens the TCP connection (name lookup included) without the library, so that its owner can
  // wait for it without holding what guards the library; connect() then starts the stream on
  // it. A failure leaves the socket to connect(), which reports it the library's way.
  void PreConnect(int timeoutMs);
  gloox::ConnectionError connect() override;
  gloox::ConnectionBase* newInstance() const override;

  // Switches keep-alive on for a connected socket; failures are warnings in the library's log.
  static void ApplyKeepAlive(int socket, const gloox::LogSink& log);
};
