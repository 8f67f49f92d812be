// Entry of agentdesk: the process-wide singletons, then start-up in its order (version and
// command line logged, the watchdog and crash-report copies, the start parameters, the single
// instance, the updater, the watchdog copy, the crash hook, the window-extension library) and
// the hidden window that the hub takes over.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dui_draw/CairoRenderer.h"
#include "dui_draw/LivePictures.h"
#include "foundation/CBlowFishWrapper.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTQuorrel.h"
#include "foundation/CZTSkin.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/CrashHook.h"
#include "foundation/crash_report.h"
#include "foundation/file_helpers.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "foundation/updater.h"
#include "foundation/watchdog.h"
#include "ui/chat/CZTChatTransferFactory.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportContainer.h"
#include "session/OrbelonViewer.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/webchat/CZTExtensionDlg.h"
#include "ui/webchat/CZTSessionDlg.h"
#include "ui/chat/CZTChatRecordDlg.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/chat/CZTChatWindowsUI.h"
#include "ui/shell/CZTUIContainer.h"
#include "viewer/ui/HostedViewerFrame.h"
#include "viewer/ui/viewer_startup.h"
#include "windows.h"

namespace {

// A normal run ends with 1, as does a start that the extension library refuses.
constexpr int kExitAfterRun = 1;

// Whole items of the command line, without the program item.
std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> items;
  for (int i = 1; argv && i < count; ++i) items.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  return items;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return i == a.size() && b[i] == 0;
}

// The value after a switch ("-CheckStatus 1200"), or none.
const std::wstring* SwitchValue(const std::vector<std::wstring>& items, const wchar_t* name) {
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (EqualsNoCase(items[i], name)) return &items[i + 1];
  }
  return nullptr;
}

// "-ExitWhenIdle=<seconds>" (demonstrations): close after that long without a hand-over.
DWORD IdleExitMs(const std::vector<std::wstring>& items) {
  const std::wstring prefix = L"-ExitWhenIdle=";
  for (const std::wstring& item : items) {
    if (item.compare(0, prefix.size(), prefix) == 0) {
      const int seconds = WStrToInt(item.substr(prefix.size()));
      if (seconds > 0 && seconds <= 86400) return static_cast<DWORD>(seconds) * 1000;
    }
  }
  return 0;
}

// SIGTERM and SIGINT ask the hub to exit from a thread of their own, as a close request from
// outside does: a signal handler may only write to a pipe.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 's';
  [[maybe_unused]] ssize_t n = write(g_stopPipe[1], &byte, 1);
}

