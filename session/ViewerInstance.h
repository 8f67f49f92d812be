// One remote session in the hosted viewer: the engine over the viewer's socket, attached to the
// session's remote-view stream (or over a socket without a stream for a recording's playback),
// and its window: a frame window from the host's window factory, or a headless one without it.
//
// Threads: made, started and destroyed on the main thread; the engine's threads run between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/core/CZTViewerWindowFactory.h"
#include "session/HeadlessViewerWindow.h"
#include "transport/CZTSocketIPv4Callback.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/core/SocketIPv4.h"

class ViewerInstance {
 public:
  // channel: the remote-view stream (null for a playback); the socket is attached to it here.
  // windows: makes the window (null: a headless one).
  ViewerInstance(CZTSocketIPv4Callback* channel, const ZTViewerWindowSettings& settings, CZTViewerReports* reports,
                 LogWriter* log, CZTViewerWindowFactory* windows = nullptr);
  // In this order: the socket closes (its stream closes), the engine stops and goes once its
  // threads ended, then the window goes.
  virtual ~ViewerInstance();
  ViewerInstance(const ViewerInstance&) = delete;
  ViewerInstance& operator=(const ViewerInstance&) = delete;

  // The live session (empty path) or the playback of the recording at path; false when the
  // engine would not start (the window side is then finished).
  bool start(const std::wstring& path);
  // A viewer of its own on a host (no session stream); false as start.
  bool startStandalone(const ZTViewerConnection& connection);
  // Asks the engine to end without waiting: the socket closes, so a waiting read returns.
  void requestStop();
  // Both engine threads have ended (or never ran).
  bool hasStopped() const;

  bool isAttachedTo(const CZTSocketIPv4Callback* channel) const { return channel && m_channel == channel; }
  CZTHostedViewerWindow& getWindow() { return *m_window; }
  // The window when it is a headless one, else null.
  HeadlessViewerWindow* getHeadlessWindow() { return dynamic_cast<HeadlessViewerWindow*>(m_window.get()); }
  RemoteViewerCore& getCore() { return *m_core; }

 private:
  CZTSocketIPv4Callback* m_channel;
  std::unique_ptr<SocketIPv4> m_socket;
  std::unique_ptr<CZTHostedViewerWindow> m_window;
  std::unique_ptr<RemoteViewerCore> m_core;
  bool m_started = false;
};
