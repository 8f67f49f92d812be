// Entry of agentdesk: the process runs its start-up and hands over to the application made here,
// the hub with its windows: the main window, the chat windows of the sessions, the page windows
// and the remote views' frames.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "dui_draw/CairoRenderer.h"
#include "dui_draw/LivePictures.h"
#include "foundation/CZTLog.h"
#include "foundation/process_entry.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportContainer.h"
#include "session/OrbelonViewer.h"
#include "ui/chat/CZTChatTransferFactory.h"
#include "ui/chat/CZTChatWindowsUI.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/shell/CZTUIContainer.h"
#include "ui/chat/CZTChatRecordDlg.h"
#include "ui/webchat/CZTExtensionDlg.h"
#include "ui/webchat/CZTSessionDlg.h"
#include "ui/webchat/window/CZTWebChatWindows.h"
#include "ui/webchat/window/ZTSearchCompanyWindow.h"
#include "viewer/ui/HostedViewerFrame.h"
#include "viewer/ui/viewer_startup.h"
#include "windows.h"

namespace {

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

void RunApplication(DWORD idleExitMs) {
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
    RunViewerApplication(GetModuleHandleW(nullptr), idleExitMs, &transfers,
                         [&sessionWindows](CZTSupportContainer& hub) {
      // The password dialog, the remote notice and the appraisal window of the sessions, and the
      // chat frame.
      static CZTChatWindowsUI chatWindows;
      // The visitor session lists open their chats as web chat windows in the chat frame.
      static CZTWebChatWindows webChats;
      SetWebChatWindowFactory(&webChats);
      // Their contact panels search companies in the company search dialog.
      ZTSearchCompanyWindow::Install();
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
}

}  // namespace

int main() {
  // Where the environment shows windows on an X display, the drawing backend paints them.
  dui_draw::PaintWindowsOnDisplay();
  return RunAgentdeskProcess(RunApplication);
}
