// The top-level window of one remote-view session (or of the playback of a recording): the
// desktop window that shows the remote picture, the floating remote toolbar and a hidden classic
// button bar. It receives the engine's events, performs the commands of the toolbar, the classic
// bar, the window menu and the accelerators, and sends the session's commands back through its
// host. Everything runs on the window's thread: what the engine reports from its own threads is
// posted to it.
//
// Hosting: construct it (the frame and desktop windows are made at once), give it the title, peer
// and index, then startLive (or startPlayback) with an engine it does not own. Once the session
// ends, stop the engine before the window goes; the window is destroyed by its own close (or
// message kDestroyMsg), after which isDestroyed() tells the host to delete the object.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/core/BaseWindow.h"
#include "viewer/core/Control.h"
#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/CZTPlayRfbInputGateCallback.h"
#include "viewer/core/CZTRecordRfbInputGateCallback.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/Menu.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/core/SocketIPv4.h"
#include "viewer/core/ToolBar.h"
#include "viewer/ui/ConnectionConfig.h"
#include "viewer/ui/ConnectionData.h"
#include "viewer/ui/CZTRemoteToolbarCallback.h"
#include "viewer/ui/DesktopWindow.h"
#include "viewer/ui/ViewerHost.h"
#include "viewer/ui/ViewerSettingsManager.h"

class CZTRemoteToolbar;
class FileTransferCapability;
class FileTransferMainDialog;

