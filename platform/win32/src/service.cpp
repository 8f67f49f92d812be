// The service control manager over files: "<state>/services/<name>/config" holds a recorded
// service, "<runtime>/services/<name>.status" the status its process last reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "core.h"
#include "win32/ansi.h"
#include "win32/service.h"

// Stands for either the manager or one service. A manager handle has an empty name; access holds
// the rights asked for at opening, which ServiceOf checks on later calls.
struct SC_HANDLE__ {
  bool manager = false;
  std::string name;
  DWORD access = 0;
};

// Owned by Running::status and freed when a handler is registered again, so a caller must not keep
// using an earlier handle.
struct SERVICE_STATUS_HANDLE__ {
  std::string name;
  LPHANDLER_FUNCTION handler = nullptr;
};

namespace {

// The name becomes a folder and a file name, so the character set leaves out the slash. The two
// dot names would pass the character test but lead to the services folder itself or its parent,
// hence the separate check.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return name != "." && name != "..";
}

std::string ServiceFolder(const std::string& name) { return win32::StateFolder() + "/services/" + name; }
std::string ConfigPath(const std::string& name) { return ServiceFolder(name) + "/config"; }
std::string StatusPath(const std::string& name) { return win32::RuntimeFolder() + "/services/" + name + ".status"; }

bool Exists(const std::string& path) {
  struct stat st;
  // Any failure of stat counts as absent, including a folder that may not be searched.
  return stat(path.c_str(), &st) == 0;
}

