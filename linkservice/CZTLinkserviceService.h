// The service object: it owns the HTTP server of the control interface, its keep-alive timer and
// the shared-memory blocks through which it reads the agent client's state.
//
// OnStart runs the event loop on the service thread; every request handler runs there, one
// request at a time. OnStop may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CSharedMemory.h"
#include "foundation/CZTExternalConfig.h"
#include "linkservice/CHTTPServer.h"
#include "linkservice/CZTEvent.h"
#include "linkservice/CZTService.h"

// What the service takes from its surroundings; tests give clocks and a port of their own.
struct LinkserviceEnvironment {
  std::function<DWORD()> tickCount = [] { return GetTickCount(); };
  std::function<SYSTEMTIME()> localTime = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
  };
  uint16_t basePort = 0;  // 0: the default port
  bool anyPort = false;   // a free port of the system's choice
  // Called on the service thread once the server listens, with its port.
  std::function<void(uint16_t)> onListening;
};

// What the handlers read of the agent client.
struct AgentdeskView {
  bool running = false;      // its single-instance mutex exists
  bool stateRead = false;    // AgentdeskState holds a non-empty JSON object
  bool stateIsText = false;  // ... whose "State" reads as text
  std::string stateText;
  int state = 0;
  bool modeRead = false;
  std::string mode;       // as read, may be empty
  std::string loginName;  // in the system code page
};

class CZTLinkserviceService : public CZTService, public CZTServiceCallback {
 public:
  explicit CZTLinkserviceService(const std::string& name, LinkserviceEnvironment environment = {});
  ~CZTLinkserviceService() override;

  void OnStart() override;
  void OnStop() override;

  bool IsRunning() const { return m_running; }
  const std::string& GetName() const { return m_name; }
  uint16_t GetPort() const { return m_server ? m_server->GetPort() : 0; }
  const LinkserviceEnvironment& Environment() const { return m_environment; }

  // The hosts of the installation's own web pages, lower case: the product web site of the
  // client's settings beside the service ([main] WebHost of config.ini), read at construction.
  const std::vector<std::string>& OwnWebHosts() const { return m_webHosts; }

  // Read afresh for every request.
  AgentdeskView ReadAgentdesk() const;
  // Whether the agent client's single-instance mutex exists.
  static bool AgentdeskRuns();

  // The remote gate: the tick of the last remote start that succeeded (0 at first).
  DWORD m_lastRemoteTick = 0;
  // Start requests per caller session: the ticks of the recent ones.
  std::map<long, std::vector<DWORD>> m_recentStarts;

 private:
  std::atomic<bool> m_running{false};
  std::string m_name;
  CHTTPServer* m_server = nullptr;
  CTimerEvent* m_timer = nullptr;
  CZTExternalConfig m_config;
  CSharedMemory* m_loginName = nullptr;
  LinkserviceEnvironment m_environment;
  std::vector<std::string> m_webHosts;
  // The running loop's base, for OnStop from another thread; guarded so that it is never broken
  // after the loop has freed it.
  std::mutex m_baseLock;
  event_base* m_base = nullptr;
};
