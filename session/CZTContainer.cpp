/*
 * Routes tunnel packets to streams and ties each stream to a unit, the object behind one chat and
 * its remote view. Packets enter through the transport callbacks and reach OnStreamPacket, which
 * finds the stream by peer and index or makes one, then waits while the window's thread attaches
 * it to a unit. m_unitsLock guards the stream and unit maps, the pending attach requests, the
 * recently closed keys and the refused streams. Other threads reach the window's thread through
 * window messages, so Init has to create the window before a login or a stream can work. Exit runs
 * from RequestExit through repeated CheckExit calls to WM_CLOSE, and Shutdown frees what is left.
 */
#include "session/CZTContainer.h"

#include "foundation/CZTExtension.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/app_state.h"
#include "foundation/file_helpers.h"
#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTUnit.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "webapi/CZTInteractToWeb.h"

// The scoped guard of m_unitsLock.
class CZTContainer::Lock {
 public:
  // A critical section may be entered again by the thread that already holds it; each entry is
  // paired with its own leave in the destructor, on early returns too.
  explicit Lock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~Lock() { LeaveCriticalSection(&m_section); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

// A new stream that waits on the routing thread for the main thread to attach it.
struct CZTContainer::AttachRequest {
  std::string peer;
  uint16_t index = 0;
  // Owned by m_sockets while registered there, and by m_refusedStreams once refused; the request
  // only points at it.
  CZTJingleSocketByVnc* stream = nullptr;
  // Set once the main thread has dealt with the request, whatever the outcome. If it is still
  // false after the wait, the message timed out or could not be sent; a refusal shows as handled
  // without attached.
  bool handled = false;
  bool attached = false;
};

namespace {

// IsResetPacket compares the length with this exactly, so the builder and the test must keep the
// same size.
constexpr int kResetPacketBytes = 32;
constexpr wchar_t kAgentdeskKey[] = L"Software\\zanthe\\vmt\\agentdesk";
constexpr UINT kWmCopyGlobalData = 0x0049;
constexpr UINT kWmDropFiles = 0x0233;
constexpr DWORD kMsgFltAdd = 1;

std::wstring KeyText(const std::string& peer, uint16_t index) {
  return AnsiToWide(peer) + L"_" + std::to_wstring(index);
}

// A function-local static is built on first use, so it does not depend on the initialization order
// of other globals. Init fills it and InstallationVendorId hands out a reference to the same
// string.
std::wstring& VendorText() {
  static std::wstring vendor;
  return vendor;
}

// Allows the hand-over messages from less privileged processes, where the system has the call.
void AllowMessagesFromOtherProcesses() {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using Filter = BOOL (*)(UINT, DWORD);
  // Looked up by name at run time: a direct import would keep the program from loading on a system
  // whose User32 lacks the function.
  auto filter = reinterpret_cast<Filter>(GetProcAddress(user32, "ChangeWindowMessageFilter"));
  if (!filter) return;
  // The filter applies to the whole process, not to one window, which is why Init can set it
  // before the window exists.
  for (UINT message : {kWmDropFiles, static_cast<UINT>(WM_COPYDATA), kWmCopyGlobalData}) filter(message, kMsgFltAdd);
}

}  // namespace

const std::wstring& InstallationVendorId() { return VendorText(); }

// A null clock selects the system clock, so m_clock can be used without a check everywhere else.
CZTContainer::CZTContainer(ZTSessionClock* clock) : m_clock(clock ? clock : &ZTSessionClock::System()) {
  InitializeCriticalSection(&m_unitsLock);
  m_self.m_protocolVersion = static_cast<uint16_t>(VersionToNumber(L"3.4"));
  SetItemSeparator(L'\0');
  CZTLanguage::GetInstance().LoadLanguage(CZTConfig::GetInstance().GetLanguage());
}

CZTContainer::~CZTContainer() {
  Shutdown();
  // A hub shut down without its exit (tests, a failed start) still has its window.
  m_window.Destroy();
  // Comes last because Shutdown enters this section, and so may message handlers that run while
  // the window goes away.
  DeleteCriticalSection(&m_unitsLock);
}

// Returns false when the extension is not usable or the window cannot be created. A chat record
// that fails to open does not fail the start, as OpenChatRecord returns true either way.
bool CZTContainer::Init(HINSTANCE instance, const wchar_t* name) {
  // Relative paths used from here on resolve against the module's folder, not the folder the
  // program was started from.
  SetCurrentDirectoryW(GetModuleFolder().c_str());
  CZTLog::GetInstance().Start();
  if (!CZTExtension::GetInstance().IsLoaded()) {
    CZTLanguage& language = CZTLanguage::GetInstance();
    const std::wstring text = language.GetText(L"Container", L"dll_error", L"扩展DLL文件接口函数不正确");
    WriteLog(text);
    if (m_sessionWindows) {
      m_sessionWindows->CreateMessageBox(true, text, language.GetText(L"Container", L"error", L"错误"), 0, 0, 0,
                                         nullptr, nullptr);
    }
    return false;
  }
  RegReadString(HKEY_LOCAL_MACHINE, kAgentdeskKey, L"vendor", VendorText());
  AllowMessagesFromOtherProcesses();
  // Set before Create, because Windows sends the first messages while the window is still being
  // created.
  m_window.SetCallback(this);
  if (!m_window.Create(0, name, name, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, instance)) {
    WriteLog(L"Container fail to create main wnd");
    return false;
  }
  // The window stays hidden: it serves as the target for timers and for messages from other
  // threads.
  m_window.Show(SW_HIDE);
  return OpenChatRecord();
}

bool CZTContainer::OpenChatRecord() {
  std::wstring error;
  if (m_chatRecord.Open(error)) {
    // Lines wait for this window's next message and go in together: a flood of them costs a
    // commit per batch, not one per line on the way of every other message.
    m_chatRecord.SetFlushRequest([this] {
      // If the message cannot be posted, nothing would come to store the lines later, so they are
      // written at once.
      if (!m_window.PostMessage(kMsgStoreChatRecords, 0, 0)) m_chatRecord.FlushPending();
    });
    return true;
  }
  // A damaged or locked file costs this session its records, not the agent's work.
  WriteLog(L"fail to init chat record: " + error + L"; this session keeps no chat records");
  return true;
}

void CZTContainer::StoreChatRecords() {
  // Chat frames still waiting in the queue bring more lines: they join this batch, up to a
  // bound, so that a busy remote view cannot keep the lines waiting for long.
  MSG waiting;
  // PM_NOREMOVE only looks at the queue, so the waiting socket event is still dispatched normally.
  // The batch is put off only if the message was posted again; at the bound, or when posting
  // fails, control falls through to the flush.
  if (m_storeDeferrals < kMaxStoreDeferrals &&
      PeekMessageW(&waiting, nullptr, kMsgUnitSocketEvent, kMsgUnitSocketEvent, PM_NOREMOVE) &&
      m_window.PostMessage(kMsgStoreChatRecords, 0, 0)) {
    ++m_storeDeferrals;
    return;
  }
  // Gives the next batch its full allowance of deferrals.
  m_storeDeferrals = 0;
  m_chatRecord.FlushPending();
}

// Posted, not called directly, so that the exit runs on the window's thread whichever thread asks
// for it.
void CZTContainer::CloseFromOuter() { m_window.PostMessage(kMsgCloseByOuter, 0, 0); }

void CZTContainer::ReopenRemoteView(const std::string& peer, uint16_t index) {
  if (CZTUnit* unit = FindUnit(peer, index)) unit->OpenVncSocket();
}

void CZTContainer::SendViewerCommand(const std::string& peer, uint16_t index, const std::wstring& command,
                                     const std::wstring& argument) {
  if (CZTUnit* unit = FindUnit(peer, index)) unit->OnViewerCommand(command, argument);
}

bool CZTContainer::PreTranslateMessage(MSG* msg) {
  return m_viewerHost ? m_viewerHost->PreTranslateMessage(msg) : false;
}

// Runs on the window's thread and is where work from the other threads arrives. The tunnel, web,
// datagram and attach messages carry at most a flag or an id; the data itself waits in shared
// members.
bool CZTContainer::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_DESTROY:
      StopTunnelLoginTimer();
      m_clock->StopTimer(m_window.GetHWND(), kCheckTimerId);
      m_clock->StopTimer(m_window.GetHWND(), kExitTimerId);
      m_checkTimer = m_exitTimer = 0;
      return false;
    case WM_TIMER:
      // The last resort of an exit: units that have not gone, or a web logout that has not
      // finished, cannot hold the program longer than kExitTimerMs.
      if (wParam == kExitTimerId) {
        WriteLog(L"exit time out post close message");
        m_window.PostMessage(WM_CLOSE, 0, 0);
        return true;
      }
      if (wParam == kTunnelLoginTimerId) {
        StopTunnelLoginTimer();
        // Without an answer in time the login counts as failed, so that the caller learns of it.
        WriteLog(L"vpn login time out");
        OnTunnelLoginResult(false);
        return false;
      }
      if (wParam == kCheckTimerId) {
        OnCheckTimer();
        return true;
      }
      return false;
    case kMsgTunnelLoggedIn:
      OnTunnelLoginResult(wParam != 0);
      StopTunnelLoginTimer();
      return true;
    case kMsgTunnelKickedOut:
      WriteLog(L"receive kickout from vpn");
      ++m_kickCount;
      // Acts on one kick-out per login. After the third login m_tunnelLoginCount is 3 and
      // m_kickCount 2: the first notice makes it 3 and matches, a second makes it 4 and is
      // ignored. OnCheckTimer raises the same counter, so the message and the poll do not both act
      // on one kick-out.
      if (m_kickCount == m_tunnelLoginCount && !m_exiting) {
        StopTunnelLoginTimer();
        WriteLog(L"change ui after receive kickout");
        OnKickedOut();
      }
      return true;
    case kMsgTunnelOffline:
      WriteLog(L"receive offline from vpn");
      // Only a logged-in tunnel can go offline; a repeated notice finds state 2 and changes
      // nothing.
      if (m_tunnelState == 1) {
        StopTunnelLoginTimer();
        OnTunnelOffline();
      }
      return true;
    case kMsgWebResultReady:
      // The message does not say which client has results, so both are asked.
      if (m_webA) m_webA->ProcessResults();
      if (m_webB) m_webB->ProcessResults();
      return true;
    case kMsgPeerDataReady:
      if (m_udpContainer) m_udpContainer->ProcessReceived();
      return true;
    case kMsgCreateUnit:
    case kMsgAttachRemoteView: {
      // The routing thread waits for this message without holding the lock; were it to keep the
      // lock, both threads would wait for each other until the timeout.
      Lock lock(m_unitsLock);
      // The message carries an id, not a pointer, because the request lives on the routing
      // thread's stack. If that thread has given up waiting, it has removed the id, and a late
      // message finds nothing to touch.
      auto it = m_pendingAttach.find(static_cast<uint64_t>(wParam));
      if (it != m_pendingAttach.end() && !it->second->handled) {
        if (message == kMsgCreateUnit) {
          AttachChatStream(*it->second);
        } else {
          AttachRemoteViewStream(*it->second);
        }
        it->second->handled = true;
      }
      // Runs even when no request was found: AttachIncomingSocket posts this message with id 0
      // just to have refused streams deleted here.
      DeleteRefusedStreams();
      return true;
    }
    case kMsgCheckExit:
      CheckExit(wParam != 0);
      return true;
    case kMsgUnitReleased:
      OnUnitReleased();
      return true;
    case kMsgCloseByOuter:
      WriteLog(L"close by outer");
      RequestExit(false);
      return true;
    case kMsgStoreChatRecords:
      StoreChatRecords();
      return true;
    default:
      return false;
  }
}

