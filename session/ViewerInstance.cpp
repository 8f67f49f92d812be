#include "session/ViewerInstance.h"

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

ViewerInstance::ViewerInstance(CZTSocketIPv4Callback* channel, const std::string& peer, uint16_t index,
                               const std::wstring& title, bool playback, CZTViewerReports* reports, LogWriter* log)
    : m_channel(channel),
      m_socket(std::make_unique<SocketIPv4>(channel)),
      m_window(peer, index, title, playback, reports, log),
      m_core(std::make_unique<RemoteViewerCore>(log)) {}

ViewerInstance::~ViewerInstance() {
  requestStop();
  // The engine's destructor waits for both of its threads; the socket goes after them.
  m_core.reset();
  m_socket.reset();
}

bool ViewerInstance::start(const std::wstring& path) {
  try {
    const StringStorage recording(path.c_str());
    m_core->startOverChannel(path.empty() ? nullptr : &recording, &m_window, m_socket.get(), true, nullptr, nullptr);
    m_started = true;
    return true;
  } catch (const Exception& e) {
    m_window.sessionFailed(&e);
    return false;
  }
}

void ViewerInstance::requestStop() {
  m_socket->close();
  m_core->stop();
}

bool ViewerInstance::hasStopped() const { return !m_started || !m_core->isActive(); }
