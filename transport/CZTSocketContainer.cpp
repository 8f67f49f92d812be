/*
 * Runs a tunnel thread that loads natlink.dll and makes its login, logout, status and socket
 * calls. Other threads reach it through Ask, which posts a Request and may wait for the answer.
 * Sends skip that thread: they call the library directly on the caller's thread, under m_lock,
 * which also guards the slots, the notify window and the last status. Library callbacks turn
 * packets into CZTSocketContainerCallback calls and login events into window messages. The tunnel
 * thread must have its queue and the load result ready before requests are posted, so the
 * constructor waits for it.
 */
#include "transport/CZTSocketContainer.h"

#include <vector>

#include "foundation/CZTLog.h"
#include "platform/base/byte_order.h"
#include "vendor/natlink/natlink_api.h"

namespace {

constexpr DWORD kAnswerWaitMs = 5000;
constexpr DWORD kThreadStartWaitMs = 10000;
// Bad packets from peers are logged, but a flood of them must not flood the log.
constexpr LONG kDroppedLogsInFull = 20;

static_assert(kMaxTunnelDatagramBytes == NATLINK_MAX_PAYLOAD);
// The kinds go to the library as plain numbers in createSocket, so both enumerations must agree.
static_assert(IZantheSocket::kTcp == NATLINK_SOCKET_TCP && IZantheSocket::kUdp == NATLINK_SOCKET_UDP &&
              IZantheSocket::kTcpByProxy == NATLINK_SOCKET_TCP_BY_PROXY &&
              IZantheSocket::kUdpByProxy == NATLINK_SOCKET_UDP_BY_PROXY);

// Slot i gets kKinds[i], while SendDatagram looks a slot up as kind - 1. The order here must
// therefore follow the numeric values 1 to 4, or packets would leave through the wrong socket.
const IZantheSocket::Kind kKinds[] = {IZantheSocket::kTcp, IZantheSocket::kUdp, IZantheSocket::kTcpByProxy,
                                      IZantheSocket::kUdpByProxy};

void TunnelLog(const std::wstring& text) { WriteLog(text, L"tunnel"); }

// Ids come from callers and peers: keep them printable in the log.
std::wstring IdText(const std::string& id) {
  // Each byte outside 0x20 to 0x7e becomes one question mark, so a three-byte UTF-8 character
  // shows as three of them.
  std::wstring out;
  for (unsigned char c : id) out += (c >= 0x20 && c < 0x7f) ? static_cast<wchar_t>(c) : L'?';
  return out;
}

// Account ids are exactly nine letters or digits ("f%08d" for agents, nine digits for customers).
bool IsAccountId(const std::string& id) {
  if (id.size() != NATLINK_ID_LENGTH) return false;
  for (char c : id) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

// One socket of the loaded library.
class CZantheSocket : public IZantheSocket {
 public:
  CZantheSocket(Kind kind, int handle, natlink_send_fn send) : m_kind(kind), m_handle(handle), m_send(send) {}
  Kind GetKind() const override { return m_kind; }
  int Send(const std::string& peer, const std::string& proxy, const unsigned char* data,
           unsigned int length) override {
    // An empty proxy is passed as null, which is how a direct send differs from one through a
    // proxy.
    return m_send(m_handle, peer.c_str(), proxy.empty() ? nullptr : proxy.c_str(), data, length);
  }
  int handle() const { return m_handle; }

 private:
  Kind m_kind;
  int m_handle;
  natlink_send_fn m_send;
};

}  // namespace

struct CZTSocketContainer::Library {
  HMODULE module = nullptr;
  natlink_init_fn init = nullptr;
  natlink_uninit_fn uninit = nullptr;
  natlink_login_fn login = nullptr;
  natlink_logout_fn logout = nullptr;
  natlink_get_status_fn getStatus = nullptr;
  natlink_create_socket_fn createSocket = nullptr;
  natlink_close_socket_fn closeSocket = nullptr;
  natlink_send_fn send = nullptr;
  natlink_set_route_callback_fn setRouteCallback = nullptr;  // optional: older libraries lack it

