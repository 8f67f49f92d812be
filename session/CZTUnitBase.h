// The lowest layer of a unit, the agent's side of one connection to one remote party: its hidden
// message window, its chat stream and (during remote viewing) its remote-view stream, the party's
// profile, the stream events turned into its own operations, the frames of the chat stream, its
// log, and the staged shutdown that ends in its deletion by the hub.
//
// Frames of the chat stream: a 32-bit little-endian byte count, then the UTF-16LE text of one
// message, optionally followed (after a last item "data:") by raw bytes counted in the frame. A
// count above kMaxFrameBytes cannot be a message of this protocol: the stream is closed.
//
// Threads: main thread only; the streams reach the unit through message 2129 to its window.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "session/CZTClient.h"
#include "session/CZTUnitCallback.h"
#include "session/CZTWindow.h"
#include "session/ZTSessionClock.h"

class CZTContainer;
class CZTJingleSocket;
class CZTJingleSocketByVnc;

constexpr UINT kMsgUnitSocketEvent = 2129;

class CZTUnitBase : public CZTWindowCallback {
 public:
  using Items = std::map<std::wstring, std::wstring>;

  // The largest frame a chat stream may announce: a picture or file chunk with its items.
  static constexpr uint32_t kMaxFrameBytes = 16u * 1024 * 1024;
  // Frames handled for one frame-ready event before the unit yields to other messages.
  static constexpr int kFramesPerEvent = 3;
  // Unread chat bytes beyond which the peer is said to flood.
  static constexpr int kFloodBacklogBytes = 1024 * 1024;

  // hub may be null (tests of a lone unit); owner may be null (the unit then deletes itself).
  CZTUnitBase(CZTContainer* hub, CZTUnitBaseCallback* owner);
  ~CZTUnitBase() override;
  CZTUnitBase(const CZTUnitBase&) = delete;
  CZTUnitBase& operator=(const CZTUnitBase&) = delete;

  bool PreTranslateMessage(MSG*) override { return false; }
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  virtual bool GetRemoteSessionId(std::wstring& text);
  // One protocol message on the chat stream.
  virtual void SendText(const std::wstring& text);
  // One step of the staged shutdown; the events it causes call it again.
  virtual void TryDelete(bool closeExtension);
  virtual void OnVncSocketOpened() = 0;
  virtual void OnVncSocketClosed() = 0;
  virtual void OnViewerCommand(const std::wstring& command, const std::wstring& data) = 0;
  virtual void OnFinalMessage();
  // data: the raw bytes after a last item "data:", or null.
  virtual void OnProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                 const std::string* data) = 0;
  virtual void Log(const std::wstring& text);
  virtual void OnUnitTimer() {}

  void ForgetSocket(uint16_t index);
  void CloseVncSocket(const std::wstring& reason);
  // Reads and handles one message of the chat stream; false when no whole frame was there.
  bool ReceiveFrame();

  CZTJingleSocket* GetChatSocket() const { return m_chatSocket; }
  CZTJingleSocketByVnc* GetVncSocket() const { return m_vncSocket; }
  CZTJingleSocket* const* GetChatSocketField() const { return &m_chatSocket; }
  HWND GetWindowHandle() const { return m_windowHandle; }
  uint16_t GetChatIndex() const { return m_chatIndex; }
  const std::string& GetPeerId() const { return m_peerId; }
  CZTClient& GetPeer() { return m_peer; }
  bool IsDeleteRequested() const { return m_deleteRequested; }
  // A stream of the unit delivered its first packet.
  bool GetFirstPacketSeen() const { return m_firstPacketSeen; }

 protected:
  // Adopts a stream: it posts its events to this unit's window.
  void AdoptChatSocket(CZTJingleSocket* stream);
  void AdoptVncSocket(CZTJingleSocketByVnc* stream);
  // Sends bytes that are already one whole frame body, logging the text part.
  bool SendFrameBytes(const std::wstring& text, const std::string* data);
  ZTSessionClock& Clock() { return *m_clock; }

  CZTUnitBaseCallback* m_ownerCallback;
  CZTContainer* m_hub;
  CZTJingleSocket* m_chatSocket = nullptr;
  std::string m_frameBody;  // the last frame read (ReceiveFrame's)
  CZTJingleSocketByVnc* m_vncSocket = nullptr;
  std::unique_ptr<CZTWindow> m_window;
  HWND m_windowHandle = nullptr;
  DWORD m_lastVncCloseTick = 0;
  CZTClient* m_ownProfile = nullptr;
  CZTClient m_peer;
  UINT_PTR m_timerId = 0;
  std::string m_proxyId;
  uint16_t m_chatIndex = 0;
  uint16_t m_vncIndex = 0;
  bool m_deleteRequested = false;
  bool m_firstPacketSeen = false;
  std::wstring m_logName;
  std::string m_peerId;

 private:
  void OnSocketEvent(CZTJingleSocket* stream, WPARAM event);
  void OnFrameReady(CZTJingleSocket* stream);
  // Logs once for each time the peer's unread chat bytes pass kFloodBacklogBytes: the peer sends
  // faster than its share of the main thread handles, and is held to that share.
  void NoteBacklog(int unreadBytes);
  ZTSessionClock* m_clock;
  bool m_flooding = false;
  // A unit without a hub keeps its own agent profile.
  std::unique_ptr<CZTClient> m_ownProfileStore;
};
