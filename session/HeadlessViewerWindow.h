// The window side of a hosted viewer while the viewer has no window of its own: it takes the
// engine's events, keeps a copy of the remote picture, reports "remote_show" to the session once
// the first picture arrived, and ends (as a window would be destroyed) when the session ends.
//
// Threads: the engine's threads call the CoreEventsAdapter operations (the picture ones with the
// engine's frame-buffer lock held); the picture copy has a lock of its own; the rest is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/core/CZTViewerWindowFactory.h"
#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LogWriter.h"

class HeadlessViewerWindow : public CoreEventsAdapter, public CZTHostedViewerWindow {
 public:
  HeadlessViewerWindow(const ZTViewerWindowSettings& settings, CZTViewerReports* reports, LogWriter* log);

  // CZTHostedViewerWindow.
  void start(RemoteViewerCore* engine, SocketIPv4* socket, const std::wstring& path) override;
  void startStandalone(RemoteViewerCore* engine, const ZTViewerConnection& connection) override;
  void startFailed(const Exception& error) override { sessionFailed(&error); }
  bool close() override {
    destroy();
    return true;
  }
  // As a window's destruction: the viewer is finished and may be collected.
  void destroy() override;
  bool isDestroyed() const override { return m_destroyed.load(); }
  void detachReports() override { m_reports = nullptr; }

  void sessionConnected() override;
  void sessionFinished(const StringStorage* message) override;
  void sessionFailed(const Exception* exception) override;
  void frameBufferResized(const FrameBuffer* frameBuffer) override;
  void frameBufferUpdated(const FrameBuffer* frameBuffer, const Rect* rect) override;

  bool isConnected() const { return m_connected.load(); }
  // How the session ended (empty while it runs).
  std::wstring getEndText() const;
  // The remote picture as 0x00RRGGBB pixels, rows top down; empty before the first picture.
  std::vector<uint32_t> getScreen(int* width, int* height) const;

 private:
  void end(const std::wstring& text);

  std::atomic<CZTViewerReports*> m_reports;
  LogWriter* m_log;
  std::atomic<bool> m_destroyed{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_shown{false};
  mutable std::mutex m_lock;
  FrameBuffer m_picture;  // under m_lock
  std::wstring m_endText;  // under m_lock
};
