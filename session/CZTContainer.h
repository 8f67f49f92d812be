// The hub core, one per agentdesk process on the main thread: the hidden message window that is
// its clock and mailbox, the tunnel-login state with its kick-out counting, the exit sequence,
// and the streams and units of every remote party.
//
// Streams: every packet from the tunnel carries a socket index. A chat stream uses 1 to 255; a
// remote-view stream (sequence x 256) + the chat index of the same party. Streams and units are
// filed under (peer id, index); a unit under its chat index. A released key stays blocked for
// kTimeWaitMs (m_recentlyClosed): packets for it are answered with the 32-byte reset packet.
//
// Threads: OnStreamPacket runs on the tunnel's receive thread and takes m_unitsLock for the
// routing. It never holds the lock while it waits for the main thread: units are created and
// streams attached on the main thread through the sent messages 2225 and 2226, whose handlers
// take the lock themselves. CloseFromOuter, OnDataReady and OnWebResultReady only post. Every
// other operation runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "session/CZTContainerCallback.h"
#include "session/CZTUnitCallback.h"
#include "session/CZTWindow.h"
#include "session/ZTSessionClock.h"
#include "transport/CZTJingleSocket.h"
#include "transport/CZTSocketContainer.h"
#include "transport/CZTUdpContainer.h"
#include "webapi/CZTInteractToWebInterface.h"

class CZTInteractToWeb;
class CZTInteractToWebByConnection;
class CZTJingleSocketByVnc;
class CZTSessionMessageBoxCallback;
class CZTSessionWindows;
class CZTTransferFactory;
class CZTUnit;

// The installation's vendor id, read once by Init from the registry ("zanthe": the maker's own).
const std::wstring& InstallationVendorId();

// Messages of the hidden window.
constexpr UINT kMsgWebResultReady = 2130;
constexpr UINT kMsgPeerDataReady = 2131;
constexpr UINT kMsgCreateUnit = 2225;
constexpr UINT kMsgAttachRemoteView = 2226;
constexpr UINT kMsgCheckExit = 2228;
constexpr UINT kMsgUnitReleased = 2229;
constexpr UINT kMsgCloseByOuter = 2230;
// The chat lines that wait are written (posted by the chat record when the first one waits).
constexpr UINT kMsgStoreChatRecords = 2134;

// Timers of the hidden window.
constexpr UINT_PTR kCheckTimerId = 257;
constexpr UINT_PTR kTunnelLoginTimerId = 258;
constexpr UINT_PTR kExitTimerId = 265;
constexpr UINT kCheckTimerMs = 2000;
constexpr UINT kTunnelLoginTimerMs = 22000;
constexpr UINT kExitTimerMs = 5000;

