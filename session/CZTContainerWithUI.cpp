/*
 * Puts a user interface on the hub core: the core's events are passed to the controller in m_ui,
 * and the controller's session requests become units and streams. Where an override calls both the
 * controller and the core's own version, the order differs from event to event. m_ui can be null,
 * after a failed start, a release or in a headless run, so it is tested before each use. A
 * connection runs from ConnectTo through CreateUnit and CreateChatSocket into m_units, where
 * FindOpenSession later looks for it.
 */
#include "session/CZTContainerWithUI.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"
#include "session/CZTUnit.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTOperateInfo.h"

namespace {

// Under the hub's units lock for the scope.
class UnitsLock {
 public:
  explicit UnitsLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~UnitsLock() { LeaveCriticalSection(&m_lock); }

 private:
  CRITICAL_SECTION& m_lock;
};

// Only a minimised window is restored, so a maximised one keeps its size. Going topmost and
// straight back lifts the window over the others without pinning it there, which still helps when
// Windows refuses SetForegroundWindow to a background process.
void BringToFront(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
}

}  // namespace

bool CZTContainerWithUI::StartUI(HINSTANCE instance, const wchar_t* name) {
  if (!Init(instance, name)) return false;
  // A controller whose Init fails is dropped without Release, so a later ReleaseUI finds nothing
  // to do.
  if (m_ui && !m_ui->Init(instance, this)) {
    WriteLog(L"the user interface could not be started");
    m_ui.reset();
    return false;
  }
  // Session windows set before the start take precedence over the controller's own.
  if (m_ui && !GetSessionWindows()) SetSessionWindows(m_ui->GetSessionWindows());
  RegisterClipboardListener();
  return true;
}

// A second call does nothing, because m_ui is null by then; OnUIFinalMessage and Shutdown can
// therefore both come here.
void CZTContainerWithUI::ReleaseUI(const wchar_t* logLine) {
  if (!m_ui) return;
  WriteLog(logLine);
  m_ui->Release();
  m_ui.reset();
}

bool CZTContainerWithUI::PreTranslateMessage(MSG* msg) {
  if (m_ui && m_ui->TranslateMessage(msg)) return true;
  return CZTContainer::PreTranslateMessage(msg);
}

// The controller goes first, while the core it was given in Init is still up.
void CZTContainerWithUI::Shutdown() {
  ReleaseUI(L"uninit delete ui");
  CZTContainer::Shutdown();
}

// The core's return value, not ok itself, decides between state 2 and state 5.
bool CZTContainerWithUI::OnTunnelLoginResult(bool ok) {
  const bool result = CZTContainer::OnTunnelLoginResult(ok);
  CZTConfig& config = CZTConfig::GetInstance();
  if (result) {
    if (m_ui) m_ui->OnTunnelLoginResult(true);
    // The handle is written before state 2 is published, so an SDK caller that waits for that
    // state can already read it. A failed write is only logged and does not change the result.
    if (config.IsSdkMode()) {
      std::string error;
      // The whole handle: cut to an int, a handle above 32 bits would name no window (or be
      // refused as negative), and the caller could not reach this one.
      const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(GetWindowHandle()));
      if (!config.GetExternalConfig().SetValue("AgentdeskCallBackWin", handle, error))
        WriteLog(L"AgentdeskCallBackWin not written: " + Utf8ToWide(error));
    }
    config.PublishState(2, L"");
  } else {
    if (m_ui) m_ui->OnTunnelLoginResult(false);
    config.PublishState(5, L"");
  }
  return result;
}

void CZTContainerWithUI::OnTunnelOffline() {
  if (m_ui) m_ui->OnOffline();
  CZTContainer::OnTunnelOffline();
}

void CZTContainerWithUI::OnKickedOut() {
  if (m_ui) m_ui->OnKickout();
  CZTContainer::OnKickedOut();
}

// Does nothing until an exit has begun; then the dialogs are closed before the core makes its own
// check.
void CZTContainerWithUI::CheckExit(bool relogin) {
  if (!m_exiting) return;
  if (m_ui) {
    WriteLog(L"check exit try delete ui");
    m_ui->CloseDialogs(relogin);
  }
  CZTContainer::CheckExit(relogin);
}

void CZTContainerWithUI::OnStreamFirstPacket() {
  if (m_ui) {
    m_ui->OnWaitingAccept();
    return;
  }
  // The qualified call goes straight to the core's check, past the override above.
  CZTContainer::CheckExit(false);
}

void CZTContainerWithUI::StopWebClients() {
  if (m_ui) m_ui->ForwardToUserList();
}

HWND CZTContainerWithUI::GetMainWindow() { return m_ui ? m_ui->GetMainWindow() : nullptr; }

void CZTContainerWithUI::ShowMainWindowTip(const std::wstring& text) {
  WriteLog(L"tip: " + text);
  if (m_ui) m_ui->ShowMessage(text);
}