// A missing file gives an empty map. For a repeated key the last line wins, and lines without an
// equals sign are skipped.
std::map<std::string, std::string> ReadConfig(const std::string& name) {
  std::map<std::string, std::string> values;
  std::ifstream file(ConfigPath(name));
  std::string line;
  while (std::getline(file, line)) {
    // Splits at the first equals sign, so the value may hold more of them: "image=/opt/app
    // --mode=x" keeps "/opt/app --mode=x" whole.
    size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

struct ReportedStatus {
  SERVICE_STATUS status{};
  // Stays 0 unless a record was accepted by ReadStatus.
  pid_t pid = 0;
};

// The last status the service's process wrote; stopped when there is none or the process is gone.
ReportedStatus ReadStatus(const std::string& name) {
  ReportedStatus reported;
  reported.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  reported.status.dwCurrentState = SERVICE_STOPPED;
  std::ifstream file(StatusPath(name));
  unsigned long type = 0, state = 0, accepted = 0, exitCode = 0;
  long pid = 0;
  // The order must match the line that WriteStatus builds. An absent or incomplete record falls
  // back to the stopped default set above.
  if (!(file >> type >> state >> accepted >> exitCode >> pid)) return reported;
  // Signal 0 delivers nothing and just tests for the process. ESRCH means it is gone, while EPERM
  // means it lives under another user and counts as running. A pid of 0 or below would address
  // process groups. A stopped record needs no live process, so the exit code of an ended service
  // stays readable.
  if (state != SERVICE_STOPPED && (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)))
    return reported;
  reported.status.dwServiceType = static_cast<DWORD>(type);
  reported.status.dwCurrentState = static_cast<DWORD>(state);
  reported.status.dwControlsAccepted = static_cast<DWORD>(accepted);
  reported.status.dwWin32ExitCode = static_cast<DWORD>(exitCode);
  reported.pid = static_cast<pid_t>(pid);
  return reported;
}

// Writes to a temporary file and renames it over the old one, so that a reader sees either the
// former record or the complete new one. The pid in the temporary name keeps two processes from
// sharing it.
bool WriteStatus(const std::string& name, const SERVICE_STATUS& status) {
  if (!win32::MakeFolders(win32::RuntimeFolder() + "/services", 0700)) return false;
  const std::string path = StatusPath(name);
  const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  // A fresh file that is no link: whatever sits under the temporary name is not written through.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Records the calling process as the service, so this must run in the service's own process:
  // ControlService later signals that pid. The checkpoint, wait hint and service-specific exit
  // code are not kept.
  const std::string line = std::to_string(status.dwServiceType) + ' ' + std::to_string(status.dwCurrentState) + ' ' +
                           std::to_string(status.dwControlsAccepted) + ' ' + std::to_string(status.dwWin32ExitCode) +
                           ' ' + std::to_string(getpid()) + '\n';
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // An error can surface as late as close, so that counts as a failed write too. The temporary
  // file is then dropped and the former record stays in place.
  if (close(fd) != 0 || !written) {
    unlink(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Common entry check of the calls that act on a service; it sets the last error, so callers just
// return FALSE on null.
SC_HANDLE__* ServiceOf(SC_HANDLE handle, DWORD right) {
  if (handle == nullptr || handle->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // All requested bits must be present: a handle opened with SERVICE_QUERY_STATUS (0x4) gives 0
  // against SERVICE_START (0x10) and is refused.
  if ((handle->access & right) != right) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return handle;
}

// The one service this process runs.
struct Running {
  // Guards the two fields below, which the dispatcher thread reads while service threads register
  // handlers and report their status.
  std::mutex lock;
  SERVICE_STATUS_HANDLE__* status = nullptr;
  // The controls accepted in the latest report; 0 after registration, which makes the dispatcher
  // hold a stop signal back.
  DWORD accepted = 0;
};
Running& TheRunning() {
  // Deliberately left on the heap for the whole run, so that a thread still active during exit
  // does not meet a destroyed mutex.
  static auto* running = new Running;
  return *running;
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR, DWORD desiredAccess) {
  // A null or empty name means the local machine; any other is refused.
  if (machineName && *machineName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* handle = new SC_HANDLE__;
  handle->manager = true;
  handle->access = desiredAccess;
  return handle;
}

// Registers the service by writing its config file and returns a handle that is already open with
// the desired access. Nothing is started.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR,
                         LPDWORD, LPCSTR, LPCSTR serviceStartName, LPCSTR) {
  if (manager == nullptr || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::string name = serviceName ? serviceName : "";
  if (!ValidName(name) || binaryPathName == nullptr || *binaryPathName == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // StartServiceA launches the image through CreateProcessA without changing user, so a separate
  // account cannot be honoured.
  if (serviceStartName && *serviceStartName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The config file is what makes a service exist; OpenServiceA applies the same test.
  if (Exists(ConfigPath(name))) {
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  if (!win32::MakeFolders(ServiceFolder(name), 0700)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  {
    std::ofstream file(ConfigPath(name), std::ios::trunc);
    // One key per line in the form ReadConfig parses. StartServiceA needs the image entry, which
    // holds the full command line.
    file << "image=" << binaryPathName << "\ndisplay=" << (displayName ? displayName : "") << "\ntype=" << serviceType
         << "\nstart=" << startType << "\nerror=" << errorControl << "\n";
    if (!file) {
      SetLastError(ERROR_WRITE_FAULT);
      return nullptr;
    }
  }
  auto* handle = new SC_HANDLE__;
  handle->name = name;
  handle->access = desiredAccess;
  return handle;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
  if (manager == nullptr || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::string name = serviceName ? serviceName : "";
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!Exists(ConfigPath(name))) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto* handle = new SC_HANDLE__;
  handle->name = name;
  handle->access = desiredAccess;
  return handle;
}

// Removing the config file is the step that unregisters the service. The handle remains allocated
// and still has to be closed.
BOOL DeleteService(SC_HANDLE handle) {
  SC_HANDLE__* service = ServiceOf(handle, DELETE);
  if (!service) return FALSE;
  const std::string folder = ServiceFolder(service->name);
  // Has to go before the folder, since rmdir removes empty folders only. Its result is ignored
  // because a service may have no failure file.
  std::remove((folder + "/failure").c_str());
  if (std::remove(ConfigPath(service->name).c_str()) != 0) {
    SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
    return FALSE;
  }
  rmdir(folder.c_str());
  return TRUE;
}

// Serves manager and service handles alike. A service handle carries its own name and rights, so
// it stays usable after its manager is closed.
BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

// Replaces the whole failure file with the given actions; earlier ones are not merged. A reset
// period of 60 with one restart after 5000 ms is stored as "reset=60" and "action=1,5000".
BOOL ChangeServiceConfig2A(SC_HANDLE handle, DWORD infoLevel, LPVOID info) {
  SC_HANDLE__* service = ServiceOf(handle, SERVICE_CHANGE_CONFIG);
  if (!service) return FALSE;
  if (infoLevel != SERVICE_CONFIG_FAILURE_ACTIONS || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* actions = static_cast<const SERVICE_FAILURE_ACTIONSA*>(info);
  std::ofstream file(ServiceFolder(service->name) + "/failure", std::ios::trunc);
  file << "reset=" << actions->dwResetPeriod << "\n";
  // With a null action array the count is ignored and just the reset period is written.
  for (DWORD i = 0; i < actions->cActions && actions->lpsaActions; ++i)
    file << "action=" << actions->lpsaActions[i].Type << "," << actions->lpsaActions[i].Delay << "\n";
  return file ? TRUE : FALSE;
}

// Returns once the process is launched, not once the service runs: the status still reads as
// stopped until the new process makes its first report through SetServiceStatus. The start
// arguments are ignored.
BOOL StartServiceA(SC_HANDLE handle, DWORD, LPCSTR*) {
  SC_HANDLE__* service = ServiceOf(handle, SERVICE_START);
  if (!service) return FALSE;
  if (ReadStatus(service->name).status.dwCurrentState != SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  std::string line = ReadConfig(service->name)["image"];
  PROCESS_INFORMATION started = {};
  // CreateProcessA takes a writable command line, which the local copy provides.
  if (line.empty() || !CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                      &started)) {
    return FALSE;
  }
  // Closing the handles does not end the process; from here on it is tracked through its status
  // file.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return TRUE;
}

BOOL ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
  // Stopping needs its own right; each other control, interrogation included, needs the right to
  // query.
  SC_HANDLE__* service = ServiceOf(handle, control == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  ReportedStatus reported = ReadStatus(service->name);
  // Filled before anything is sent, so the caller gets the state from before the stop, also when
  // the control is refused below.
  if (status) *status = reported.status;
  if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
  if (reported.status.dwCurrentState == SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  if (control != SERVICE_CONTROL_STOP || !(reported.status.dwControlsAccepted & SERVICE_ACCEPT_STOP)) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  // SIGTERM carries the stop request to the dispatcher loop of the service process, which calls
  // the registered handler. The pid is above 0 here, because ReadStatus reports a state other than
  // stopped only for such a pid. Success means that the signal was sent, not that the service has
  // stopped.
  if (kill(reported.pid, SIGTERM) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
  SC_HANDLE__* service = ServiceOf(handle, SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  if (status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *status = ReadStatus(service->name).status;
  return TRUE;
}

// Runs the first table entry and blocks until its main function returns; further entries are not
// looked at. Call it before the process starts other threads, since those would not have the
// signals blocked.
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) {
  if (table == nullptr || table->lpServiceName == nullptr || table->lpServiceProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The termination signals wait here for the control handler; the threads made from now on
  // inherit the mask, so the signals come to this thread only.
  sigset_t signals, previous;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Must precede the creation of the service thread, which would otherwise start with the signals
  // unblocked and could be hit by their default action.
  pthread_sigmask(SIG_BLOCK, &signals, &previous);

  std::string name = table->lpServiceName;
  LPSERVICE_MAIN_FUNCTIONA main = table->lpServiceProc;
  std::atomic<bool> done{false};
  // The thread uses name, main and done by reference from this stack frame, so the function may
  // not return before the join.
  std::thread serviceThread([&] {
    char* argv[] = {name.data(), nullptr};
    main(1, argv);
    done = true;
  });
  // 100 ms, given in nanoseconds. It bounds how long the loop takes to notice that the service has
  // finished or now accepts a control.
  const timespec poll = {0, 100 * 1000 * 1000};
  // A signal that comes while the service accepts no control yet (it is still starting) is
  // kept, and delivered once it accepts one: a stop signal is given once and must not be lost.
  bool stopPending = false;
  while (!done) {
    // A timeout returns -1 and leaves the flag alone. Several signals before delivery merge into
    // one stop.
    if (sigtimedwait(&signals, nullptr, &poll) >= 0) stopPending = true;
    if (!stopPending) continue;
    Running& running = TheRunning();
    LPHANDLER_FUNCTION handler = nullptr;
    DWORD control = 0;
    {
      // Held just long enough to copy the handler and choose the control. A handler normally calls
      // SetServiceStatus, which takes the same lock, so calling it from inside this block would
      // deadlock.
      std::lock_guard<std::mutex> guard(running.lock);
      if (running.status) handler = running.status->handler;
      // Stop is preferred when both are accepted; a service that takes shutdown alone gets that
      // instead.
      if (running.accepted & SERVICE_ACCEPT_STOP) {
        control = SERVICE_CONTROL_STOP;
      } else if (running.accepted & SERVICE_ACCEPT_SHUTDOWN) {
        control = SERVICE_CONTROL_SHUTDOWN;
      }
    }
    // The request stays pending and is tried again on the next round.
    if (!handler || !control) continue;
    stopPending = false;
    handler(control);
  }
  serviceThread.join();
  // Restored after the join, so the signals stay blocked here for as long as the service's main
  // function runs.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR serviceName, LPHANDLER_FUNCTION handler) {
  const std::string name = serviceName ? serviceName : "";
  if (!ValidName(name) || handler == nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  Running& running = TheRunning();
  std::lock_guard<std::mutex> guard(running.lock);
  delete running.status;
  running.status = new SERVICE_STATUS_HANDLE__{name, handler};
  // The new handler has not reported yet, so what the earlier one accepted must not let a signal
  // through to it.
  running.accepted = 0;
  return running.status;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  if (handle == nullptr || status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Running& running = TheRunning();
  {
    std::lock_guard<std::mutex> guard(running.lock);
    // Accepts just the handle from the latest registration in this process.
    if (handle != running.status) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Set before the status file is written: once another process can read there that stop is
    // accepted, the dispatcher here already knows it.
    running.accepted = status->dwControlsAccepted;
  }
  if (!WriteStatus(handle->name, *status)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
