// cloudcourier: the hidden helper that carries files between this machine and cloud object
// storage for agentdesk, one job at a time. It reads no command line.
#include <cstdio>
#include <cstdlib>

#include "cloudcourier/CDuiFrameWnd.h"
#include "cloudcourier/CZTCrashHook.h"
#include "cloudcourier/Courier.h"
#include "cloudcourier/CourierLog.h"
#include "cloudcourier/CourierSettings.h"
#include "platform/oss/OssClient.h"
#include "windows.h"

namespace {

int RunCourier() {
  if (FindWindowW(CDuiFrameWnd::kClassName, nullptr)) {
    CourierLog("An Instance is Running ......");
    return 0;
  }
  if (int result = oss::Initialize(); result != 0) {
    CourierLog("Init Fail:%d", result);
    return 1;
  }
  // Lives as long as the process: the worker thread is never stopped.
  auto* courier = new Courier(CourierSettings::Read(CourierAgentdeskFolder()));
  CDuiFrameWnd window(*courier);
  if (!window.Create(nullptr, CDuiFrameWnd::kClassName, WS_MINIMIZE, WS_EX_TOOLWINDOW)) {
    CourierLog("the window could not be created\n");
    return 1;
  }
  window.ShowWindow(false);
  // Runs until the window is destroyed.
  window.ShowModal();
  return 0;
}

}  // namespace

int main() {
  OpenCourierLog();
  int code = 0;
  {
    CZTCrashHook crashHook;
    code = RunCourier();
  }
  // A transfer the worker is running ends with the process, without running it down.
  std::fflush(stdout);
  std::_Exit(code);
}
