// The application object that start-up builds: its run creates the hub, runs the hub's message
// loop on the main thread and tears the hub down. It also hosts the embedded remote viewer, to
// which the hub speaks through CZTContainerCallback. Its message-only application window takes the listener's and the
// login dialog's messages (1025, 1026).
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/CZTContainerCallback.h"
#include "session/CZTViewerHost.h"
#include "viewer/core/WindowsApplication.h"
#include "windows.h"

class ConnectionListener;
class CZTSupportContainer;
class CZTTransferFactory;
class CZTUIContainerInterface;
class CZTViewerWindowFactory;

// Makes the hub's user interface before the hub starts; without one the hub runs headless.
using ZTUIFactory = std::function<std::unique_ptr<CZTUIContainerInterface>(CZTSupportContainer& hub)>;

// Messages of the application window.
constexpr UINT kMsgOpenAcceptedViewers = 1025;
constexpr UINT kMsgPrepareLoginDialog = 1026;

class OrbelonViewer : public WindowsApplication, public CZTContainerCallback {
 public:
  static constexpr const wchar_t* kApplicationClass = L"agentdeskApplicationClass";
  static constexpr const wchar_t* kFrameClass = L"agentdeskWindowClass";
  // The viewer frames' keyboard shortcuts; its Escape entry (kEscapeCommand) leaves full screen.
  static constexpr WORD kAcceleratorTable = 137;
  static constexpr WORD kEscapeCommand = 40010;

  // viewerWindows makes the viewers' frame windows (null: the viewers run headless); viewerLog is
  // where their engines log (null: nowhere), and lives as long as the process.
  explicit OrbelonViewer(HINSTANCE instance, DWORD idleExitMs = 0, CZTTransferFactory* transfers = nullptr,
                         ZTUIFactory ui = {}, CZTViewerWindowFactory* viewerWindows = nullptr,
                         LogWriter* viewerLog = nullptr);
  ~OrbelonViewer() override;

  // The life of the program: 1 after a normal run and after a failed hub start.
  int run() override;

  bool PreTranslateMessage(MSG* msg) override;
  void OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring& sessionText, bool runsAsService, bool isMobile,
                  const std::wstring& title) override;
  void OnRemoteViewClosed(CZTJingleSocketByVnc* stream) override;
  void CloseViewers(CZTJingleSocketByVnc* stream) override;
  void PlayRecording(const std::wstring& path) override;
  void RaiseViewer(const std::string& peer) override;
  HWND FindViewer(const std::string& peer) override;
  void CloseAllPlaybackViewers() override;

  CZTSupportContainer* GetHub() const { return m_hub; }
  CZTViewerHost& GetViewerHost() { return *m_viewers; }
  void prepareLoginDialog();
  // The viewer's listening mode, once; false when the listener could not be made: the reason is
  // logged and shown in a message box, and a later call tries again.
  bool openListener(uint16_t port);
  bool allViewersClosed() { return m_viewers->allViewersClosed(); }
  // Viewers of their own, on a host rather than a session's stream (the viewer's command line).
  void runInstance(const ZTViewerConnection& connection) { m_viewers->runInstance(connection); }
  void connectToHost(const std::wstring& host) { runInstance({host, L""}); }
  // Host and password of data, the host only when set.
  void connectWithData(const ZTViewerConnection& data) { runInstance(data); }
  // What the viewer's own items of the command line ask for: "-listen" the listening mode on
  // kListenPort; "-host=name" (with "-port=N", "-password=P") or a plain "name::port" a viewer on
  // that host; nothing else of the program's own command line is the viewer's.
  static constexpr uint16_t kListenPort = 5500;
  void applyViewerCommandLine(const wchar_t* commandLine);

 protected:
  // Throws the viewer's Exception when the listener's address does not resolve.
  virtual std::unique_ptr<ConnectionListener> MakeListener(uint16_t port);

 private:
  static LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateApplicationWindow();
  void openAcceptedViewers();

  bool m_listening = false;
  HACCEL m_accelerators = nullptr;
  DWORD m_idleExitMs;
  CZTSupportContainer* m_hub = nullptr;
  CZTTransferFactory* m_transfers = nullptr;
  std::unique_ptr<CZTViewerHost> m_viewers;
  std::unique_ptr<ConnectionListener> m_listener;
  ZTUIFactory m_uiFactory;
};

// The last step of start-up: builds the application object and runs it; its result is
// start-up's result.
// transfers makes the units' in-chat transfer containers (none: the units have no transfers).
// ui makes the user interface (none: the hub runs headless).
// viewerWindows makes the viewers' frame windows (none: the viewers run headless).
// viewerLog is the viewer log, on the logger of the viewer settings (none: the viewers log nowhere).
int RunViewerApplication(HINSTANCE instance, DWORD idleExitMs = 0, CZTTransferFactory* transfers = nullptr,
                         ZTUIFactory ui = {}, CZTViewerWindowFactory* viewerWindows = nullptr,
                         LogWriter* viewerLog = nullptr);