void CZTContainer::OnCheckTimer() {
  // A poll that backs up kMsgTunnelKickedOut, in case the status shows the kick-out before or
  // without the message.
  if (m_socketContainer && m_socketContainer->GetTunnelStatus() == kTunnelStatusKickedOut) {
    WriteLog(L"check kickout from vpn");
    ++m_kickCount;
    if (m_kickCount == m_tunnelLoginCount) OnKickedOut();
    return;
  }
  if (m_udpContainer) m_udpContainer->OnTimer();
}

// Returns false and leaves the running timer alone when one is already set, so a second login
// attempt does not extend the first one's deadline.
bool CZTContainer::StartTunnelLoginTimer() {
  if (m_loginTimer != 0) return false;
  m_loginTimer = m_clock->StartTimer(m_window.GetHWND(), kTunnelLoginTimerId, kTunnelLoginTimerMs);
  return true;
}

// Does nothing when no timer runs, so overlapping callers are harmless: the kMsgTunnelLoggedIn
// branch calls it after OnTunnelLoginResult has already stopped the timer.
void CZTContainer::StopTunnelLoginTimer(bool) {
  if (m_loginTimer == 0) return;
  m_clock->StopTimer(m_window.GetHWND(), kTunnelLoginTimerId);
  m_loginTimer = 0;
}