  bool Load() {
    module = LoadLibraryW(L"natlink.dll");
    if (!module) {
      TunnelLog(L"load natlink.dll failed, error " + std::to_wstring(GetLastError()));
      return false;
    }
    // The chain stops at the first missing export, so only that one is logged. The module is then
    // unloaded and no pointer resolved so far may be used.
    bool ok = Resolve(init, "natlink_init") && Resolve(uninit, "natlink_uninit") && Resolve(login, "natlink_login") &&
              Resolve(logout, "natlink_logout") && Resolve(getStatus, "natlink_get_status") &&
              Resolve(createSocket, "natlink_create_socket") && Resolve(closeSocket, "natlink_close_socket") &&
              Resolve(send, "natlink_send");
    if (!ok) {
      FreeLibrary(module);
      module = nullptr;
      return false;
    }
    setRouteCallback =
        reinterpret_cast<natlink_set_route_callback_fn>(GetProcAddress(module, "natlink_set_route_callback"));
    return true;
  }

  template <typename Fn>
  bool Resolve(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    if (!fn) TunnelLog(L"natlink.dll has no export " + std::wstring(name, name + std::char_traits<char>::length(name)));
    return fn != nullptr;
  }
};

// The answer to one thread message; shared, so that a caller that stopped waiting leaves it
// to the tunnel thread.
struct CZTSocketContainer::Request {
  std::string account;
  int result = 0;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Request() {
    if (done) CloseHandle(done);
  }
};

// Its address is the user pointer of the library's packet callback, so the slot must stay in place
// for as long as its socket is open.
struct CZTSocketContainer::Slot {
  CZTSocketContainer* owner = nullptr;
  IZantheSocket::Kind kind = IZantheSocket::kTcp;
  std::unique_ptr<CZantheSocket> socket;  // under m_lock
};

CZTSocketContainer::CZTSocketContainer(CZTSocketContainerCallback* callback)
    : m_callback(callback), m_library(new Library), m_slots(new Slot[4]) {
  InitializeCriticalSection(&m_lock);
  // The slots and m_ready must be complete before the thread starts, since the thread uses both.
  for (int i = 0; i < 4; ++i) {
    m_slots[i].owner = this;
    m_slots[i].kind = kKinds[i];
  }
  m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_thread = CreateThread(nullptr, 0, &CZTSocketContainer::TunnelThread, this, 0, &m_threadId);
  if (!m_thread) {
    TunnelLog(L"create tunnel thread failed, error " + std::to_wstring(GetLastError()));
    return;
  }
  if (WaitForSingleObject(m_ready, kThreadStartWaitMs) != WAIT_OBJECT_0) TunnelLog(L"tunnel thread did not start");
}

CZTSocketContainer::~CZTSocketContainer() {
  if (m_thread) {
    // The quit message carries no Request, so its lParam is 0. The wait has no limit because the
    // thread works on this object's members until it ends; the handles and the lock can go only
    // afterwards.
    if (PostThreadMessageW(m_threadId, kMsgTunnelQuit, 0, 0)) WaitForSingleObject(m_thread, INFINITE);
    else TunnelLog(L"tunnel thread did not take the quit message");
    CloseHandle(m_thread);
  }
  if (m_ready) CloseHandle(m_ready);
  DeleteCriticalSection(&m_lock);
}

DWORD WINAPI CZTSocketContainer::TunnelThread(LPVOID self) {
  static_cast<CZTSocketContainer*>(self)->RunTunnelThread();
  return 0;
}

void CZTSocketContainer::RunTunnelThread() {
  MSG msg;
  // PostThreadMessageW fails for a thread without a message queue, so the queue has to exist
  // before m_ready lets the constructor return.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes this thread's queue
  m_libraryLoaded = m_library->Load();
  if (m_libraryLoaded) {
    int rc = m_library->init(nullptr, &CZTSocketContainer::OnTunnelEvent, this);
    if (rc == NATLINK_OK && m_library->setRouteCallback) {
      m_library->setRouteCallback(&CZTSocketContainer::OnRouteRefused, this);
    }
    if (rc != NATLINK_OK) {
      TunnelLog(L"natlink init failed: " + std::to_wstring(rc));
      // A library that failed to initialise is treated like one that did not load: m_libraryLoaded
      // goes back to false, Ask returns its fallback and the shutdown below skips uninit.
      FreeLibrary(m_library->module);
      m_library->module = nullptr;
      m_libraryLoaded = false;
    }
  }
  SetEvent(m_ready);

  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The range test relies on kMsgTunnelLogin being the lowest and kMsgTunnelQuit the highest of
    // the request messages; a new one must lie between them to be handled here and drained below.
    if (msg.message < kMsgTunnelLogin || msg.message > kMsgTunnelQuit) continue;
    auto* holder = reinterpret_cast<std::shared_ptr<Request>*>(msg.lParam);
    if (holder) {
      HandleRequest(msg.message, **holder);
      // Set after HandleRequest has stored the result, so a woken caller reads a finished value.
      // Deleting the holder drops just this thread's reference.
      SetEvent((*holder)->done);
      delete holder;
    }
    if (msg.message == kMsgTunnelQuit) break;
  }

