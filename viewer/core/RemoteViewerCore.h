// The RFB engine of one remote-view session. It runs the client side of RFB 3.8 on a thread of
// its own over the session's remote-view stream (or plays back an FBS recording), keeps the
// remote desktop in a frame buffer, and reports to its window through CoreEventsAdapter.
//
// Against the usual protocol it writes "RFB 003.008\n" without reading the server's version, has
// no security step (ClientInit follows at once) and discards colour map entries: the customer's
// side of the stream has done the version and security exchange. After ServerInit that side
// announces the messages it knows, so the extensions offer only what the customer supports.
//
// Threads: control, option and input operations come from the window's thread; all reading,
// decoding, update requests and recording run on the protocol thread; the update notifier's
// thread calls frameBufferUpdated/frameBufferResized with the frame-buffer lock held. Every
// client message is written whole under the output gate's lock. Lock order where two are held:
// frame buffer, then the cursor painter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/CZTPlayRfbInputGateCallback.h"
#include "viewer/core/CZTRecordRfbInputGate.h"
#include "viewer/core/CZTRecordRfbInputGateCallback.h"
#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/DecoderStore.h"
#include "viewer/core/ExtensionContainer.h"
#include "viewer/core/FbUpdateNotifier.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/Region.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RfbOutputGate.h"
#include "viewer/core/SocketIPv4.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/Thread.h"

class RemoteViewerCore : public Thread {
 public:
  // Longest desktop name and clipboard text taken from a server. A longer name fails the session;
  // a longer clipboard text is read past and dropped, with a log line.
  static constexpr uint32_t kMaxDesktopNameBytes = 64 * 1024;
  static constexpr uint32_t kMaxCutTextBytes = 16 * 1024 * 1024;
  // Most entries of one capability list the server may announce after ServerInit.
  static constexpr uint32_t kMaxCapabilities = 1024;
  // The playback loop's step.
  static constexpr DWORD kPlaybackStepMs = 50;

  explicit RemoteViewerCore(LogWriter* logWriter);
  // Stops, waits for both threads, then frees everything.
  ~RemoteViewerCore() override;

  // Control, from the window's thread.
  void bindHost(const StringStorage* host, uint16_t port);
  // Throws Exception "Remote viewer core is already started" on a second start.
  void start(CoreEventsAdapter* adapter, bool shared);
  // A live session over the given socket (empty path), or the playback of the recording at path.
  void startOverChannel(const StringStorage* path, CoreEventsAdapter* adapter, SocketIPv4* socket, bool shared,
                        CZTRecordRfbInputGateCallback* recordCallback, CZTPlayRfbInputGateCallback* playCallback);
  // Asks both threads to end; does not wait. A session over a given socket is ended by its
  // channel's owner.
  void stop();

  // Input events; nothing happens before the working phase.
  void sendKeyEvent(bool down, uint32_t keySym);
  void sendPointerEvent(uint8_t buttonMask, uint16_t x, uint16_t y);
  void sendCutTextEvent(const StringStorage* text);

  // Session options, at any time.
  void setPixelFormat(const PixelFormat* format);
  // The next update request asks for the whole screen.
  void refreshFrameBuffer();
  void setFreezeUpdates(bool freeze);
  void allowCopyRect(bool allow);
  void setPreferredEncoding(int32_t code);
  void setCompressionLevel(int level);
  void setJpegQuality(int level);
  void enableCursorShapeUpdates(bool enable);
  // Whether the update notifier leaves the server's cursor shapes out of the picture.
  void setIgnoreShapeUpdates(bool ignore);
  void sendEncodings();
  StringStorage getProtocolString() const;
  StringStorage getRemoteDesktopName();

  // Recording control (live sessions).
  // Where a recording's block times come from (tests); GetTickCount by default. Set before the start.
  void setRecordingTickSource(std::function<DWORD()> ticks) { m_recordingTicks = std::move(ticks); }
  void startRecording(const StringStorage* path);
  void pauseRecording();
  void resumeRecording();
  void stopRecording();
  // The protocol thread's waits for the recording opened last (none before the connection).
  CZTRecordRfbInputGate::Waits recordingWaits() const;