class CZTContainer : public CZTContainerInterface,
                     public CZTWindowCallback,
                     public CZTSocketContainerCallback,
                     public CZTUdpContainerCallback,
                     public CZTInteractToWebCallback,
                     public CZTUnitCallback,
                     public CZTJingleSocketCallback {
 public:
  using Key = std::pair<std::string, uint16_t>;

  static constexpr DWORD kTimeWaitMs = 120000;
  // Streams one peer may hold at once, and keys kept in time-wait: beyond them a flood of new
  // stream indexes from one peer is refused without allocating anything.
  static constexpr size_t kMaxStreamsPerPeer = 32;
  static constexpr size_t kMaxTimeWaitEntries = 65536;
  // How long the routing thread waits for the main thread to create a unit.
  static constexpr UINT kCreateUnitWaitMs = 10000;

  // clock: null for the system clock.
  explicit CZTContainer(ZTSessionClock* clock = nullptr);
  ~CZTContainer() override;
  CZTContainer(const CZTContainer&) = delete;
  CZTContainer& operator=(const CZTContainer&) = delete;

  void SetViewerHost(CZTContainerCallback* host) { m_viewerHost = host; }
  void SetSessionWindows(CZTSessionWindows* windows) { m_sessionWindows = windows; }
  void SetTransferFactory(CZTTransferFactory* factory) { m_transferFactory = factory; }
  CZTSessionWindows* GetSessionWindows() const { return m_sessionWindows; }
  CZTTransferFactory* GetTransferFactory() const { return m_transferFactory; }

  bool Init(HINSTANCE instance, const wchar_t* name);
  int Run() { return m_window.RunMessageLoop(); }

  // CZTContainerInterface.
  void CloseFromOuter() override;
  void ReopenRemoteView(const std::string& peer, uint16_t index) override;
  void SendViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                         const std::wstring& argument) override;

  virtual void Shutdown();
  virtual void RequestExit(bool relogin);
  virtual bool StartTunnelLoginTimer();
  virtual bool BeginTunnelLogin();
  virtual void TunnelLogout();
  virtual bool OnTunnelLoginResult(bool ok);
  virtual void OnTunnelOffline();
  virtual void OnKickedOut();
  virtual void StopTunnelLoginTimer(bool unused = false);
  virtual CZTUnit* CreateUnit(bool outgoing, CZTUnit** out) = 0;
  virtual void OnUnitReleased() = 0;
  virtual void CheckExit(bool relogin);
  virtual void OnStreamFirstPacket() = 0;
  virtual void StopWebClients() = 0;

  // CZTWindowCallback.
  bool PreTranslateMessage(MSG* msg) override;
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Stream routing and creation.
  void OnStreamPacket(const std::string& peer, uint16_t index, const std::string& proxy, const unsigned char* data,
                      int length);
  void SendReset(const std::string& peer, const std::string& proxy, uint16_t index, const unsigned char* causeData,
                 int causeLength);
  CZTJingleSocketByVnc* CreateChatSocket(const std::string& peer, const std::string& proxy = std::string());
  CZTJingleSocketByVnc* CreateVncSocket(CZTJingleSocket* chatSocket);
  CZTUnit* FindUnit(const std::string& peer, uint16_t index);

  // CZTSocketContainerCallback (the tunnel's receive thread).
  void OnTcpData(const std::string& peer, uint16_t index, const unsigned char* data, int length) override;
  void OnUdpData(const std::string& peer, const unsigned char* data, int length) override;
  void OnTcpDataByProxy(const std::string& proxy, uint16_t index, const std::string& peer, const unsigned char* data,
                        int length) override;
  void OnUdpDataByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                        int length) override;
  void OnTunnelBack() override;
  void OnStreamRouteRefused(const std::string& peer, const std::string& proxy) override;

  // CZTJingleSocketCallback (the streams' threads).
  int SendRawPacket(const std::string& peer, uint16_t index, const std::string& proxy, const unsigned char* data,
                    int length) override;

  // CZTUdpContainerCallback, the first two.
  void OnDataReady() override;
  int SendDatagram(const std::string& peer, const std::string& proxy, const std::wstring& text) override;

  // CZTInteractToWebCallback (a web worker thread).
  void OnWebResultReady() override;

  // CZTUnitBaseCallback.
  void OnFirstPacket(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnChatSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnVncSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnChatSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnVncSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  bool CloseVncViewer(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) override;

  CZTClient& GetSelf() { return m_self; }
  // The vendor's web API client that sessions build their requests on; null before the start.
  CZTInteractToWebInterface* GetWebClient() const;
  // Requests that a unit makes as it goes and that must outlive it (null: none can be made).
  virtual CZTInteractToWebByConnection* GetLastingRequests() { return nullptr; }
  // Null while the session keeps no records (the file could not be opened).
  CZTChatRecord* GetChatRecord() { return m_chatRecord.IsOpen() ? &m_chatRecord : nullptr; }
  ZTSessionClock& GetClock() { return *m_clock; }
  HWND GetWindowHandle() const { return m_window.GetHWND(); }
  bool IsExiting() const { return m_exiting; }
  int GetTunnelState() const { return m_tunnelState; }
  size_t UnitCount();
  size_t StreamCount();

  // The 32-byte reset packet, and whether a packet is one.
  static std::string MakeResetPacket();
  static bool IsResetPacket(const unsigned char* data, int length);

 protected:
  // Opens the chat-record store at the end of Init; false ends the start.
  virtual bool OpenChatRecord();

  CZTContainerCallback* m_viewerHost = nullptr;
  CZTSocketContainer* m_socketContainer = nullptr;
  CZTUdpContainer* m_udpContainer = nullptr;
  CZTInteractToWeb* m_webA = nullptr;
  CZTInteractToWeb* m_webB = nullptr;
  CZTChatRecord m_chatRecord;
  CZTWindow m_window;
  CZTClient m_self;
  CRITICAL_SECTION m_unitsLock;
  std::map<Key, CZTUnit*> m_units;
  std::map<Key, CZTJingleSocketByVnc*> m_sockets;
  std::map<Key, DWORD> m_recentlyClosed;
  UINT_PTR m_checkTimer = 0;
  UINT_PTR m_loginTimer = 0;
  UINT_PTR m_exitTimer = 0;
  bool m_exiting = false;
  bool m_webLoggedOut = false;
  int m_tunnelState = 0;
  uint16_t m_remoteViewSeq = 0;
  int m_tunnelLoginCount = 0;
  int m_kickCount = 0;

 private:
  struct AttachRequest;
  class Lock;

  void OnCheckTimer();
  void OnKickOutReport();
  // Main thread, from 2225 and 2226.
  void AttachChatStream(AttachRequest& request);
  void AttachRemoteViewStream(AttachRequest& request);
  // The routing thread's half of attaching a new stream; false when it was refused.
  bool AttachIncomingSocket(const std::string& peer, uint16_t index, CZTJingleSocketByVnc* stream);
  // Under the lock: the stream leaves m_sockets, its key enters time-wait and the peer gets a
  // reset. The stream is deleted on the main thread.
  void RefuseStream(const Key& key, CZTJingleSocketByVnc* stream);
  void ReleaseStream(CZTUnitBase* unit, CZTJingleSocket* stream);
  void DeleteRefusedStreams();
  void PruneTimeWait(DWORD now);
  bool InTimeWait(const Key& key, DWORD now);
  size_t StreamsOfPeer(const std::string& peer) const;
  // A stream packet refused by the routing: counted, and only the first ones and every
  // thousandth logged, so that a peer's garbage cannot flood the log. Under m_unitsLock.
  void LogRefusedPacket(const std::wstring& what);
  // Writes the chat lines that wait, or waits for the chat frames queued behind this message.
  void StoreChatRecords();
  static constexpr int kMaxStoreDeferrals = 100;
  int m_storeDeferrals = 0;

  ZTSessionClock* m_clock;
  CZTSessionWindows* m_sessionWindows = nullptr;
  CZTTransferFactory* m_transferFactory = nullptr;
  std::map<uint64_t, AttachRequest*> m_pendingAttach;  // under m_unitsLock
  uint64_t m_nextAttachId = 1;
  std::vector<CZTJingleSocketByVnc*> m_refusedStreams;  // under m_unitsLock
  bool m_routingStopped = false;                          // under m_unitsLock
  uint64_t m_refusedPackets = 0;                          // under m_unitsLock
};
