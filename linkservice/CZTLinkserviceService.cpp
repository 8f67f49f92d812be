/*
 * Runs the HTTP interface for the length of one OnStart call and gives the request handlers a
 * fresh view of the agent client. OnStart builds the base, server and timer, registers the paths,
 * then blocks in the event loop until OnStop, on another thread, breaks it. The two threads share
 * m_running and m_base, the latter under m_baseLock. ReadAgentdesk gathers the client's mutex, its
 * configuration items and the shared login name into one AgentdeskView.
 */
#include "linkservice/CZTLinkserviceService.h"

#include <event2/thread.h>

#include <cstring>
#include <new>

#include "foundation/CZTConfig.h"
#include "foundation/CZTConfigIni.h"
#include "foundation/login_name_block.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "linkservice/api_handlers.h"
#include "linkservice/program_folder.h"
#include "linkservice/request_query.h"
#include "linkservice/service_log.h"
#include "platform/base/utf.h"
#include "windows.h"

namespace {

constexpr const char* kStateItem = "AgentdeskState";
constexpr const char* kModeItem = "SupportMode";
// 3.5 s: seconds, then microseconds.
constexpr timeval kKeepAlive = {3, 500000};

void KeepAlive(void*) {}

// The product web site's host as the client has it, with the client's default; a value that
// is no host name is left out (and logged).
std::vector<std::string> ReadOwnWebHosts() {
  const CZTConfigIni ini(AnsiToWide(GetProgramFolder()) + L"config.ini");
  std::string value = WideToAnsi(ini.GetString(L"main", L"WebHost"));
  if (value.empty()) value = WideToAnsi(CZTConfig::kDefaultWebApiHost);
  // The setting is a bare host, so a scheme is put before it to let PageHost read it as a page
  // address.
  const std::string host = PageHost("http://" + value);
  if (host.empty()) {
    WriteServiceLog("The web host [%s] of config.ini is no host name; only local pages are served\n",
                    value.substr(0, 64).c_str());
    return {};
  }
  return {host};
}

}  // namespace

CZTLinkserviceService::CZTLinkserviceService(const std::string& name, LinkserviceEnvironment environment)
    : m_name(name), m_environment(std::move(environment)), m_webHosts(ReadOwnWebHosts()) {
  s_callback = this;
  // A failed allocation leaves null, and ReadAgentdesk then reports an empty login name.
  m_loginName = new (std::nothrow)
      CSharedMemory(CSharedMemory::kScopeAny, kLoginNameBlockName, kLoginNameBlockBytes, false);
}

CZTLinkserviceService::~CZTLinkserviceService() {
  if (s_callback == this) s_callback = nullptr;
  delete m_server;
  delete m_timer;
  delete m_loginName;
}

void CZTLinkserviceService::OnStart() {
  m_running = true;
  delete m_server;
  m_server = nullptr;
  WriteServiceLog("Start Link Service Http Server in Service\n");
  // The stop request comes from another thread and must wake the loop at once.
  static const int threads = evthread_use_pthreads();
  (void)threads;
  // The base must be made after evthread_use_pthreads, since only later bases get the locks that
  // let another thread break their loop.
  event_base* base = event_base_new();
  if (!base) {
    WriteServiceLog("Service Create event base fail:%d\n", static_cast<int>(GetLastError()));
    return;
  }
  m_server = new (std::nothrow) CHTTPServer(base, m_environment.basePort, m_environment.anyPort);
  if (!m_server || m_server->GetPort() == 0) {
    WriteServiceLog("Service Create http server fail:%d\n", static_cast<int>(GetLastError()));
    delete m_server;
    m_server = nullptr;
    event_base_free(base);
    return;
  }
  m_timer = new CTimerEvent(&kKeepAlive, base, &KeepAlive, this);
  RegisterApiPaths(*m_server, this);
  WriteServiceLog("\nLink Service listen On Port [%d]\n\n", m_server->GetPort());
  {
    // Before this point OnStop finds a null base and can only clear m_running, which is tested
    // just before the loop starts.
    std::lock_guard<std::mutex> guard(m_baseLock);
    m_base = base;
  }
  if (m_environment.onListening) m_environment.onListening(m_server->GetPort());
  // A stop that came before the loop ran still ends it.
  if (m_running) event_base_dispatch(base);
  {
    std::lock_guard<std::mutex> guard(m_baseLock);
    m_base = nullptr;
  }
  WriteServiceLog("event base loop return\n");
  // The timer and the server hold events on the base, so both go before it is freed.
  delete m_timer;
  m_timer = nullptr;
  delete m_server;
  m_server = nullptr;
  event_base_free(base);
}

void CZTLinkserviceService::OnStop() {
  m_running = false;
  // Logged first: once the loop is broken the process may end before this thread goes on.
  WriteServiceLog("Stop Link Service Service and Http Server\n");
  std::lock_guard<std::mutex> guard(m_baseLock);
  // The break takes effect after the callback in progress, so a request being handled is finished
  // first.
  if (m_base) event_base_loopbreak(m_base);
}

bool CZTLinkserviceService::AgentdeskRuns() {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kSingleInstanceMutexName);
  if (!mutex) return false;
  // Only the existence of the mutex counts; a handle kept open here would keep it alive after the
  // client has gone.
  CloseHandle(mutex);
  return true;
}

AgentdeskView CZTLinkserviceService::ReadAgentdesk() const {
  // Each part is read on its own; one that cannot be read keeps its default and does not stop the
  // others.
  AgentdeskView view;
  view.running = AgentdeskRuns();
  Json::Value state;
  std::string error;
  if (m_config.GetJson(kStateItem, state, error) && state.isObject()) {
    view.stateRead = true;
    if (ReadImParamText(state, "State", view.stateText)) {
      view.stateIsText = true;
      char* end = nullptr;
      const long number = std::strtol(view.stateText.c_str(), &end, 10);
      // Text without a leading number gives 0: "7" gives 7, "abc" gives 0.
      view.state = (end && end != view.stateText.c_str()) ? static_cast<int>(number) : 0;
    }
  }
  view.modeRead = m_config.GetValue(kModeItem, view.mode, error);
  if (m_loginName && m_loginName->GetPayload()) {
    // One copy of the block, read within its size; the name ends at its first NUL.
    uint8_t copy[kLoginNameBlockBytes];
    std::memcpy(copy, m_loginName->GetPayload(), sizeof copy);
    size_t units = 0;
    while (units < kLoginNameBlockBytes / 2 && (copy[2 * units] || copy[2 * units + 1])) ++units;
    // The count is in 16-bit units, so it is doubled for the byte length: 41 00 42 00 00 00 has
    // two units and four bytes are converted.
    view.loginName = WideToAnsi(utf::WideFromUtf16Le(copy, units * 2));
  }
  return view;
}
