/*
 * Fits a ViewerWindow to the interface of the program that hosts it: the host's calls go to the
 * frame, and the frame's requests go back through m_reports. The constructor makes the frame; a
 * start method then registers file transfer with the engine and hands the engine over, and
 * startFailed() deals with a start that went wrong. A window that could not be created counts as
 * destroyed. ViewerFrameFactory makes these objects, with one set of options for all.
 */
#include "viewer/ui/HostedViewerFrame.h"

#include "foundation/string_helpers.h"
#include "viewer/core/Exception.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/ui/ViewerSettingsManager.h"

HostedViewerFrame::HostedViewerFrame(const ZTViewerWindowSettings& settings, ConnectionConfig* options,
                                     CZTViewerReports* reports, Logger* logger)
    : CZTHostedViewerWindow(settings), m_reports(reports) {
  // A recording has no peer to connect to, so a fixed name takes the host's place.
  m_data.setHost(settings.playback ? kPlaybackHost : AnsiToWide(settings.peer).c_str());
  m_frame = std::make_unique<ViewerWindow>(this, &m_data, options, logger, settings.runsAsService, settings.playback,
                                           settings.isMobile, this);
  m_frame->setTitleText(settings.title.c_str());
  m_frame->setPeer(settings.peer, settings.index);
  m_frame->setFileTransfer(&m_fileTransfer);
  m_window = m_frame->getHWnd();
}

// The frame was given pointers to m_data, m_fileTransfer and this object, so it goes first, while
// they still exist.
HostedViewerFrame::~HostedViewerFrame() { m_frame.reset(); }

void HostedViewerFrame::start(RemoteViewerCore* engine, SocketIPv4* socket, const std::wstring& path) {
  if (m_window == nullptr) throw Exception(L"The viewer's frame window could not be created");
  // Registered before the frame gets the engine to start, so the session has file transfer from
  // its beginning.
  engine->getExtensions()->addExtension(&m_fileTransfer);
  if (isPlayback()) {
    m_frame->startPlayback(engine, path.c_str());
  } else {
    m_frame->startLive(engine, socket);
  }
}

void HostedViewerFrame::startStandalone(RemoteViewerCore* engine, const ZTViewerConnection& connection) {
  if (m_window == nullptr) throw Exception(L"The viewer's frame window could not be created");
  m_data.setHost(connection.host.c_str());
  if (m_data.isEmpty()) throw Exception(L"Invalid host name");
  if (!m_data.setPlainPassword(connection.password.c_str())) throw Exception(ConnectionData::passwordTooLongMessage());
  engine->getExtensions()->addExtension(&m_fileTransfer);
  m_frame->startStandalone(engine);
}

void HostedViewerFrame::startFailed(const Exception& error) {
  if (m_window == nullptr) {
    // Nothing to show it in: the viewer is finished already.
    if (CZTViewerReports* reports = m_reports.load()) reports->OnViewerEnded();
    return;
  }
  // As a failed session: the frame shows the error and destroys itself.
  m_frame->sessionFailed(&error);
}

bool HostedViewerFrame::close() {
  if (m_window == nullptr || isDestroyed()) return true;
  // As the user's close: a running file transfer asks the agent first.
  SendMessageW(m_window, WM_CLOSE, 0, 0);
  // SendMessageW returns only after WM_CLOSE was handled, so the answer is known here: false means
  // the window stayed open.
  return isDestroyed();
}

void HostedViewerFrame::destroy() {
  // Posted, not sent, so the caller does not wait: isDestroyed() can still be false on return.
  if (m_window != nullptr && !isDestroyed()) PostMessageW(m_window, ViewerWindow::kDestroyMsg, 0, 0);
}

bool HostedViewerFrame::isDestroyed() const { return m_window == nullptr || m_frame->isDestroyed(); }

void HostedViewerFrame::reopenRemoteView(const std::string& peerId, uint16_t socketIndex, const StringStorage&) {
  // Loaded once into a local, so the test and the call use the same pointer even if m_reports
  // changes in between.
  if (CZTViewerReports* reports = m_reports.load()) reports->OnReopenRemoteView(peerId, socketIndex);
}

void HostedViewerFrame::sendViewerCommand(const std::string& peerId, uint16_t socketIndex, const wchar_t* command,
                                          const wchar_t* parameter) {
  CZTViewerReports* reports = m_reports.load();
  if (reports == nullptr || command == nullptr) return;
  // A null parameter is reported as empty text, while a null command was dropped above.
  reports->OnViewerCommand(peerId, socketIndex, command, parameter != nullptr ? parameter : L"");
}

void HostedViewerFrame::openPlaybackFile(const StringStorage* path) {
  CZTViewerReports* reports = m_reports.load();
  if (reports != nullptr && path != nullptr) reports->OnPlaybackRequested(path->getString());
}

ViewerFrameFactory::ViewerFrameFactory(Logger* logger) : m_logger(logger) {
  ConnectionConfigSM storage(L"Vnc_Remote");
  m_remoteOptions.loadFromStorage(&storage);
}

std::unique_ptr<CZTHostedViewerWindow> ViewerFrameFactory::CreateViewerWindow(const ZTViewerWindowSettings& settings,
                                                                             CZTViewerReports* reports) {
  // Each window gets the address of the same m_remoteOptions, read from storage once in the
  // factory's constructor.
  return std::make_unique<HostedViewerFrame>(settings, &m_remoteOptions, reports, m_logger);
}