  if (m_libraryLoaded) {
    // Sockets are closed while the library is still initialised, and the module is unloaded last,
    // because its code must stay mapped until uninit has returned.
    ReleaseSocketsOnTunnelThread();
    m_library->uninit();  // after this no callback of the library runs
    FreeLibrary(m_library->module);
    m_library->module = nullptr;
  }
  // A callback of the library may have asked for something after the quit (a login that came
  // back during the shutdown wants its sockets again): answer it with nothing, not leak it.
  while (PeekMessageW(&msg, nullptr, kMsgTunnelLogin, kMsgTunnelQuit, PM_REMOVE)) {
    auto* holder = reinterpret_cast<std::shared_ptr<Request>*>(msg.lParam);
    if (!holder) continue;
    SetEvent((*holder)->done);
    delete holder;
  }
}

void CZTSocketContainer::HandleRequest(UINT message, Request& request) {
  if (!m_libraryLoaded) return;
  switch (message) {
    case kMsgTunnelLogin: {
      int rc = m_library->login(request.account.c_str());
      if (rc != NATLINK_OK) TunnelLog(L"tunnel login request failed: " + std::to_wstring(rc));
      // Says only that the library took the request. Whether the login succeeded arrives later
      // through OnTunnelEvent.
      request.result = rc == NATLINK_OK;
      return;
    }
    case kMsgTunnelLogout:
      // Closes the sockets before logging out but leaves m_socketsWanted set, which is what makes
      // the next logged-in event create them again.
      ReleaseSocketsOnTunnelThread();
      m_library->logout();
      TunnelLog(L"tunnel logged out");
      request.result = 1;
      return;
    case kMsgTunnelCreateSockets:
      request.result = CreateSocketsOnTunnelThread();
      return;
    case kMsgTunnelQueryStatus:
      request.result = m_library->getStatus();
      return;
    default:
      return;
  }
}

// Fills only the empty slots, so it can be repeated: if the second of four sockets fails, the
// other three stay, the result is false, and the next call tries just the second. Checking and
// creating in separate steps is sound because slots are filled and emptied on this thread alone.
bool CZTSocketContainer::CreateSocketsOnTunnelThread() {
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    Slot& slot = m_slots[i];
    EnterCriticalSection(&m_lock);
    bool exists = slot.socket != nullptr;
    LeaveCriticalSection(&m_lock);
    if (exists) continue;
    // Called without m_lock. A packet that arrives before the slot is filled can still be
    // delivered, as OnTunnelPacket reads only the slot's owner and kind.
    int handle = m_library->createSocket(slot.kind, &CZTSocketContainer::OnTunnelPacket, &slot);
    if (handle <= 0) {
      TunnelLog(L"create tunnel socket " + std::to_wstring(slot.kind) + L" failed: " + std::to_wstring(handle));
      ok = false;
      continue;
    }
    EnterCriticalSection(&m_lock);
    slot.socket.reset(new CZantheSocket(slot.kind, handle, m_library->send));
    LeaveCriticalSection(&m_lock);
  }
  if (ok) {
    EnterCriticalSection(&m_lock);
    // Set only after a round in which no creation failed; from then on a login restores released
    // sockets by itself.
    m_socketsWanted = true;
    LeaveCriticalSection(&m_lock);
  }
  return ok;
}