// True means that the login was started, or that there is no tunnel to log in to; it does not mean
// success. The window handle goes along for the answer, and the outcome is handled in
// OnTunnelLoginResult.
bool CZTContainer::BeginTunnelLogin() {
  if (!m_socketContainer) return true;
  if (!m_socketContainer->Login(m_self.GetAccountAnsi(), m_window.GetHWND())) {
    StopTunnelLoginTimer();
    OnTunnelLoginResult(false);
    return false;
  }
  WriteLog(L"vpn login begin");
  if (m_udpContainer) StartTunnelLoginTimer();
  return true;
}

void CZTContainer::TunnelLogout() {
  if (!m_socketContainer) return;
  m_socketContainer->Uninit();
  WriteLog(L"vpn logout");
}

// Reached from the login message, from the login timeout and directly from BeginTunnelLogin when
// the start fails, so each outcome is logged and recorded in one place.
bool CZTContainer::OnTunnelLoginResult(bool ok) {
  StopTunnelLoginTimer();
  if (!ok) {
    WriteLog(L"vpn login fail");
    RecordAppState(8);
    return false;
  }
  // Sockets are created only while m_tunnelState is 0. A login after an offline spell finds state
  // 2 and keeps the existing ones. If creation fails, the state stays 0 and the next login tries
  // again.
  if (m_tunnelState == 0 && m_socketContainer && !m_socketContainer->CreateSockets()) {
    WriteLog(L"on vpn login tcp socket init fail");
    return false;
  }
  if (m_udpContainer) m_checkTimer = m_clock->StartTimer(m_window.GetHWND(), kCheckTimerId, kCheckTimerMs);
  m_self.SetLoginState(1);
  m_tunnelState = 1;
  ++m_tunnelLoginCount;
  // The first kick-out after each login counts, also after a login that followed an offline spell.
  m_kickCount = m_tunnelLoginCount - 1;
  RecordAppState(7);
  WriteLog(L"vpn login ok");
  return true;
}

void CZTContainer::OnTunnelOffline() {
  m_tunnelState = 2;
  m_self.SetLoginState(2);
  if (m_udpContainer) {
    // The poll has no use without a tunnel; the next successful OnTunnelLoginResult starts it
    // again.
    m_clock->StopTimer(m_window.GetHWND(), kCheckTimerId);
    m_checkTimer = 0;
  }
}

void CZTContainer::OnKickedOut() {
  m_self.SetLoginState(5);
  if (m_udpContainer) {
    // Left running, the poll could meet the kicked-out status again at each tick and keep raising
    // m_kickCount.
    m_clock->StopTimer(m_window.GetHWND(), kCheckTimerId);
    m_checkTimer = 0;
  }
  TunnelLogout();
  StopWebClients();
}

