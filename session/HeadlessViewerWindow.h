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

#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LogWriter.h"

// What a hosted viewer tells its host. Any thread.
class CZTViewerReports {
 public:
  virtual ~CZTViewerReports() = default;
  // A command of the viewer for the session of (peer, index).
  virtual void OnViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                               const std::wstring& data) = 0;
  // A viewer ended: it is to be collected.
  virtual void OnViewerEnded() = 0;
};

class HeadlessViewerWindow : public CoreEventsAdapter {
 public:
  HeadlessViewerWindow(const std::string& peer, uint16_t index, const std::wstring& title, bool playback,
                       CZTViewerReports* reports, LogWriter* log);

  void sessionConnected() override;
  void sessionFinished(const StringStorage* message) override;
  void sessionFailed(const Exception* exception) override;
  void frameBufferResized(const FrameBuffer* frameBuffer) override;
  void frameBufferUpdated(const FrameBuffer* frameBuffer, const Rect* rect) override;

  // As a window's destruction: the viewer is finished and may be collected.
  void destroy();
  bool isDestroyed() const { return m_destroyed.load(); }
  bool isConnected() const { return m_connected.load(); }
  const std::string& getPeerId() const { return m_peer; }
  uint16_t getStreamIndex() const { return m_index; }
  const std::wstring& getTitle() const { return m_title; }
  bool isPlayback() const { return m_playback; }
  // How the session ended (empty while it runs).
  std::wstring getEndText() const;
  // The remote picture as 0x00RRGGBB pixels, rows top down; empty before the first picture.
  std::vector<uint32_t> getScreen(int* width, int* height) const;

 private:
  void end(const std::wstring& text);

  std::string m_peer;
  uint16_t m_index;
  std::wstring m_title;
  bool m_playback;
  CZTViewerReports* m_reports;
  LogWriter* m_log;
  std::atomic<bool> m_destroyed{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_shown{false};
  mutable std::mutex m_lock;
  FrameBuffer m_picture;  // under m_lock
  std::wstring m_endText;  // under m_lock
};
