// The window side of a hosted viewer as the viewer host sees it, and the factory that makes it.
// The session layer knows viewer windows only through these interfaces: the program hands the
// viewer host a factory of real frame windows; without one every viewer runs headless
// (HeadlessViewerWindow).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "windows.h"

class Exception;
class RemoteViewerCore;
class SocketIPv4;

// What a hosted viewer tells its host. Any thread: the host hands everything to the main thread.
class CZTViewerReports {
 public:
  virtual ~CZTViewerReports() = default;
  // A command of the viewer for the session of (peer, index).
  virtual void OnViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                               const std::wstring& data) = 0;
  // The viewer asks the session of (peer, index) for a new remote-view stream.
  virtual void OnReopenRemoteView(const std::string& peer, uint16_t index) = 0;
  // The viewer asks for the recording at path to be played in a viewer of its own.
  virtual void OnPlaybackRequested(const std::wstring& path) = 0;
  // A viewer ended: it is to be collected.
  virtual void OnViewerEnded() = 0;
};

// A viewer's own connection, on a host rather than a session's stream.
struct ZTViewerConnection {
  std::wstring host;  // as typed: "name", "name:display" or "name::port"
  std::wstring password;
};

// What a viewer is opened for.
struct ZTViewerWindowSettings {
  std::string peer;    // the stream's peer id; empty for a playback
  uint16_t index = 0;  // the stream's index; 0 for a playback
  std::wstring title;  // the window's title; the recording's path for a playback
  bool playback = false;
  bool runsAsService = false;
  bool isMobile = false;
};

class CZTHostedViewerWindow {
 public:
  explicit CZTHostedViewerWindow(ZTViewerWindowSettings settings) : m_settings(std::move(settings)) {}
  virtual ~CZTHostedViewerWindow() = default;
  CZTHostedViewerWindow(const CZTHostedViewerWindow&) = delete;
  CZTHostedViewerWindow& operator=(const CZTHostedViewerWindow&) = delete;

  // Main thread. Starts the engine with this window as its events: over the socket for a live
  // session, on the recording at path for a playback. Throws what the engine's start throws.
  virtual void start(RemoteViewerCore* engine, SocketIPv4* socket, const std::wstring& path) = 0;
  // Main thread. Starts the engine on a host of its own, with this window as its events. The
  // viewer's socket has no connect here, so such a session ends with its connection error.
  virtual void startStandalone(RemoteViewerCore* engine, const ZTViewerConnection& connection) = 0;
  // Main thread. The engine would not start: the window ends as after a failed session.
  virtual void startFailed(const Exception& error) = 0;
  // Main thread. The session's view ended: the window closes, unless a window of its own (a
  // running file transfer) asks the agent first and the agent keeps it; false then.
  virtual bool close() = 0;
  // The exit: the window is to go without asking.
  virtual void destroy() = 0;
  // Any thread: the window is gone; the viewer may be collected.
  virtual bool isDestroyed() const = 0;
  // The host goes while the engine still runs: nothing more is reported.
  virtual void detachReports() = 0;
  // The top-level window, or null when the viewer has none.
  virtual HWND getHWnd() const { return nullptr; }

  const std::string& getPeerId() const { return m_settings.peer; }
  uint16_t getStreamIndex() const { return m_settings.index; }
  const std::wstring& getTitle() const { return m_settings.title; }
  bool isPlayback() const { return m_settings.playback; }

 private:
  const ZTViewerWindowSettings m_settings;
};

class CZTViewerWindowFactory {
 public:
  virtual ~CZTViewerWindowFactory() = default;
  // Main thread. A window for a viewer; reports outlives it. Never null: a window that could not
  // be made fails its start.
  virtual std::unique_ptr<CZTHostedViewerWindow> CreateViewerWindow(const ZTViewerWindowSettings& settings,
                                                                     CZTViewerReports* reports) = 0;
};
