/*
 * Connects the service manager to the one object in s_callback. Run blocks in the dispatcher,
 * which calls ServiceMain on a thread of its own; that reports the states and stays in OnStart
 * until the service ends. A stop arrives through ControlHandler or the stop-event thread, and both
 * only call OnStop. The status record is shared by these threads and is sent under g_statusLock.
 */
#include "linkservice/CZTService.h"

#include <cstring>
#include <mutex>

CZTServiceCallback* CZTService::s_callback = nullptr;

namespace {

char g_serviceName[256] = {};
SERVICE_STATUS g_status = {};
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
std::mutex g_statusLock;

void Report(DWORD state, DWORD accepted) {
  std::lock_guard<std::mutex> guard(g_statusLock);
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = accepted;
  // Without a registered handler the state is only remembered.
  if (g_statusHandle) SetServiceStatus(g_statusHandle, &g_status);
}

}  // namespace

CZTService::~CZTService() = default;

void CZTService::Run(CZTService*, bool running, const std::string& name) {
  if (running) return;
  // The name is kept in static storage because ServiceMain needs it again to register the handler;
  // it is cut to 255 characters.
  std::snprintf(g_serviceName, sizeof g_serviceName, "%s", name.c_str());
  SERVICE_TABLE_ENTRYA table[] = {{g_serviceName, &CZTService::ServiceMain}, {nullptr, nullptr}};
  StartServiceCtrlDispatcherA(table);
}

void WINAPI CZTService::ServiceMain(DWORD, LPSTR*) {
  {
    std::lock_guard<std::mutex> guard(g_statusLock);
    g_status = SERVICE_STATUS{};
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = SERVICE_STOPPED;
  }
  g_statusHandle = RegisterServiceCtrlHandlerA(g_serviceName, &CZTService::ControlHandler);
  if (!g_statusHandle) return;
  Report(SERVICE_START_PENDING, 0);
  // The stop event exists before the service reports running: a stop asked for right after the
  // start must find it, not the manager's stop control, which the service refuses.
  HANDLE stopEvent = CreateEventA(nullptr, FALSE, FALSE, kStopEventName);
  // Only shutdown is accepted: the service is stopped through its stop event.
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_SHUTDOWN);
  if (stopEvent) {
    HANDLE thread = CreateThread(nullptr, 0, &CZTService::StopEventThread, stopEvent, 0, nullptr);
    if (thread) {
      // Closing the thread handle does not end the thread, which now owns the event handle and
      // closes it itself.
      CloseHandle(thread);
    } else {
      CloseHandle(stopEvent);
    }
  }
  // Blocks for the whole life of the service, so the two reports below are its end.
  if (s_callback) s_callback->OnStart();
  Report(SERVICE_STOP_PENDING, 0);
  Report(SERVICE_STOPPED, 0);
}

void WINAPI CZTService::ControlHandler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING, g_status.dwControlsAccepted);
    if (s_callback) s_callback->OnStop();
    return;
  }
  std::lock_guard<std::mutex> guard(g_statusLock);
  // Other controls, such as an interrogation, are answered with the present status.
  if (g_statusHandle) SetServiceStatus(g_statusHandle, &g_status);
}

DWORD WINAPI CZTService::StopEventThread(LPVOID parameter) {
  HANDLE stopEvent = static_cast<HANDLE>(parameter);
  if (!stopEvent) return 0;
  WaitForSingleObject(stopEvent, INFINITE);
  CloseHandle(stopEvent);
  if (s_callback) s_callback->OnStop();
  return 0;
}