class ViewerWindow : public BaseWindow,
                     public CoreEventsAdapter,
                     public CZTRemoteToolbarCallback,
                     public CZTRecordRfbInputGateCallback,
                     public CZTPlayRfbInputGateCallback {
 public:
  static constexpr const wchar_t* kWindowClass = L"agentdeskWindowClass";
  // Messages of the frame to itself.
  static constexpr UINT kSessionFailedMsg = 1025;
  static constexpr UINT kDestroyMsg = 1026;
  static constexpr UINT kFullScreenNoticeMsg = 1027;
  static constexpr UINT kSessionConnectedMsg = 1028;  // from the protocol thread
  static constexpr UINT kBellMsg = 1029;              // from the protocol thread
  static constexpr UINT kResizedMsg = 1030;           // from the update notifier's thread
  static constexpr UINT kRecordingFailedMsg = 1031;   // from the engine's threads
  static constexpr UINT kToolbarCommandMsg = 2036;
  static constexpr UINT kRecordProgressMsg = 2037;
  static constexpr UINT kPlayLengthMsg = 2038;
  static constexpr UINT kPlayPositionMsg = 2039;
  // The Escape key of the accelerator table, and the command it stands for.
  static constexpr UINT kEscapeAccelerator = 40010;
  static constexpr UINT kLeaveFullScreenCommand = 217;
  // The classic bar's first command and its buttons.
  enum ClassicButton : UINT {
    kNewConnection = 500, kSaveConnection, kOptions, kConnectionInfo, kPauseUpdates, kRefresh, kCtrlAltDel,
    kCtrlEsc, kCtrlLock, kAltLock, kFileTransfer, kZoomIn, kZoomOut, kZoom100, kFitWindow, kFullScreen,
    kExplorer, kTaskManager, kCommandLine, kRegistryEditor, kReboot, kShutdown
  };

  ViewerWindow(ViewerHost* host, ConnectionData* conData, ConnectionConfig* conConf, Logger* logger, bool runAsService,
               bool playback, bool mobile, CZTViewerWindowCallback* playbackOpener);
  ~ViewerWindow() override;

  void setTitleText(const wchar_t* title) { m_titleText.setString(title); }
  void setPeer(const std::string& peerId, uint16_t socketIndex);
  void setFileTransfer(FileTransferCapability* fileTransfer) { m_fileTransfer = fileTransfer; }

  // Starts the engine over the remote-view stream with this window as its events and recording
  // callbacks, and the automatic-recording timer.
  void startLive(RemoteViewerCore* engine, SocketIPv4* socket);
  // Starts the engine on the host and port of the connection data (a viewer of its own, with no
  // session stream), and the automatic-recording timer.
  void startStandalone(RemoteViewerCore* engine);
  // Starts the engine on the recording at path.
  void startPlayback(RemoteViewerCore* engine, const wchar_t* path);
  // Any thread: the window got WM_NCDESTROY (the host's collector looks from its own thread).
  bool isDestroyed() const { return m_destroyed.load(); }
  bool isConnected() const { return m_connected; }
  bool isFullScreen() const { return m_fullScreen; }
  int getCurrentScale() const { return m_scale; }
  const StringStorage& getRecordingPath() const { return m_recordingPath; }

  DesktopWindow* getDesktopWindow() { return &m_desktop; }
  CZTRemoteToolbar* getRemoteToolbar() { return m_remoteToolbar; }
  ToolBar* getClassicToolbar() { return &m_classicBar; }
  Menu* getWindowMenu() { return &m_windowMenu; }
  FileTransferMainDialog* getFileTransferWindow() { return m_fileTransferWindow.get(); }

  // The toolbar commands (numbers 0 to 31) and the window commands; see the tables.
  void onToolbarCommand(int command);

  // CoreEventsAdapter.
  void bellReceived() override;
  void cutTextReceived(const StringStorage* text) override;
  void sessionConnected() override;
  void authenticationFailed(const AuthException* exception) override;
  void sessionFailed(const Exception* exception) override;
  void frameBufferUpdated(const FrameBuffer* frameBuffer, const Rect* rect) override;
  void frameBufferResized(const FrameBuffer* frameBuffer) override;

  // CZTRemoteToolbarCallback.
  void requestCommand(int command) override;
  void requestSeek(int32_t milliseconds) override;
  void requestPlaybackFile(const StringStorage* path) override;
  void toggleClassicToolbar() override;
  void startAutoRecording(const StringStorage* folder) override;

  // CZTRecordRfbInputGateCallback and CZTPlayRfbInputGateCallback.
  void recordingProgress(uint32_t elapsedMs, uint64_t fileLength) override;
  void recordingFailed(const StringStorage* message) override;
  void playbackOpened(uint32_t totalMs, uint64_t fileLength) override;
  void blockLoaded(uint32_t blockTimeMs, uint64_t nextBlockOffset) override;

 protected:
  bool onCommand(WPARAM wParam, LPARAM lParam) override;
  bool onNotify(int controlId, LPARAM notifyHeader) override;
  bool onSysCommand(WPARAM wParam, LPARAM lParam) override;
  bool windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct WindowCommand {
    UINT id;
    void (ViewerWindow::*action)();
  };
  static const WindowCommand kWindowCommands[];
  static const std::vector<void (ViewerWindow::*)()>& toolbarCommands();

  void onCreate();
  void onSize(WPARAM wParam);
  void onClose();
  void onSessionConnected();
  void onSessionFailed(WPARAM reason);
  void onBell();
  void onRecordingFailed();

  // Zoom, fit, full screen and the settings (the frame's algorithms).
  int scaleFromOptions() const;
  void zoomIn();
  void zoomOut();
  void zoom100();
  void applyZoom(int numerator, int denominator);
  void toggleFitWindow();
  void toggleFullScreen();
  void enterFullScreen();
  void leaveFullScreen();
  void applySettings();
  void adjustWindowSize();
  void saveOptions();
  void sendCommand(const wchar_t* command, const wchar_t* parameter = L"");
  void showError(const StringStorage& text);

  // The command actions.
  void cmdReopen();
  void cmdSaveConnection();
  void cmdOptions();
  void cmdConnectionInfo();
  void cmdPauseUpdates();
  void cmdRefresh();
  void cmdCtrlAltDel();
  void cmdCtrlEsc();
  void cmdCtrlLock();
  void cmdAltLock();
  void cmdFileTransfer();
  void cmdLeaveFullScreen();
  void cmdExplorer() { sendCommand(L"explorer"); }
  void cmdTaskManager() { sendCommand(L"taskmanager"); }
  void cmdCommandLine() { sendCommand(L"cmd"); }
  void cmdRegistryEditor() { sendCommand(L"regedit"); }
  void cmdReboot() { sendCommand(L"reboot"); }
  void cmdShutdown() { sendCommand(L"shutdown"); }
  void cmdChatWindow() { sendCommand(L"chat_window"); }
  void cmdDesktop() { sendCommand(L"desktop"); }
  void cmdAndroidTask() { sendCommand(L"android_task"); }
  void cmdAndroidHome() { sendCommand(L"android_home"); }
  void cmdAndroidBack() { sendCommand(L"android_back"); }
  void cmdToolbarCtrlAltDel();
  void cmdFullColour();
  void cmd256Colours();
  void cmdStartRecording();
  void cmdPauseRecording();
  void cmdResumeRecording();
  void cmdStopRecording();
  void cmdOpenPlayback();
  void cmdStartPlayback();
  void cmdPausePlayback();
  void cmdResumePlayback();
  void cmdStopPlayback();
  void cmdNothing() {}
  void holdKey(UINT button, unsigned char virtualKey);
  void sendFiles(const std::vector<std::wstring>& paths);

  ViewerHost* m_host;
  CZTViewerWindowCallback* m_playbackOpener;
  CZTRemoteToolbar* m_remoteToolbar = nullptr;
  StringStorage m_titleText;
  StringStorage m_recordingPath;
  std::string m_peerId;
  uint16_t m_socketIndex = 0;
  bool m_runAsService;
  bool m_playback;
  bool m_mobile;
  LogWriter m_logWriter;
  Control m_control;
  ConnectionConfigSM m_conConfSM;
  ConnectionConfig* m_conConf;
  RemoteViewerCore* m_viewerCore = nullptr;
  FileTransferCapability* m_fileTransfer = nullptr;
  std::unique_ptr<FileTransferMainDialog> m_fileTransferWindow;
  DesktopWindow m_desktop;
  std::mutex m_errorLock;  // the messages below come from the engine's threads
  StringStorage m_lastError;
  StringStorage m_recordingError;
  ToolBar m_classicBar;
  Menu m_windowMenu;
  ConnectionData* m_conData;
  bool m_fullScreen = false;
  RECT m_restoreRect = {};
  bool m_userSized = false;
  bool m_maximized = false;
  int m_scale = 100;
  bool m_connected = false;
  std::atomic<bool> m_destroyed{false};
  bool m_recordingShown = false;
  // Asked to stop (or failed) and not started again: the recording stops when it gets to its
  // next message boundary and may report its last blocks before that, which change nothing.
  bool m_recordingStopped = false;
  std::vector<int> m_zoomSteps;
  HICON m_icon = nullptr;
};