// Starts the exit and returns before it is complete. From here on m_exiting lets CheckExit work
// and makes OnUnitFinalMessage ask for another check after each unit.
void CZTContainer::RequestExit(bool relogin) {
  m_exiting = true;
  if (m_viewerHost) m_viewerHost->CloseAllPlaybackViewers();
  if (m_udpContainer) {
    WriteLog(L"on ui exit broadcast offline");
    // Goes out while the peer list and the tunnel still exist; ClearPeers and Uninit below take
    // both away.
    m_udpContainer->SendSupportOffline();
    m_udpContainer->ClearPeers();
  }
  const HWND window = m_window.GetHWND();
  if (!window || !IsWindow(window)) {
    // Without a window neither the exit timer nor kMsgCheckExit could arrive, so the calling
    // thread's message loop is told to quit directly.
    PostQuitMessage(0);
    return;
  }
  if (m_socketContainer) m_socketContainer->Uninit();
  // Restarting the timer gives a repeated request the full waiting time again.
  m_clock->StopTimer(window, kExitTimerId);
  m_exitTimer = m_clock->StartTimer(window, kExitTimerId, kExitTimerMs);
  WriteLog(L"on ui exit to check exit");
  m_window.PostMessage(kMsgCheckExit, relogin ? 1 : 0, 0);
}

// Called once per round of the exit: while units remain it asks each to go, and each unit's final
// message brings another call. With no units left it posts WM_CLOSE, provided that the web logout
// is done; otherwise a later check or the exit timer closes the window.
void CZTContainer::CheckExit(bool) {
  if (!m_exiting) return;
  std::vector<Key> keys;
  {
    Lock lock(m_unitsLock);
    if (m_units.empty()) {
      if (m_webLoggedOut) {
        WriteLog(L"check exit to post close message");
        m_window.PostMessage(WM_CLOSE, 0, 0);
      } else {
        WriteLog(L"check exit not logout from web");
      }
      return;
    }
    // Only the keys are copied, so TryDelete can run without the lock and without an open
    // iterator: a unit that goes away erases its own entry from m_units.
    for (const auto& entry : m_units) keys.push_back(entry.first);
  }
  // A unit without a window may be deleted inside its TryDelete: each is looked up afresh.
  for (const Key& key : keys) {
    CZTUnit* unit = nullptr;
    {
      Lock lock(m_unitsLock);
      auto it = m_units.find(key);
      if (it != m_units.end()) unit = it->second;
    }
    if (unit) unit->TryDelete(true);
  }
}

// May be called more than once; a later call finds both maps empty and only flushes the chat
// record. The destructor relies on this.
void CZTContainer::Shutdown() {
  std::map<Key, CZTUnit*> units;
  std::map<Key, CZTJingleSocketByVnc*> sockets;
  {
    Lock lock(m_unitsLock);
    // Set under the lock together with the swaps, so a packet that arrives afterwards neither
    // finds a stream nor makes a new one.
    m_routingStopped = true;
    units.swap(m_units);
    sockets.swap(m_sockets);
    DeleteRefusedStreams();
  }
  if (units.empty() && sockets.empty()) {
    m_chatRecord.FlushPending();
    return;
  }
  // Units go before streams, so that no unit is left holding a pointer to a deleted stream.
  for (auto& entry : units) delete entry.second;
  for (auto& entry : sockets) delete entry.second;
  // Comes after the deletions, so that lines added while units go away are stored as well.
  m_chatRecord.FlushPending();
  WriteLog(L"Container uninit");
}

size_t CZTContainer::UnitCount() {
  Lock lock(m_unitsLock);
  return m_units.size();
}

size_t CZTContainer::StreamCount() {
  Lock lock(m_unitsLock);
  return m_sockets.size();
}

// Streams.

std::string CZTContainer::MakeResetPacket() {
  std::string packet(kResetPacketBytes, '\0');
  // These 14 bytes fill offsets 0 to 13. IsResetPacket recognizes the packet by offsets 0 to 3 and
  // by the 5 at offset 13, so a change here has to be made there too.
  const unsigned char head[] = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x05};
  packet.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
  // Overwrites offsets 25 to 30 with as many bytes as it removes, so the packet stays 32 bytes
  // long and offset 31 stays zero.
  packet.replace(25, 6, "374721");
  return packet;
}

bool CZTContainer::IsResetPacket(const unsigned char* data, int length) {
  // The length is compared first, which keeps the reads up to offset 13 inside the data.
  return length == kResetPacketBytes && data[0] == 0x0F && data[1] == 0xFF && data[2] == 0xFF && data[3] == 0xFF &&
         data[13] == 5;
}

void CZTContainer::SendReset(const std::string& peer, const std::string& proxy, uint16_t index,
                             const unsigned char* causeData, int causeLength) {
  // A reset is not answered with a reset; otherwise two ends that both lack the stream could send
  // them back and forth without end. Callers that pass no cause get the packet sent in any case.
  if (causeData && IsResetPacket(causeData, causeLength)) return;
  const std::string packet = MakeResetPacket();
  SendRawPacket(peer, index, proxy, reinterpret_cast<const unsigned char*>(packet.data()), kResetPacketBytes);
}

