// The frame of a service: the service entry, the control handler and the stop-event thread,
// which reach the one service object through its callback.
#pragma once

#include <string>

#include "windows.h"

// Called by the frame. OnStart runs on the service thread and returns when the service ends;
// OnStop is called from the control handler or the stop-event thread and only asks it to end.
class CZTServiceCallback {
 public:
  virtual void OnStart() = 0;
  virtual void OnStop() = 0;

 protected:
  ~CZTServiceCallback() = default;
};

// Any local process of the user may set it; "-stop" does.
constexpr const char* kStopEventName = "Global\\VMT_Linkservice_Stop_Service_Event";

class CZTService {
 public:
  CZTService() = default;
  virtual ~CZTService();
  CZTService(const CZTService&) = delete;
  CZTService& operator=(const CZTService&) = delete;

  // Hands the service to the dispatcher, which returns when it has stopped. Nothing when the
  // service object already runs.
  static void Run(CZTService* service, bool running, const std::string& name);

  static void WINAPI ServiceMain(DWORD argc, LPSTR* argv);
  static void WINAPI ControlHandler(DWORD control);
  // Waits for the stop event (the parameter, made by ServiceMain) and asks the service to stop.
  static DWORD WINAPI StopEventThread(LPVOID parameter);

  // The process-wide callback of the one service object; null when there is none.
  static CZTServiceCallback* s_callback;
};