// True when the peer has a session on screen. It is more than a query: even with activate false,
// units of the peer that should have a viewer but show none are asked to delete themselves.
bool CZTContainerWithUI::FindOpenSession(const std::wstring& peer, bool activate) {
  const std::string account = WideToAnsi(peer);
  const bool sdk = CZTConfig::GetInstance().IsSdkMode();
  // Collected first and handled after the loop, since removing an entry from m_units during the
  // iteration could invalidate the iterator. The lock would not prevent that, as its own thread
  // can enter it again.
  std::vector<CZTUnit*> viewerless;
  bool found = false;
  {
    UnitsLock lock(m_unitsLock);
    for (auto& [key, unit] : m_units) {
      if (unit->GetPeer().GetAccountAnsi() != account) continue;
      // Without a chat window the viewer is the only sign of a live session. With no viewer host,
      // each such unit counts as viewerless.
      if (sdk || !unit->GetPeer().showchat) {
        const HWND viewer = m_viewerHost ? m_viewerHost->FindViewer(account) : nullptr;
        if (viewer && IsWindow(viewer) && IsWindowVisible(viewer)) {
          found = true;
          if (activate) BringToFront(viewer);
          WriteLog(L"SDK Session to [" + peer + L"] already exist");
        } else {
          viewerless.push_back(unit);
        }
        continue;
      }
      const HWND chat = unit->GetChatDialogWindow();
      if (!chat || !IsWindow(chat) || !IsWindowVisible(chat)) continue;
      if (unit->GetChatSocket()) {
        found = true;
        if (activate) BringToFront(GetAncestor(chat, GA_ROOT));
        WriteLog(L"Session Connect to [" + peer + L"] with index [" + std::to_wstring(unit->GetChatIndex()) +
                 L"] already exist");
      }
      // The first visible chat window settles the answer. If its unit has no chat socket, found
      // stays as it was and later units of the peer are not looked at.
      break;
    }
  }
  // Outside the lock: a unit without windows may be freed inside its TryDelete.
  for (CZTUnit* unit : viewerless) unit->TryDelete(true);
  return found;
}

// True means that the attempt was started, not that the peer answered. The chosen stream index
// goes back through outIndex and into operateRecord, which is therefore written to as well as
// read.
bool CZTContainerWithUI::ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* operateRecord,
                                   uint16_t* outIndex, const ZTConnectUserInfo* connectRecord, bool flag) {
  const std::string account = WideToAnsi(peer);
  CZTUnit* unit = nullptr;
  CreateUnit(true, &unit);
  if (!unit) return false;
  CZTJingleSocketByVnc* stream = CreateChatSocket(account, WideToAnsi(proxy));
  if (!stream) {
    // The unit is not in m_units yet, so deleting it here leaves no dangling entry.
    delete unit;
    return false;
  }
  const uint16_t index = stream->GetIndex();
  if (outIndex) *outIndex = index;
  if (operateRecord) operateRecord->support_socket_index = index;
  // A hand-over connection carries its record: the unit asks the customer to switch with it.
  if (auto* support = dynamic_cast<CZTSupportUnit*>(unit); support && operateRecord) {
    support->SetOperateInfo(*operateRecord);
    support->SetTicketId(operateRecord->ticket_id);
  }
  if (auto* support = dynamic_cast<CZTSupportUnit*>(unit); support && connectRecord) {
    support->SetConnectUserInfo(*connectRecord);
  }
  {
    // Filed before the unit starts to connect, so that a lookup by peer and index during the
    // connect already finds it.
    UnitsLock lock(m_unitsLock);
    m_units[{account, index}] = unit;
  }
  unit->ConnectTo(stream, flag);
  WriteLog(L"on ui connect to " + peer + L"_" + std::to_wstring(index));
  return true;
}

// The proxy is ignored, as account and index identify the unit. The log name, such as "abc_5" for
// peer abc and index 5, comes from the arguments because TryDelete may free the unit.
void CZTContainerWithUI::CancelConnect(const std::wstring& peer, const std::wstring&, uint16_t index) {
  const std::wstring name = peer + L"_" + std::to_wstring(index);
  WriteLog(L"on ui cancel connect to " + name);
  CZTUnit* unit = FindUnit(WideToAnsi(peer), index);
  if (!unit) return;
  unit->TryDelete(false);
  WriteLog(L"try delete unit " + name + L" on ui cancel connect to remote");
}

void CZTContainerWithUI::ShowChatOf(const std::wstring& peer, uint16_t index) {
  CZTUnit* unit = FindUnit(WideToAnsi(peer), index);
  if (unit && unit->GetChatDialog()) unit->GetChatDialog()->ShowChat();
}

void CZTContainerWithUI::SendAskOperate(const std::wstring& peer, const ZTOperateInfo& operateRecord,
                                        const std::wstring& datetime, int flag) {
  if (m_udpContainer) m_udpContainer->SendAskOperate(WideToAnsi(peer), m_self.GetDisplayName(), operateRecord, datetime, flag);
}

void CZTContainerWithUI::SendReplyOperate(bool accept, const std::wstring& peer, const ZTOperateInfo& operateRecord,
                                          const std::wstring& datetime) {
  if (!m_udpContainer) return;
  m_udpContainer->SendReplyOperate(accept, WideToAnsi(peer), m_self.GetDisplayName(), operateRecord, datetime);
  if (!accept) return;
  // ConnectTo writes the new stream index into its record, so it gets a copy of the const one. The
  // acceptance has already been sent by then, and a failed connect is not reported to the caller.
  ZTOperateInfo record = operateRecord;
  uint16_t index = 0;
  ConnectTo(record.user_unique_id, record.proxy_unique_id, &record, &index, nullptr, false);
}

void CZTContainerWithUI::OnUIFinalMessage() { ReleaseUI(L"on ui final message to delete ui"); }