// The map is ordered by peer and then by index, so a peer's streams lie next to each other and the
// scan stops at the first other peer. The caller holds m_unitsLock.
size_t CZTContainer::StreamsOfPeer(const std::string& peer) const {
  size_t count = 0;
  for (auto it = m_sockets.lower_bound({peer, 0}); it != m_sockets.end() && it->first.first == peer; ++it) ++count;
  return count;
}

void CZTContainer::PruneTimeWait(DWORD now) {
  for (auto it = m_recentlyClosed.begin(); it != m_recentlyClosed.end();) {
    // The second test covers a 32-bit clock that has wrapped: an entry stamped 4294967000 is
    // dropped when now is 200, although only 496 ticks have passed. Such an entry ends early
    // instead of lingering.
    if (now - it->second > kTimeWaitMs || it->second > now) {
      it = m_recentlyClosed.erase(it);
    } else {
      ++it;
    }
  }
}

void CZTContainer::LogRefusedPacket(const std::wstring& what) {
  constexpr uint64_t kRefusedLogsInFull = 20;
  constexpr uint64_t kRefusedLogEvery = 1000;
  const uint64_t n = ++m_refusedPackets;
  // Logs refusals 1 to 20, then 1000, 2000 and so on, so a peer that keeps sending cannot flood
  // the log while the running total still shows.
  if (n <= kRefusedLogsInFull || n % kRefusedLogEvery == 0) {
    WriteLog(what + L" (" + std::to_wstring(n) + L" refused stream packets so far)");
  }
}

// Also removes the entry when its time is over or the clock has wrapped, so a key that is used
// again does not wait for PruneTimeWait.
bool CZTContainer::InTimeWait(const Key& key, DWORD now) {
  auto it = m_recentlyClosed.find(key);
  if (it == m_recentlyClosed.end()) return false;
  if (now >= it->second && now - it->second <= kTimeWaitMs) return true;
  m_recentlyClosed.erase(it);
  return false;
}

// Works in three steps: under the lock it finds or registers the stream, without the lock it has a
// new one attached by the main thread, and under the lock again it hands over the first packet. A
// packet for a known stream ends in the first step.
void CZTContainer::OnStreamPacket(const std::string& peer, uint16_t index, const std::string& proxy,
                                  const unsigned char* data, int length) {
  const Key key(peer, index);
  CZTJingleSocketByVnc* stream = nullptr;
  {
    Lock lock(m_unitsLock);
    if (m_routingStopped) return;
    auto found = m_sockets.find(key);
    if (found != m_sockets.end()) {
      stream = found->second;
      if (IsResetPacket(data, length)) {
        stream->CloseAsync();
        LogRefusedPacket(L"Reset Package Data, Close Socket [" + KeyText(peer, index) + L"]");
        return;
      }
      // Delivered under the lock, because ReleaseStream needs the same lock before it can delete
      // the stream.
      stream->OnPacketArrived(data, length);
      return;
    }
    const DWORD now = m_clock->Now();
    if (InTimeWait(key, now)) {
      SendReset(peer, proxy, index, data, length);
      LogRefusedPacket(L"Socket [" + KeyText(peer, index) + L"] Is Time_Wait");
      return;
    }
    // Only a stream's opening makes a new stream: a reset for a key we do not have is dropped.
    if (IsResetPacket(data, length)) return;
    // A remote view index holds its chat index in the remainder: 515 is 2 * 256 + 3 and needs chat
    // stream 3. If that is gone, the key goes into the time-wait list, so that further packets are
    // turned away by the earlier check.
    if (index > 256 && m_sockets.find({peer, static_cast<uint16_t>(index % 256)}) == m_sockets.end()) {
      if (m_recentlyClosed.size() >= kMaxTimeWaitEntries) PruneTimeWait(now);
      if (m_recentlyClosed.size() < kMaxTimeWaitEntries) m_recentlyClosed[key] = now;
      SendReset(peer, proxy, index, data, length);
      LogRefusedPacket(L"Socket [" + KeyText(peer, index) + L"] Is Remaining");
      return;
    }
    // Bounds the streams that one peer can make this side allocate.
    if (StreamsOfPeer(peer) >= kMaxStreamsPerPeer) {
      SendReset(peer, proxy, index, data, length);
      LogRefusedPacket(L"Socket [" + KeyText(peer, index) + L"] refused: the peer holds too many streams");
      return;
    }
    stream = new (std::nothrow) CZTJingleSocketByVnc(peer, index);
    if (!stream) {
      WriteLog(L"ZantheRecv CrateSocket[" + KeyText(peer, index) + L"] Fail:ErrorCode=" +
               std::to_wstring(GetLastError()));
      return;
    }
    stream->SetCallback(this);
    stream->SetProxy(proxy);
    // Registered before it is attached, since RefuseStream and the check below look it up here;
    // from now on the map owns it.
    m_sockets[key] = stream;
  }
  if (!AttachIncomingSocket(peer, index, stream)) return;
  // The lock was free during the wait, so the main thread may have released or replaced the
  // stream. The pointer is compared with the map's entry before it is used.
  Lock lock(m_unitsLock);
  auto found = m_sockets.find(key);
  if (found == m_sockets.end() || found->second != stream) return;
  stream->OnPacketArrived(data, length);
}