  // Playback control (playback sessions).
  void startPlayback();
  void pausePlayback();
  void resumePlayback();
  void stopPlayback();
  void seekPlayback(int32_t ms);

  // Message extensions are added here before start.
  ExtensionContainer* getExtensions() { return &m_extensions; }

 protected:
  void execute() override;
  void onTerminate() override;

 private:
  void runLive();
  void endStream();
  void runPlayback();
  void connectGates(bool playback);
  void handshake();
  void initialize();
  // The customer's server announces after ServerInit which messages and encodings it knows:
  // u16 server-message count, u16 client-message count, u16 encoding count, u16 padding, then the
  // capabilities of each list in that order (u32 code, 4-byte vendor, 8-byte signature). Those of
  // the extensions' messages are enabled; encodings are read past. Live sessions only: recordings
  // keep ServerInit alone in their first block.
  void readCapabilities();
  void enterWorkingPhase();
  uint32_t readMessageType();
  void dispatchLiveMessage(uint32_t type);
  void receiveFbUpdate();
  // False at a last-rectangle marker.
  bool receiveRectangle(bool batch, Region* changed);
  void receivePseudoEncoding(int32_t type, const Rect& rect, bool batch);
  void receiveCutText();
  void skipColourMapEntries();
  // Frame-buffer lock held.
  void setFrameBufferProperties(const Dimension& dimension, const PixelFormat& format);
  void sendFbUpdateRequest(bool incremental);
  // True when a SetPixelFormat was sent.
  bool updatePixelFormat();
  bool isWorking();
  void replaceLevelPseudoEncoding(int level, bool compression);

  LogWriter* m_logWriter;
  TcpConnection m_tcpConnection;

  CZTRecordRfbInputGateCallback* m_recordCallback = nullptr;
  std::function<DWORD()> m_recordingTicks;
  CZTPlayRfbInputGateCallback* m_playCallback = nullptr;
  StringStorage m_playbackPath;

  LocalMutex m_playbackLock;
  int32_t m_positionRequest = -1;
  std::atomic<bool> m_isPaused{false};
  std::atomic<bool> m_resumeRequest{false};

  RfbInputGate* m_input = nullptr;
  // A recording starts or resumes at the next message from the server: the whole screen is asked
  // for at once, so that an idle screen does not keep it waiting.
  void requestWholeScreenNow();
  std::atomic<RfbOutputGate*> m_output{nullptr};
  std::atomic<CZTRecordRfbInputGate*> m_recordGate{nullptr};
  CZTPlayRfbInputGate* m_playGate = nullptr;

  CoreEventsAdapter* m_adapter = nullptr;
  DecoderStore m_decoderStore;

  LocalMutex m_fbLock;
  FrameBuffer m_frameBuffer;
  FrameBuffer m_secondaryFrameBuffer;
  std::unique_ptr<FbUpdateNotifier> m_fbUpdateNotifier;
  ExtensionContainer m_extensions;

  LocalMutex m_workingLock;
  bool m_isWorking = false;

  LocalMutex m_pixelFormatLock;
  PixelFormat m_pendingPixelFormat;
  bool m_isNewPixelFormat = false;

  LocalMutex m_refreshLock;
  bool m_isRefreshing = false;
  LocalMutex m_freezeLock;
  bool m_isFreeze = false;
  LocalMutex m_requestLock;
  bool m_isRequestAllowed = true;

  std::atomic<bool> m_isFormatChanged{true};
  std::atomic<bool> m_isEightBit{true};

  // A recording asked for before the connection made its gates starts with the session.
  LocalMutex m_recordingLock;
  StringStorage m_pendingRecordingPath;
  bool m_hasPendingRecording = false;

  LocalMutex m_startLock;
  bool m_wasStarted = false;
  bool m_notifierStarted = false;
  bool m_isShared = false;

  int m_major = 3;
  int m_minor = 8;
  LocalMutex m_nameLock;
  StringStorage m_remoteDesktopName;
};
