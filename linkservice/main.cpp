// linkservice: the local control interface through which web pages on the agent's machine start
// and steer agentdesk. "-service" runs the service (also by hand, in the foreground); the other
// switches install, remove, start and stop it.
#include <strings.h>

#include "linkservice/CZTLinkserviceService.h"
#include "linkservice/CZTServiceCore.h"
#include "linkservice/program_folder.h"
#include "linkservice/service_log.h"

int main(int argc, char** argv) {
  const char* action = argc > 1 ? argv[1] : "-start";
  CZTServiceCore core(kServiceName);
  if (strcasecmp(action, "-service") == 0) {
    auto* service = new CZTLinkserviceService(kServiceName);
    CZTService::Run(service, service->IsRunning(), kServiceName);
    delete service;
    return 0;
  }
  if (strcasecmp(action, "-install") == 0) {
    char path[1024] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    if (!core.Install(QuotedProgram(path, "") + " -service")) WriteServiceLog("Install Service Fail:%d\n", static_cast<int>(GetLastError()));
    return 0;
  }
  if (strcasecmp(action, "-remove") == 0) {
    if (!core.Remove()) WriteServiceLog("Remove Service Fail:%d\n", static_cast<int>(GetLastError()));
    return 0;
  }
  if (strcasecmp(action, "-start") == 0) {
    if (!core.StartOrStop(true)) WriteServiceLog("Start Service Fail:%d\n", static_cast<int>(GetLastError()));
    return 0;
  }
  if (strcasecmp(action, "-stop") == 0) {
    if (!core.StartOrStop(false)) WriteServiceLog("Stop Service Fail:%d\n", static_cast<int>(GetLastError()));
    return 0;
  }
  return -1;
}