// Runs on the routing thread and blocks it until the main thread has answered or kCreateUnitWaitMs
// is over. Returns true only if a unit took the stream.
bool CZTContainer::AttachIncomingSocket(const std::string& peer, uint16_t index, CZTJingleSocketByVnc* stream) {
  AttachRequest request;
  request.peer = peer;
  request.index = index;
  request.stream = stream;
  uint64_t id = 0;
  {
    Lock lock(m_unitsLock);
    id = m_nextAttachId++;
    m_pendingAttach[id] = &request;
  }
  // Indexes below 256 are chat streams, which may create a unit; from 256 up they are remote
  // views, which need an existing one.
  const UINT message = index >= 256 ? kMsgAttachRemoteView : kMsgCreateUnit;
  const HWND window = m_window.GetHWND();
  DWORD_PTR result = 0;
  // Sent, so that the unit exists before the stream's first packet; not under the lock, which the
  // main thread takes too.
  if (window) SendMessageTimeoutW(window, message, static_cast<WPARAM>(id), 0, SMTO_NORMAL, kCreateUnitWaitMs, &result);
  Lock lock(m_unitsLock);
  // Ends the main thread's access to the request before this stack frame goes away; it reads
  // requests only through this map and under the lock.
  m_pendingAttach.erase(id);
  if (!request.handled) {
    WriteLog(L"OnReceiveConnect Create Unit Fail when recv Connect");
    auto it = m_sockets.find({peer, index});
    if (it != m_sockets.end() && it->second == stream) {
      RefuseStream(it->first, stream);
      if (window) PostMessageW(window, kMsgAttachRemoteView, 0, 0);  // deletes it on the main thread
    }
    return false;
  }
  return request.attached;
}

void CZTContainer::AttachChatStream(AttachRequest& request) {
  const Key key(request.peer, request.index);
  auto it = m_units.find(key);
  // A unit may outlive its chat stream. Such a unit takes the new one; a unit that still has a
  // chat stream refuses it.
  if (it != m_units.end() && it->second->GetChatSocket()) {
    WriteLog(FormatWStr(L"OnReceiveConnect:[%ls-%d] Exit Unit But Has No Socket,maybe closed, shutdown it",
                        AnsiToWide(request.peer).c_str(), request.index));
    RefuseStream(key, request.stream);
    return;
  }
  CZTUnit* unit = it != m_units.end() ? it->second : nullptr;
  if (!unit) {
    CreateUnit(false, &unit);
    if (!unit) {
      WriteLog(L"OnReceiveConnect Create Unit Fail when recv Connect");
      RefuseStream(key, request.stream);
      return;
    }
    m_units.emplace(key, unit);
  }
  if (!unit->AcceptChatSocket(request.stream)) {
    RefuseStream(key, request.stream);
    return;
  }
  request.attached = true;
}

void CZTContainer::AttachRemoteViewStream(AttachRequest& request) {
  const Key key(request.peer, request.index);
  // For index 515 this gives 3, the index under which the unit is stored.
  const uint16_t chatIndex = request.index % 256;
  auto it = m_units.find({request.peer, chatIndex});
  if (it == m_units.end()) {
    WriteLog(FormatWStr(L"OnReceiveConnect:[%ls-%d] Exit Unit But Has No Chat Socket,maybe closed, shutdown it",
                        AnsiToWide(request.peer).c_str(), chatIndex));
    RefuseStream(key, request.stream);
    return;
  }
  // A unit holds at most one remote view, so a second is refused and the running one is left
  // alone.
  if (it->second->GetVncSocket()) {
    WriteLog(FormatWStr(L"OnReceiveConnect:[%ls-%d] Exit Unit And VNC Socket,Reject New",
                        AnsiToWide(request.peer).c_str(), chatIndex));
    RefuseStream(key, request.stream);
    return;
  }
  if (!it->second->AcceptVncSocket(request.stream)) {
    RefuseStream(key, request.stream);
    return;
  }
  request.attached = true;
}

// Closes the stream, tells the peer, unregisters the key and remembers it, so that packets still
// on their way do not open it again. The caller holds m_unitsLock.
void CZTContainer::RefuseStream(const Key& key, CZTJingleSocketByVnc* stream) {
  stream->CloseAsync();
  SendReset(key.first, stream->GetProxyId(), key.second, nullptr, 0);
  auto it = m_sockets.find(key);
  if (it != m_sockets.end() && it->second == stream) m_sockets.erase(it);
  const DWORD now = m_clock->Now();
  if (m_recentlyClosed.size() >= kMaxTimeWaitEntries) PruneTimeWait(now);
  if (m_recentlyClosed.size() < kMaxTimeWaitEntries) m_recentlyClosed[key] = now;
  // Deletion is put off because a refusal can happen on the routing thread; DeleteRefusedStreams
  // does it later from the main thread's message handler or in Shutdown.
  m_refusedStreams.push_back(stream);
}

void CZTContainer::DeleteRefusedStreams() {
  std::vector<CZTJingleSocketByVnc*> streams;
  streams.swap(m_refusedStreams);
  for (CZTJingleSocketByVnc* stream : streams) delete stream;
}

