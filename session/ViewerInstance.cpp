/*
 * Ties one socket, one window and one engine together and fixes the order in which they start and
 * end. A start method hands the engine to the window, which begins the session; an exception
 * becomes a call to startFailed and a false result. Stopping has two parts: requestStop asks, and
 * hasStopped tells when a delete will no longer have to wait.
 */
#include "session/ViewerInstance.h"

#include "viewer/core/Exception.h"

namespace {

std::unique_ptr<CZTHostedViewerWindow> MakeWindow(const ZTViewerWindowSettings& settings, CZTViewerReports* reports,
                                                  LogWriter* log, CZTViewerWindowFactory* windows) {
  if (windows) return windows->CreateViewerWindow(settings, reports);
  return std::make_unique<HeadlessViewerWindow>(settings, reports, log);
}

}  // namespace

ViewerInstance::ViewerInstance(CZTSocketIPv4Callback* channel, const ZTViewerWindowSettings& settings,
                               CZTViewerReports* reports, LogWriter* log, CZTViewerWindowFactory* windows)
    : m_channel(channel),
      m_socket(std::make_unique<SocketIPv4>(channel)),
      m_window(MakeWindow(settings, reports, log, windows)),
      m_core(std::make_unique<RemoteViewerCore>(log)) {}

ViewerInstance::~ViewerInstance() {
  requestStop();
  // The engine's destructor waits for both of its threads; the socket goes after them, and the
  // window last: the engine reports to it until it stopped.
  m_core.reset();
  m_socket.reset();
  m_window.reset();
}

bool ViewerInstance::start(const std::wstring& path) {
  try {
    m_window->start(m_core.get(), m_socket.get(), path);
    // Set once the window's start has returned, so after a failed start hasStopped is true at
    // once.
    m_started = true;
    return true;
  } catch (const Exception& e) {
    m_window->startFailed(e);
    return false;
  }
}

bool ViewerInstance::startStandalone(const ZTViewerConnection& connection) {
  try {
    // The instance's own socket is not passed: the window gets just the engine and the connection
    // data.
    m_window->startStandalone(m_core.get(), connection);
    m_started = true;
    return true;
  } catch (const Exception& e) {
    m_window->startFailed(e);
    return false;
  }
}

void ViewerInstance::requestStop() {
  m_socket->close();
  m_core->stop();
}

bool ViewerInstance::hasStopped() const { return !m_started || !m_core->isActive(); }