class StopSignals {
 public:
  StopSignals() {
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return;
    m_thread = std::thread([] {
      char byte = 0;
      while (read(g_stopPipe[0], &byte, 1) == 1 && byte == 's') {
        const HWND hub = FindWindowW(kSupportWindowName, kSupportWindowName);
        if (hub) PostMessageW(hub, kMsgCloseByOuter, 0, 0);
      }
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }
  ~StopSignals() {
    if (!m_thread.joinable()) return;
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    const char end = 'e';
    [[maybe_unused]] ssize_t n = write(g_stopPipe[1], &end, 1);
    m_thread.join();
    close(g_stopPipe[0]);
    close(g_stopPipe[1]);
  }

 private:
  std::thread m_thread;
};

std::wstring UniqueIdForReports() {
  const std::wstring id = CZTConfig::GetInstance().GetUniqueId();
  return id.empty() ? CrashHook::kNoUniqueId : id;
}

// The agent's main window, made by the UI controller after the sign-in.
CZTMainWindowFactory* MainWindowFactory() {
  static CZTMainDlgFactory factory;
  return &factory;
}

// The remote views' frame windows, with the connection options of "Vnc_Remote".
CZTViewerWindowFactory* ViewerFrames(Logger* logger) {
  static ViewerFrameFactory factory(logger);
  return &factory;
}

int RunAgentdesk(const std::vector<std::wstring>& items) {
  CZTStartupParam::GetInstance().ParseCommandLine(GetCommandLineW());
  if (!CreateSingleInstanceMutex()) {
    WriteLog(L"agentdesk runs already; handing the command line over");
    ForwardToRunningInstance(GetCommandLineW(), !items.empty());
    return 0;
  }

  std::wstring offered;
  if (AskForUpdate(GetAppVersion(), offered) == ZTUpdateAnswer::kUpdate) {
    WriteLog(L"update to " + offered + L" is on offer");
    if (StartUpdate(nullptr)) {
      WriteLog(L"the updater takes over; exiting");
      return 0;
    }
    WriteLog(L"the update could not be started; going on");
  }

  ZTWatchdogBlock watchdog(GetCurrentProcessId());
  watchdog.Announce();
  StartWatchdogCopy(watchdog);
  const std::wstring uniqueId = UniqueIdForReports();
  if (!CrashHook::Install(GetModuleFolder(), GetModulePath(), {L"-Drustan", uniqueId})) {
    WriteLog(L"the crash hook could not be installed");
  }

  if (!CZTExtension::GetInstance().Load()) {
    WriteLog(CZTExtension::kLoadFailedText);
    std::fprintf(stderr, "agentdesk: %s\n", WideToUtf8(CZTExtension::kLoadFailedText).c_str());
    watchdog.MarkClosed();
    CrashHook::Remove();
    return kExitAfterRun;
  }

  watchdog.StartBeating();
  // The viewer-wide settings of "Vnc" (the frames' full-screen notice among them) and the viewer's
  // log at their level. Both outlive the run: an engine the exit gave up on may still write.
  Logger* viewerLogger = StartViewerSettings();
  static LogWriter* const viewerLog = new LogWriter(viewerLogger);
  {
    StopSignals stopSignals;
    // AGENTDESK_LIVE_PICTURES names a folder of the user's: each SIGUSR1 then draws the shown
    // windows into it (the demo's pictures of the running program).
    dui_draw::LivePictures livePictures;
    if (const char* folder = std::getenv("AGENTDESK_LIVE_PICTURES"); folder && *folder) {
      std::string error;
      if (livePictures.Start(folder, &error)) {
        WriteLog(L"the windows are drawn into " + Utf8ToWide(folder) + L" at each SIGUSR1");
      } else {
        WriteLog(L"no pictures on request: " + Utf8ToWide(error));
      }
    }
    static CZTChatTransferFactory transfers;
    // The chat windows and message boxes of the sessions; they go after the hub.
    CZTSessionWindowsUI sessionWindows;
    RunViewerApplication(GetModuleHandleW(nullptr), IdleExitMs(items), &transfers,
                         [&sessionWindows](CZTSupportContainer& hub) {
      // The password dialog, the remote notice and the appraisal window of the sessions, and the
      // chat frame.
      static CZTChatWindowsUI chatWindows;
      hub.SetSupportDialogs(&chatWindows);
      // The extension library's page windows.
      CZTExtensionDlg::RegisterOpener();
      // The password dialog's session chooser and the contact lists' chat records.
      CZTSessionDlg::RegisterChooser();
      CZTChatRecordDlg::RegisterOpener();
      sessionWindows.SetHub(&hub);
      hub.SetSessionWindows(&sessionWindows);
      auto ui = std::make_unique<CZTUIContainer>(hub, MainWindowFactory());
      ui->SetChatFrameFactory(&chatWindows);
      return std::unique_ptr<CZTUIContainerInterface>(std::move(ui));
    }, ViewerFrames(viewerLogger), viewerLog);
  }
  WriteLog(L"agentdesk ends");
  watchdog.MarkClosed();
  CrashHook::Remove();
  CloseHandle(SingleInstanceMutex);
  SingleInstanceMutex = nullptr;
  return kExitAfterRun;
}

}  // namespace

int main() {
  // The process-wide singletons, before anything uses them.
  CZTConfig::GetInstance();
  CZTLog& log = CZTLog::GetInstance();
  CZTSkin::GetInstance();
  CZTLanguage::GetInstance();
  CZTOEM::GetInstance();
  CBlowFishWrapper::GetInstance();
  CZTExtension::GetInstance();
  CZTQuorrel::GetInstance();
  CZTStartupParam::GetInstance();
  // Where the environment shows windows on an X display, the drawing backend paints them.
  dui_draw::PaintWindowsOnDisplay();

  log.Start();
  WriteLog(L"agentdesk " + GetAppVersion() + L" pid " + std::to_wstring(GetCurrentProcessId()) + L" command line: " +
           CZTStartupParam::MaskStartLink(GetCommandLineW()));

  const std::vector<std::wstring> items = Arguments();
  if (const std::wstring* id = SwitchValue(items, L"-Drustan")) return RunCrashReport(*id);
  if (const std::wstring* pid = SwitchValue(items, L"-CheckStatus")) {
    return RunWatchdog(static_cast<DWORD>(WStrToInt(*pid)));
  }
  for (const std::wstring& item : items) {
    if (EqualsNoCase(item, L"-AddTrustURL") || EqualsNoCase(item, L"-DelTrustURL")) {
      WriteLog(L"switch " + item + L" is not handled by this version");
    }
  }
  return RunAgentdesk(items);
}