// Makes an outgoing chat stream under a fresh index. The returned pointer stays owned by
// m_sockets, and null means that the allocation failed.
CZTJingleSocketByVnc* CZTContainer::CreateChatSocket(const std::string& peer, const std::string& proxy) {
  Lock lock(m_unitsLock);
  const std::wstring who = AnsiToWide(peer) + L"-" + AnsiToWide(proxy);
  for (auto it = m_sockets.lower_bound({peer, 0}); it != m_sockets.end() && it->first.first == peer; ++it) {
    CZTJingleSocketByVnc* old = it->second;
    const int state = old->GetState();
    if (state > kJingleStateOpen) {
      WriteLog(L"CreateSocket:" + who + L" Socket is closing...");
    } else if (state == kJingleStateOpen) {
      WriteLog(L"CreateSocket:" + who + L" Socket is connected, create new one");
    } else {
      old->CloseAsync();
      WriteLog(L"CreateSocket:" + who + L" Socket not ready, close it");
    }
    SendReset(peer, old->GetProxyId(), it->first.second, nullptr, 0);
    // Only the peer's stream with the lowest index is looked at. The peer gets a reset for it in
    // each state, but it is closed here only if it was not open yet.
    break;
  }
  const uint16_t index = CZTConfig::GetInstance().NextChatSocketIndex();
  auto* stream = new (std::nothrow) CZTJingleSocketByVnc(peer, index);
  if (!stream) {
    WriteLog(L"CreateSocket Fail");
    return nullptr;
  }
  stream->SetCallback(this);
  stream->SetProxy(proxy);
  auto existing = m_sockets.find({peer, index});
  // Assigning the map entry below would drop the last owning pointer to a stream with the same
  // key, so it is handed to the refused list for deletion.
  if (existing != m_sockets.end()) m_refusedStreams.push_back(existing->second);
  m_sockets[{peer, index}] = stream;
  return stream;
}

CZTJingleSocketByVnc* CZTContainer::CreateVncSocket(CZTJingleSocket* chatSocket) {
  if (!chatSocket) return nullptr;
  Lock lock(m_unitsLock);
  const std::string peer = chatSocket->GetPeerId();
  const uint16_t chatIndex = chatSocket->GetIndex();
  auto it = m_units.find({peer, chatIndex});
  if (it == m_units.end()) {
    WriteLog(L"CreateVNCSocket Not find Chat Unit");
    return nullptr;
  }
  CZTUnit* unit = it->second;
  if (!unit->GetChatSocket() || unit->GetChatSocket()->GetState() >= kJingleStateClosing) {
    WriteLog(L"CreateVNCSocket Chat Unit has no Chat Socket or is closing");
    return nullptr;
  }
  if (unit->GetVncSocket()) {
    WriteLog(L"CreateVNCSocket Chat Unit has VNC Socket");
    return nullptr;
  }
  // Cycles through 1 to 255: 254 gives 255, and 255 gives 1. It skips 0, which would produce an
  // index below 256 that looks like a chat stream.
  m_remoteViewSeq = static_cast<uint16_t>(m_remoteViewSeq % 255 + 1);
  // Sequence 2 with chat index 3 gives 515. The largest case, 255 * 256 + 255 = 65535, still fits
  // 16 bits.
  const uint16_t index = static_cast<uint16_t>(m_remoteViewSeq * 256 + chatIndex);
  auto* stream = new (std::nothrow) CZTJingleSocketByVnc(peer, index);
  if (!stream) {
    WriteLog(L"CreateVNCSocket Fail");
    return nullptr;
  }
  stream->SetCallback(this);
  stream->SetProxy(chatSocket->GetProxyId());
  auto existing = m_sockets.find({peer, index});
  if (existing != m_sockets.end()) m_refusedStreams.push_back(existing->second);
  m_sockets[{peer, index}] = stream;
  return stream;
}

CZTInteractToWebInterface* CZTContainer::GetWebClient() const { return m_webA; }

CZTUnit* CZTContainer::FindUnit(const std::string& peer, uint16_t index) {
  Lock lock(m_unitsLock);
  // The remainder lets callers pass either the chat index or the remote view index: 3 and 515 both
  // find the unit stored under 3.
  auto it = m_units.find({peer, static_cast<uint16_t>(index % 256)});
  return it == m_units.end() ? nullptr : it->second;
}

// Transport callbacks.

void CZTContainer::OnTcpData(const std::string& peer, uint16_t index, const unsigned char* data, int length) {
  // An empty proxy marks the direct path; SendRawPacket makes the same distinction when it
  // answers.
  OnStreamPacket(peer, index, std::string(), data, length);
}

void CZTContainer::OnUdpData(const std::string& peer, const unsigned char* data, int length) {
  if (m_udpContainer) m_udpContainer->PushReceived(peer, std::string(), data, length);
}

void CZTContainer::OnTcpDataByProxy(const std::string& proxy, uint16_t index, const std::string& peer,
                                    const unsigned char* data, int length) {
  OnStreamPacket(peer, index, proxy, data, length);
}

void CZTContainer::OnUdpDataByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                                    int length) {
  if (m_udpContainer) m_udpContainer->PushReceived(peer, proxy, data, length);
}

void CZTContainer::OnStreamRouteRefused(const std::string& peer, const std::string& proxy) {
  // Under the routing lock, as a packet is handed in: a stream is not released meanwhile.
  Lock lock(m_unitsLock);
  if (m_routingStopped) return;
  for (auto& [key, stream] : m_sockets) {
    // Only streams that use this very route are told; the peer's streams over another proxy or the
    // direct path go on.
    if (key.first == peer && stream->GetProxyId() == proxy) stream->OnRouteRefused();
  }
}