void CZTSocketContainer::ReleaseSocketsOnTunnelThread() {
  for (int i = 0; i < 4; ++i) {
    EnterCriticalSection(&m_lock);
    // Moving the socket out under the lock makes later sends find an empty slot, and a send in
    // progress finishes first because it holds the same lock. The handle is thus closed when no
    // send uses it, and the library call runs outside the lock.
    std::unique_ptr<CZantheSocket> socket = std::move(m_slots[i].socket);
    LeaveCriticalSection(&m_lock);
    if (socket) m_library->closeSocket(socket->handle());
  }
}

// Returns the fallback when there is no thread or library, when the post fails or when the wait
// runs out. A time-out does not cancel the request, so CreateSockets can return false and the
// sockets still appear later. Called on the tunnel thread, it must use waitMs 0, since that thread
// cannot answer while it waits.
int CZTSocketContainer::Ask(UINT message, const std::string& account, DWORD waitMs, int fallback) {
  if (!m_thread || !m_libraryLoaded) return fallback;
  auto request = std::make_shared<Request>();
  request->account = account;
  // The message carries a heap-allocated shared_ptr, which the tunnel thread deletes once the post
  // has succeeded; after a failed post it is deleted here.
  auto* holder = new std::shared_ptr<Request>(request);
  if (!PostThreadMessageW(m_threadId, message, 0, reinterpret_cast<LPARAM>(holder))) {
    delete holder;
    TunnelLog(L"post to the tunnel thread failed, message " + std::to_wstring(message));
    return fallback;
  }
  // Without a wait, 1 means posted, not done.
  if (waitMs == 0) return 1;
  if (WaitForSingleObject(request->done, waitMs) != WAIT_OBJECT_0) {
    TunnelLog(L"the tunnel thread did not answer message " + std::to_wstring(message));
    return fallback;
  }
  return request->result;
}

bool CZTSocketContainer::Login(const std::string& account, HWND window) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  if (!IsAccountId(account)) {
    TunnelLog(L"tunnel login refused: \"" + IdText(account) + L"\" is not an account id");
    return false;
  }
  if (!m_libraryLoaded) {
    TunnelLog(L"tunnel login impossible: natlink.dll is not loaded");
    return false;
  }
  EnterCriticalSection(&m_lock);
  // Stored before the request is posted, so that the answering event already finds the window.
  m_window = window;
  LeaveCriticalSection(&m_lock);
  bool posted = Ask(kMsgTunnelLogin, account, 0, 0) != 0;
  if (posted) TunnelLog(L"tunnel login " + IdText(account));
  return posted;
}

bool CZTSocketContainer::CreateSockets() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  return Ask(kMsgTunnelCreateSockets, "", kAnswerWaitMs, 0) != 0;
}

void CZTSocketContainer::Uninit() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  EnterCriticalSection(&m_lock);
  m_window = nullptr;  // events of the old login are no longer wanted
  LeaveCriticalSection(&m_lock);
  Ask(kMsgTunnelLogout, "", kAnswerWaitMs, 0);
}

int CZTSocketContainer::GetTunnelStatus() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  EnterCriticalSection(&m_lock);
  int last = m_lastStatus;
  LeaveCriticalSection(&m_lock);
  // If the thread cannot answer in time, the caller gets the status recorded by the last known
  // event instead.
  return Ask(kMsgTunnelQueryStatus, "", kAnswerWaitMs, last);
}

int CZTSocketContainer::SendTcp(const std::string& peer, uint16_t index, const unsigned char* data, int length) {
  return SendStream(IZantheSocket::kTcp, "", index, peer, data, length);
}

int CZTSocketContainer::SendTcpByProxy(const std::string& proxy, uint16_t index, const std::string& peer,
                                       const unsigned char* data, int length) {
  return SendStream(IZantheSocket::kTcpByProxy, proxy, index, peer, data, length);
}

