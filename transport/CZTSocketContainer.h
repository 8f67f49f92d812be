// The agent's tunnel: the tunnel thread that owns the tunnel library "natlink.dll", the login
// and its events, and the four tunnel sockets through which all peer traffic travels.
//
// Threads:
// - The tunnel thread (created by the constructor) loads the library and carries out login,
//   logout, socket creation and status queries, one at a time, as the thread messages 1125 to
//   1129 posted to it.
// - The tunnel library's receive thread calls CZTSocketContainerCallback for every packet that
//   arrives, and posts the tunnel events to the window given to Login.
// - Login, CreateSockets, Uninit and GetTunnelStatus are called on the owner's thread (they wait
//   for the tunnel thread's answer); the Send operations may be called from any thread.
//
// Stream packets travel with their 2-byte socket index (little-endian) in front, so that one
// tunnel stream socket carries every stream to every peer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/thread_checker.h"
#include "transport/IZantheSocket.h"
#include "windows.h"

// Messages posted to the window given to Login.
constexpr UINT kMsgTunnelLoggedIn = 2072;   // wParam 1; wParam 0: the service refused the login
constexpr UINT kMsgTunnelKickedOut = 2073;  // the same account logged in elsewhere
constexpr UINT kMsgTunnelOffline = 2080;    // the tunnel was lost; the library logs in again by itself

// The thread messages of the tunnel thread.
constexpr UINT kMsgTunnelLogin = 1125;
constexpr UINT kMsgTunnelLogout = 1126;
constexpr UINT kMsgTunnelCreateSockets = 1127;
constexpr UINT kMsgTunnelQueryStatus = 1128;
constexpr UINT kMsgTunnelQuit = 1129;

// GetTunnelStatus values the callers act on.
constexpr int kTunnelStatusLoggedIn = 2;
constexpr int kTunnelStatusKickedOut = 6;

// The largest packets the tunnel carries: a stream packet's data behind its index, a datagram.
constexpr unsigned int kMaxTunnelDatagramBytes = 8192;
constexpr unsigned int kMaxTunnelStreamDataBytes = kMaxTunnelDatagramBytes - 2;

// Called on the tunnel library's receive thread, one packet at a time, with the data of the
// packet only (a stream packet without its index). Peer and proxy ids are the 9-character
// account ids.
class CZTSocketContainerCallback {
 public:
  virtual ~CZTSocketContainerCallback() = default;
  virtual void OnTcpData(const std::string& peer, uint16_t index, const unsigned char* data, int length) = 0;
  virtual void OnUdpData(const std::string& peer, const unsigned char* data, int length) = 0;
  virtual void OnTcpDataByProxy(const std::string& proxy, uint16_t index, const std::string& peer,
                                const unsigned char* data, int length) = 0;
  virtual void OnUdpDataByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                                int length) = 0;
  // The tunnel logged in again after it was offline: the path to every peer may be back, and a
  // stream waiting out its back-off should send again at once (CZTJingleSocket::OnPathBack).
  virtual void OnTunnelBack() {}
  // The tunnel service refused a stream packet's route: the peer (reached through proxy, empty
  // when direct) is not logged in, so every stream to it can end now.
  virtual void OnStreamRouteRefused(const std::string& /*peer*/, const std::string& /*proxy*/) {}
};

class CZTSocketContainer {
 public:
  // Starts the tunnel thread, which loads the library; without it every request fails.
  explicit CZTSocketContainer(CZTSocketContainerCallback* callback);
  // Logs out, releases the sockets and the library, and ends the tunnel thread.
  ~CZTSocketContainer();
  CZTSocketContainer(const CZTSocketContainer&) = delete;
  CZTSocketContainer& operator=(const CZTSocketContainer&) = delete;

  // Starts the asynchronous login of `account`; the result and the later events are posted to
  // `window` (2072, 2073, 2080). False when the request cannot be made.
  bool Login(const std::string& account, HWND window);
  // Creates the four tunnel sockets; needs a successful login. True when they exist.
  bool CreateSockets();
  // Releases the tunnel sockets and logs the tunnel out. Sockets that existed are created again
  // at the next successful login.
  void Uninit();
  // The tunnel library's status: 2 logged in, 6 kicked out (0 idle, 1 logging in, 3 offline).
  int GetTunnelStatus();

  // One stream packet (index, then data) or one datagram. Return the data length handed to the
  // tunnel; 0 when nothing was sent (no socket, tunnel not logged in, bad id, too long).
  int SendTcp(const std::string& peer, uint16_t index, const unsigned char* data, int length);
  int SendTcpByProxy(const std::string& proxy, uint16_t index, const std::string& peer, const unsigned char* data,
                     int length);
  int SendUdp(const std::string& peer, const unsigned char* data, int length);
  int SendUdpByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data, int length);

 private:
  struct Library;
  struct Request;
  struct Slot;

  static DWORD WINAPI TunnelThread(LPVOID self);
  void RunTunnelThread();
  void HandleRequest(UINT message, Request& request);
  bool CreateSocketsOnTunnelThread();
  void ReleaseSocketsOnTunnelThread();
  // Posts a request to the tunnel thread and waits up to waitMs for its result (fallback
  // when it does not come in time or cannot be posted).
  int Ask(UINT message, const std::string& account, DWORD waitMs, int fallback);
  int SendStream(IZantheSocket::Kind kind, const std::string& proxy, uint16_t index, const std::string& peer,
                 const unsigned char* data, int length);
  int SendDatagram(IZantheSocket::Kind kind, const std::string& proxy, const std::string& peer,
                   const unsigned char* data, int length);
  void Notify(UINT message, WPARAM wParam);

  static void OnTunnelEvent(void* self, int event);
  static void OnRouteRefused(void* self, int kind, const char* peer, const char* proxy);
  static void OnTunnelPacket(void* slot, int socket, const char* sender, const char* proxy,
                             const unsigned char* data, unsigned int length);
  void DeliverPacket(IZantheSocket::Kind kind, const char* sender, const char* proxy, const unsigned char* data,
                     unsigned int length);
  void LogDropped(const std::wstring& what);

  CZTSocketContainerCallback* m_callback;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_ready = nullptr;
  std::unique_ptr<Library> m_library;  // used on the tunnel thread, and for sends
  std::atomic<bool> m_libraryLoaded{false};  // set by the tunnel thread before m_ready
  std::unique_ptr<Slot[]> m_slots;     // one per socket kind, stable for the receive callbacks

  CRITICAL_SECTION m_lock;  // guards the fields below and the sockets in m_slots
  HWND m_window = nullptr;
  ThreadChecker m_threadChecker;  // the owner's thread: Login, CreateSockets, Uninit, GetTunnelStatus
  bool m_socketsWanted = false;  // CreateSockets succeeded once: recreate after Uninit
  int m_lastStatus = 0;
  LONG m_droppedLogs = 0;
};