void CZTContainer::OnTunnelBack() {
  // Under the routing lock, as a packet is handed in: a stream is not released meanwhile.
  Lock lock(m_unitsLock);
  if (m_routingStopped) return;
  for (auto& [key, stream] : m_sockets) stream->OnPathBack();
}

// Returns 0 without a tunnel, otherwise what the tunnel's send call returns.
int CZTContainer::SendRawPacket(const std::string& peer, uint16_t index, const std::string& proxy,
                                const unsigned char* data, int length) {
  if (!m_socketContainer) return 0;
  if (proxy.empty()) return m_socketContainer->SendTcp(peer, index, data, length);
  return m_socketContainer->SendTcpByProxy(proxy, index, peer, data, length);
}

void CZTContainer::OnDataReady() { m_window.PostMessage(kMsgPeerDataReady, 0, 0); }

int CZTContainer::SendDatagram(const std::string& peer, const std::string& proxy, const std::wstring& text) {
  if (!m_socketContainer) return 0;
  const std::string bytes = utf::Utf16LeFromWide(text, utf::Surrogates::kKeep);
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  // The size counts bytes, not characters: UTF-16 takes two bytes for each code unit.
  const int size = static_cast<int>(bytes.size());
  if (proxy.empty()) return m_socketContainer->SendUdp(peer, raw, size);
  return m_socketContainer->SendUdpByProxy(proxy, peer, raw, size);
}

void CZTContainer::OnWebResultReady() { m_window.PostMessage(kMsgWebResultReady, 0, 0); }

// Unit callbacks.

void CZTContainer::OnFirstPacket(CZTUnitBase*, CZTJingleSocket*) { OnStreamFirstPacket(); }

void CZTContainer::OnChatSocketOpened(CZTUnitBase*, CZTJingleSocket*) {}

void CZTContainer::OnVncSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) {
  // Without a viewer host the stream stays open but no viewer is shown for it.
  if (!m_viewerHost) return;
  std::wstring session;
  unit->GetRemoteSessionId(session);
  WriteLog(session.empty() ? std::wstring(L"on vnc socket open in console session")
                           : L"on vnc socket open with session id " + session);
  const CZTClient& peer = unit->GetPeer();
  const std::wstring title = CZTLanguage::GetInstance().GetText(L"Container", L"remote", L"远程 ") + peer.GetDisplayName();
  m_viewerHost->OpenViewer(static_cast<CZTJingleSocketByVnc*>(stream), session, peer.run_as_service == 1,
                           peer.IsMobileClient(), title);
}

void CZTContainer::OnChatSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) { ReleaseStream(unit, stream); }

void CZTContainer::OnVncSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) { ReleaseStream(unit, stream); }

bool CZTContainer::CloseVncViewer(CZTUnitBase*, CZTJingleSocket* stream) {
  if (!m_viewerHost) return false;
  m_viewerHost->CloseViewers(static_cast<CZTJingleSocketByVnc*>(stream));
  return true;
}

// Holds the lock from the lookup to the deletion, so the routing thread cannot hand a packet to
// the stream in between.
void CZTContainer::ReleaseStream(CZTUnitBase* unit, CZTJingleSocket* stream) {
  Lock lock(m_unitsLock);
  const uint16_t index = stream->GetIndex();
  const Key key(stream->GetPeerId(), index);
  // The viewer host is told while the stream still exists, since it receives the pointer.
  if (index >= 256 && m_viewerHost) m_viewerHost->OnRemoteViewClosed(static_cast<CZTJingleSocketByVnc*>(stream));
  auto it = m_sockets.find(key);
  CZTJingleSocketByVnc* owned = nullptr;
  // A stream that was replaced under its key is already in m_refusedStreams and is deleted from
  // there. In that case owned stays null, which avoids a second deletion.
  if (it != m_sockets.end() && it->second == stream) {
    owned = it->second;
    m_sockets.erase(it);
  }
  const DWORD now = m_clock->Now();
  PruneTimeWait(now);
  // Packets still under way for this key would otherwise look like the opening of a new stream.
  if (m_recentlyClosed.size() < kMaxTimeWaitEntries) m_recentlyClosed[key] = now;
  unit->ForgetSocket(index);
  // The closed stream posts nothing more; events already queued for it are told apart by the unit.
  delete owned;
}

void CZTContainer::OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) {
  CZTUnit* unit = nullptr;
  {
    Lock lock(m_unitsLock);
    auto it = m_units.find({peer, chatIndex});
    if (it != m_units.end()) {
      unit = it->second;
      // Erased under the lock but deleted after it is released, so other threads can no longer
      // find the unit and its destructor does not run inside the lock.
      m_units.erase(it);
    }
  }
  bool showChat = false;
  if (unit) {
    // Read before the deletion, because the peer data belongs to the unit.
    showChat = unit->GetPeer().showchat;
    delete unit;
  }
  if (m_exiting) {
    WriteLog(L"on unit final message to check exit");
    // Each unit that goes triggers another check, and the one after the last unit can close the
    // window.
    m_window.PostMessage(kMsgCheckExit, 0, 0);
  } else if (showChat) {
    OnUnitReleased();
  }
}