int CZTSocketContainer::SendUdp(const std::string& peer, const unsigned char* data, int length) {
  return SendDatagram(IZantheSocket::kUdp, "", peer, data, length);
}

int CZTSocketContainer::SendUdpByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                                       int length) {
  return SendDatagram(IZantheSocket::kUdpByProxy, proxy, peer, data, length);
}

// Returns the caller's length without the two index bytes, or 0 on failure. For index 258 and 100
// data bytes the packet has 102 bytes and starts with 02 01, and the result is 100.
int CZTSocketContainer::SendStream(IZantheSocket::Kind kind, const std::string& proxy, uint16_t index,
                                   const std::string& peer, const unsigned char* data, int length) {
  if (length <= 0 || !data || static_cast<unsigned int>(length) > kMaxTunnelStreamDataBytes) {
    LogDropped(L"stream packet of " + std::to_wstring(length) + L" bytes to " + IdText(peer) + L" not sent");
    return 0;
  }
  // Index first, little-endian, then the data, as one tunnel packet.
  std::vector<unsigned char> packet(static_cast<size_t>(length) + 2);
  byte_order::StoreLe16(packet.data(), index);
  std::copy(data, data + length, packet.begin() + 2);
  return SendDatagram(kind, proxy, peer, packet.data(), static_cast<int>(packet.size())) > 0 ? length : 0;
}

int CZTSocketContainer::SendDatagram(IZantheSocket::Kind kind, const std::string& proxy, const std::string& peer,
                                     const unsigned char* data, int length) {
  if (length <= 0 || !data || static_cast<unsigned int>(length) > kMaxTunnelDatagramBytes) {
    LogDropped(L"packet of " + std::to_wstring(length) + L" bytes to " + IdText(peer) + L" not sent");
    return 0;
  }
  int rc;
  EnterCriticalSection(&m_lock);
  IZantheSocket* socket = m_slots[kind - 1].socket.get();
  // The library's send runs under the lock, so the tunnel thread cannot take and close the socket
  // during the call. The price is that sends on different sockets also wait for one another.
  rc = socket ? socket->Send(peer, proxy, data, static_cast<unsigned int>(length)) : 0;
  LeaveCriticalSection(&m_lock);
  // Outside the lock the pointer is only compared with null, as the socket may already be gone. An
  // empty slot gives 0 without a log line.
  if (!socket) return 0;
  if (rc < 0) {
    LogDropped(L"send to " + IdText(peer) + (proxy.empty() ? L"" : L" by " + IdText(proxy)) + L" failed: " +
               std::to_wstring(rc));
    return 0;
  }
  return length;
}

void CZTSocketContainer::Notify(UINT message, WPARAM wParam) {
  EnterCriticalSection(&m_lock);
  HWND window = m_window;
  LeaveCriticalSection(&m_lock);
  // Posted after the lock is released, from a copy of the handle; a null window, as after Uninit,
  // means the event is not posted.
  if (window && !PostMessageW(window, message, wParam, 0))
    TunnelLog(L"post " + std::to_wstring(message) + L" failed, error " + std::to_wstring(GetLastError()));
}

void CZTSocketContainer::OnRouteRefused(void* user, int kind, const char* peer, const char* proxy) {
  auto* self = static_cast<CZTSocketContainer*>(user);
  if (!peer || !self->m_callback) return;
  // Refusals for the datagram kinds end here, because the callback concerns streams only.
  if (kind != NATLINK_SOCKET_TCP && kind != NATLINK_SOCKET_TCP_BY_PROXY) return;
  self->m_callback->OnStreamRouteRefused(peer, proxy ? proxy : "");
}

