// The host of the embedded remote viewer: the hub asks it to open a viewer on a remote-view
// stream, to raise, find and close viewers and to play a recording; the viewers' commands for
// their sessions, their requests for a new stream and for a playback go back to the hub on the
// main thread. The application object owns it. Viewers get their windows from the window
// factory it is given; without one they run headless.
//
// Threads: the CZTContainerCallback operations on the main thread; the viewers report from their
// engines' threads or from inside their windows' handlers, and those reports reach the hub
// through the host's message-only window.
#pragma once

#include <memory>
#include <string>

#include "session/CZTContainerCallback.h"
#include "viewer/core/CZTViewerWindowFactory.h"
#include "session/ViewerCollector.h"
#include "viewer/core/LogWriter.h"
#include "windows.h"

class CZTViewerHost : public CZTContainerCallback, public CZTViewerReports {
 public:
  static constexpr UINT kMsgViewerCommand = WM_APP + 71;
  static constexpr UINT kMsgCollect = WM_APP + 72;

  CZTViewerHost();
  ~CZTViewerHost() override;
  CZTViewerHost(const CZTViewerHost&) = delete;
  CZTViewerHost& operator=(const CZTViewerHost&) = delete;

  // The hub that viewer commands and reopen requests go to (null: none).
  void SetHub(CZTContainerInterface* hub) { m_hub = hub; }
  // Makes the windows of the viewers opened from now on (null: headless ones). Outlives the host.
  void SetWindowFactory(CZTViewerWindowFactory* windows) { m_windows = windows; }
  // Where the viewers opened from now on log (null: nowhere). Outlives the host and every engine,
  // which may still write after the exit gave up on it.
  void SetLog(LogWriter* log);

  bool PreTranslateMessage(MSG*) override { return false; }
  void OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring& sessionText, bool runsAsService, bool isMobile,
                  const std::wstring& title) override;
  void OnRemoteViewClosed(CZTJingleSocketByVnc* stream) override;
  void CloseViewers(CZTJingleSocketByVnc* stream) override;
  void PlayRecording(const std::wstring& path) override;
  void RaiseViewer(const std::string& peer) override;
  HWND FindViewer(const std::string& peer) override;
  void CloseAllPlaybackViewers() override;

  // What viewer windows ask of their application (main thread).
  void reopenRemoteView(const std::string& peer, uint16_t index);
  void sendViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                         const std::wstring& argument);
  bool allViewersClosed() { return m_collector->count() == 0; }
  // A viewer of its own, not tied to a session: the viewer's command line asks for it.
  void runInstance(const ZTViewerConnection& connection);

  // CZTViewerReports (any thread).
  void OnViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                       const std::wstring& data) override;
  void OnReopenRemoteView(const std::string& peer, uint16_t index) override;
  void OnPlaybackRequested(const std::wstring& path) override;
  void OnViewerEnded() override;

  ViewerCollector& GetCollector() { return *m_collector; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  struct Posted;
  void Open(CZTJingleSocketByVnc* stream, const ZTViewerWindowSettings& settings, const std::wstring& path);
  void Post(Posted* posted);

  HWND m_window = nullptr;
  CZTContainerInterface* m_hub = nullptr;
  CZTViewerWindowFactory* m_windows = nullptr;
  LogWriter* m_log;
  std::unique_ptr<ViewerCollector> m_collector;
};
