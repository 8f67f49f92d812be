// The host of the embedded remote viewer: the hub asks it to open a viewer on a remote-view
// stream, to raise, find and close viewers and to play a recording; the viewers' commands for
// their sessions go back to the hub on the main thread. The application object owns it.
//
// Threads: the CZTContainerCallback operations on the main thread; the viewers report from their
// engines' threads, and those reports reach the hub through the host's message-only window.
#pragma once

#include <memory>
#include <string>

#include "session/CZTContainerCallback.h"
#include "session/HeadlessViewerWindow.h"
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

  // CZTViewerReports (any thread).
  void OnViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                       const std::wstring& data) override;
  void OnViewerEnded() override;

  ViewerCollector& GetCollector() { return *m_collector; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Open(CZTJingleSocketByVnc* stream, const std::string& peer, uint16_t index, const std::wstring& title,
            bool playback, const std::wstring& path);

  HWND m_window = nullptr;
  CZTContainerInterface* m_hub = nullptr;
  LogWriter m_log{nullptr};
  std::unique_ptr<ViewerCollector> m_collector;
};