void CZTSocketContainer::OnTunnelEvent(void* user, int event) {
  auto* self = static_cast<CZTSocketContainer*>(user);
  int status = 0;
  switch (event) {
    case NATLINK_EVENT_LOGGED_IN: {
      TunnelLog(L"tunnel logged in");
      status = kTunnelStatusLoggedIn;
      EnterCriticalSection(&self->m_lock);
      // Testing the first slot is enough to notice a release, which empties all four together.
      bool recreate = self->m_socketsWanted && !self->m_slots[0].socket;
      // Must be read before the end of this function overwrites m_lastStatus. Offline followed by
      // logged in counts as back; kicked out followed by logged in does not.
      const bool back = self->m_lastStatus == NATLINK_STATUS_OFFLINE;
      LeaveCriticalSection(&self->m_lock);
      // Sockets that Uninit released come back with the next login, so that sends work again.
      if (recreate) self->Ask(kMsgTunnelCreateSockets, "", 0, 0);
      self->Notify(kMsgTunnelLoggedIn, 1);
      // Streams in back-off would otherwise see the path back only at their next resend.
      if (back && self->m_callback) self->m_callback->OnTunnelBack();
      break;
    }
    case NATLINK_EVENT_LOGIN_REFUSED:
      TunnelLog(L"tunnel login refused by the service");
      self->Notify(kMsgTunnelLoggedIn, 0);
      break;
    case NATLINK_EVENT_KICKED_OUT:
      TunnelLog(L"tunnel kicked out by another login of the account");
      status = kTunnelStatusKickedOut;
      self->Notify(kMsgTunnelKickedOut, 0);
      break;
    case NATLINK_EVENT_OFFLINE:
      TunnelLog(L"tunnel offline");
      status = NATLINK_STATUS_OFFLINE;
      self->Notify(kMsgTunnelOffline, 0);
      break;
    default:
      TunnelLog(L"unknown tunnel event " + std::to_wstring(event));
      // Returns early so that an unknown event leaves m_lastStatus as it was; a refused login, in
      // contrast, stores 0.
      return;
  }
  EnterCriticalSection(&self->m_lock);
  self->m_lastStatus = status;
  LeaveCriticalSection(&self->m_lock);
}

void CZTSocketContainer::OnTunnelPacket(void* user, int, const char* sender, const char* proxy,
                                        const unsigned char* data, unsigned int length) {
  auto* slot = static_cast<Slot*>(user);
  slot->owner->DeliverPacket(slot->kind, sender, proxy, data, length);
}

void CZTSocketContainer::DeliverPacket(IZantheSocket::Kind kind, const char* sender, const char* proxy,
                                       const unsigned char* data, unsigned int length) {
  if (!m_callback) return;
  const std::string peer = sender ? sender : "";
  const std::string via = proxy ? proxy : "";
  const int size = static_cast<int>(length);
  const bool stream = kind == IZantheSocket::kTcp || kind == IZantheSocket::kTcpByProxy;
  if (!stream) {
    if (length == 0) return LogDropped(L"empty datagram from " + IdText(peer) + L" dropped");
    if (kind == IZantheSocket::kUdp) m_callback->OnUdpData(peer, data, size);
    else m_callback->OnUdpDataByProxy(via, peer, data, size);
    return;
  }
  // Two bytes are just the index, so a stream packet needs at least three. One of five bytes
  // starting with 02 01 is delivered as index 258 with three data bytes.
  if (length <= 2) {
    return LogDropped(L"stream packet of " + std::to_wstring(length) + L" bytes from " + IdText(peer) +
                      L" has no data behind its socket index, dropped");
  }
  const uint16_t index = byte_order::LoadLe16(data);
  if (kind == IZantheSocket::kTcp) m_callback->OnTcpData(peer, index, data + 2, size - 2);
  else m_callback->OnTcpDataByProxy(via, index, peer, data + 2, size - 2);
}

void CZTSocketContainer::LogDropped(const std::wstring& what) {
  // One counter serves dropped sends and received packets alike, and these can come from several
  // threads, hence the interlocked step. Numbers 1 to 20 are logged, 21 to 999 are silent, then
  // 1000, 2000 and so on appear with the running total.
  LONG n = InterlockedIncrement(&m_droppedLogs);
  if (n <= kDroppedLogsInFull || n % 1000 == 0) TunnelLog(what + L" (" + std::to_wstring(n) + L" so far)");
}
