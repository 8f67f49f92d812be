// The hosted viewer's frame window: what the session's viewer host gets from its window factory
// when the program runs with windows. It owns a ViewerWindow with its connection data and
// file-transfer capability, and turns the frame's requests to its host (commands for the session,
// a new remote-view stream, a playback) into the viewer host's reports.
//
// Order of the end: the viewer host closes the stream and deletes the engine first; this object
// goes after, and with it the frame and then the capability the engine carried.
//
// Threads: the frame's thread (the main thread) but for isDestroyed.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "viewer/core/CZTViewerWindowFactory.h"
#include "viewer/ui/ConnectionConfig.h"
#include "viewer/ui/ConnectionData.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/ViewerHost.h"
#include "viewer/ui/ViewerWindow.h"

class HostedViewerFrame : public CZTHostedViewerWindow, public ViewerHost, public CZTViewerWindowCallback {
 public:
  // The host text of a playback's connection data.
  static constexpr const wchar_t* kPlaybackHost = L"100000000";

  // options and logger (null: none): shared by the frames of one factory, which outlives them.
  HostedViewerFrame(const ZTViewerWindowSettings& settings, ConnectionConfig* options, CZTViewerReports* reports,
                    Logger* logger = nullptr);
  ~HostedViewerFrame() override;

  // CZTHostedViewerWindow.
  void start(RemoteViewerCore* engine, SocketIPv4* socket, const std::wstring& path) override;
  void startStandalone(RemoteViewerCore* engine, const ZTViewerConnection& connection) override;
  void startFailed(const Exception& error) override;
  bool close() override;
  void destroy() override;
  bool isDestroyed() const override;
  void detachReports() override { m_reports = nullptr; }
  HWND getHWnd() const override { return m_window; }

  ViewerWindow* getFrame() { return m_frame.get(); }

  // ViewerHost and CZTViewerWindowCallback: the frame's requests.
  void reopenRemoteView(const std::string& peerId, uint16_t socketIndex, const StringStorage& title) override;
  void sendViewerCommand(const std::string& peerId, uint16_t socketIndex, const wchar_t* command,
                         const wchar_t* parameter) override;
  void openPlaybackFile(const StringStorage* path) override;

 private:
  std::atomic<CZTViewerReports*> m_reports;
  ConnectionData m_data;
  FileTransferCapability m_fileTransfer;  // goes after the frame
  std::unique_ptr<ViewerWindow> m_frame;
  HWND m_window = nullptr;  // null when the frame could not be made
};

// Makes the frames of the viewers that the session's viewer host opens. Their connection options
// are read once from section "Vnc_Remote" when the factory is made, and every frame uses them; the
// frames log to the logger given (null: nowhere), which outlives the factory.
class ViewerFrameFactory : public CZTViewerWindowFactory {
 public:
  explicit ViewerFrameFactory(Logger* logger = nullptr);
  std::unique_ptr<CZTHostedViewerWindow> CreateViewerWindow(const ZTViewerWindowSettings& settings,
                                                             CZTViewerReports* reports) override;
  ConnectionConfig& getRemoteOptions() { return m_remoteOptions; }

 private:
  ConnectionConfig m_remoteOptions;
  Logger* m_logger;
};
