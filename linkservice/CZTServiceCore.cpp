/*
 * Carries out the service actions through the Windows service manager, opening fresh handles for
 * each call. Stopping goes through the named stop event where it exists, because the running
 * service accepts no stop control, and the manager is then asked only whether the state has been
 * reached. Remove stops the service before it deletes it.
 */
#include "linkservice/CZTServiceCore.h"

#include "linkservice/CZTService.h"
#include "windows.h"

namespace {

constexpr DWORD kRestartDelayMs = 2000;
constexpr int kStatePolls = 10;
constexpr DWORD kStatePollMs = 1000;

struct ServiceHandles {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  // Closes the service before its manager on every return path; handles that were not opened are
  // null and skipped.
  ~ServiceHandles() {
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
  }
};

}  // namespace

bool CZTServiceCore::Install(const std::string& serviceCommandLine) {
  ServiceHandles handles;
  handles.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!handles.manager) return false;
  handles.service = CreateServiceA(handles.manager, m_name.c_str(), kServiceDisplayName, SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                                   SERVICE_ERROR_NORMAL, serviceCommandLine.c_str(), nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
  if (!handles.service) return false;
  // Asks for a restart after 2 s on the first and second failure and for nothing on the third. The
  // result of setting this does not change what Install returns.
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, kRestartDelayMs}, {SC_ACTION_RESTART, kRestartDelayMs},
                          {SC_ACTION_NONE, 0}};
  SERVICE_FAILURE_ACTIONSA failure = {};
  failure.dwResetPeriod = 0;
  failure.cActions = 3;
  failure.lpsaActions = actions;
  ChangeServiceConfig2A(handles.service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
  return true;
}

bool CZTServiceCore::Remove() {
  // The outcome is ignored: a service that was not running can still be deleted.
  StartOrStop(false);
  ServiceHandles handles;
  handles.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!handles.manager) return false;
  handles.service = OpenServiceA(handles.manager, m_name.c_str(), SERVICE_ALL_ACCESS);
  if (!handles.service) return false;
  return DeleteService(handles.service) != FALSE;
}

bool CZTServiceCore::StartOrStop(bool start) {
  // The stop event first: a service run by hand in the foreground is not recorded with the
  // manager, and stops through its event all the same.
  bool eventSet = false;
  if (!start) {
    if (HANDLE stopEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kStopEventName)) {
      eventSet = SetEvent(stopEvent) != FALSE;
      CloseHandle(stopEvent);
    }
  }
  ServiceHandles handles;
  handles.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // Without access to the manager or the service, a stop still counts as done when the event was
  // set; a start gives false here.
  if (!handles.manager) return eventSet;
  handles.service = OpenServiceA(handles.manager, m_name.c_str(),
                                 (start ? SERVICE_START : SERVICE_STOP) | SERVICE_QUERY_STATUS);
  if (!handles.service) return eventSet;
  SERVICE_STATUS status = {};
  DWORD wanted = SERVICE_STOPPED;
  if (start) {
    wanted = SERVICE_RUNNING;
    QueryServiceStatus(handles.service, &status);
    // A service already running or starting is not started again; the call goes straight on to
    // wait for it.
    if (status.dwCurrentState != SERVICE_RUNNING && status.dwCurrentState != SERVICE_START_PENDING &&
        !StartServiceA(handles.service, 0, nullptr)) {
      return false;
    }
  } else if (!eventSet && !ControlService(handles.service, SERVICE_CONTROL_STOP, &status)) {
    return false;
  }
  // The state is read at once and then after each 1 s sleep, up to eleven reads and ten sleeps.
  for (int poll = 0;; ++poll) {
    if (!QueryServiceStatus(handles.service, &status) || status.dwCurrentState == wanted) return true;
    if (poll == kStatePolls) return false;
    Sleep(kStatePollMs);
  }
}
