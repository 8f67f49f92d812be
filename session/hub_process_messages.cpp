// The hub's hidden window as other local processes reach it: a second agentdesk, the launcher,
// an SDK caller and the senders of the ticket and main-window notices; and the clipboard text
// that peers hand the agent.
//
// Only processes of the agent's own user reach the window at all: the platform's message socket
// refuses every other user's connection. The two start-link messages (2231, 2232) are this
// window's own, posted after the copy-data was read with a number drawn at the start, and are
// refused without it: the copy-data is the one way in, so the link acted on is always one that
// was logged.
#include <atomic>
#include <cstring>
#include <cwctype>
#include <random>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainerWithUI.h"
#include "session/CZTUnit.h"
#include "session/hub_message_texts.h"

namespace {

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring bb = b;
  if (a.size() != bb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(bb[i])) return false;
  return true;
}

}  // namespace

WPARAM CZTContainerWithUI::SelfPostToken() {
  if (m_selfPostToken == 0) {
    std::random_device random;
    while (m_selfPostToken == 0) m_selfPostToken = (static_cast<WPARAM>(random()) << 32) ^ random();
  }
  return m_selfPostToken;
}

bool CZTContainerWithUI::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case kMessageBringForward:
      WriteLog(L"asked to come to the front");
      if (m_ui && !CZTConfig::GetInstance().IsSdkMode()) {
        WriteLog(L"receive from other agentdesk that show ui");
        m_ui->ShowMainOrLoginWindow();
      }
      return true;
    case kMsgStartLink:
      if (wParam != SelfPostToken()) {
        WriteLog(L"message 2231 not posted by this window ignored: a start link comes as copy-data");
        return true;
      }
      OnStartLink();
      return true;
    case kMsgLauncherLink:
      if (wParam != SelfPostToken()) {
        WriteLog(L"message 2232 not posted by this window ignored: a start link comes as copy-data");
        return true;
      }
      if (!OnLauncherLink()) return false;
      break;
    case kMsgHideTicketCount:
      if (m_ui && m_ui->GetMainWindow()) m_ui->HideTicketCount();
      break;
    case kMsgTicketNotice:
      if (m_ui && m_ui->GetMainWindow()) m_ui->OnHubMessage2240();
      break;
    case kMsgSdkNotify:
      if (!CZTConfig::GetInstance().IsSdkMode()) {
        WriteLog(L"Receive WM_SDK_NOTIFY_MSG message, ignore");
        return false;
      }
      OnSdkCommand();
      return true;
    case WM_DESTROY:
      UnregisterClipboardListener();
      break;
    case WM_CLIPBOARDUPDATE:
      OnClipboardUpdate();
      return true;
    default:
      break;
  }
  return CZTContainer::HandleMessage(window, message, wParam, lParam);
}

bool CZTContainerWithUI::OnCopyData(const COPYDATASTRUCT* data) {
  if (!data) {
    WriteLog(L"copy-data without its record ignored");
    return true;
  }
  const ULONG_PTR kind = data->dwData;
  if (data->cbData > kMaxCopyDataBytes || (data->cbData > 0 && !data->lpData)) {
    WriteLog(L"copy-data of kind " + std::to_wstring(kind) + L" with " + std::to_wstring(data->cbData) +
             L" bytes refused: " + (data->lpData ? L"longer than any request" : L"no data"));
    return true;
  }
  switch (kind) {
    case kCopyDataCommandLine: {
      if (data->cbData % 2 != 0) {
        WriteLog(L"copy-data of kind 2231 with an odd byte count is no UTF-16 text: ignored");
        return true;
      }
      const std::wstring text = WideTextFromCopyData(data);
      WriteLog(L"receive from other agentdesk that " + MaskSecretsForLog(text));
      if (text.empty()) return true;
      CZTStartupParam::GetInstance().ParseCommandLine(text);
      m_window.PostMessage(kMsgStartLink, SelfPostToken(), 0);
      return true;
    }
    case kCopyDataLauncherLink: {
      const std::wstring text = NarrowTextFromCopyData(data);
      WriteLog(L"receive from other agentdesk that " + MaskSecretsForLog(text));
      if (text.find(std::wstring(L"-URL=\"") + CZTStartupParam::kScheme) == std::wstring::npos ||
          text.find(L"imparam=") == std::wstring::npos) {
        WriteLog(L"the launcher's text holds no start link with imparam: ignored");
        return true;
      }
      CZTStartupParam::GetInstance().ParseCommandLine(text);
      m_window.PostMessage(kMsgLauncherLink, SelfPostToken(), 0);
      return true;
    }
    case kCopyDataIgnored:
      WriteLog(L"copy-data of kind 2233 ignored");
      return true;
    case kCopyDataOpenTicket: {
      ZTTicketRequest ticket;
      const std::wstring text = data->cbData % 2 == 0 ? WideTextFromCopyData(data) : std::wstring();
      if (!SplitTicketText(text, ticket)) {
        WriteLog(L"copy-data of kind 2234 without the ticket's id, type and extra part ignored: " +
                 MaskSecretsForLog(text));
        return false;
      }
      OpenTicket(ticket.id, ticket.extra, ticket.type);
      return true;
    }
    default:
      WriteLog(L"copy-data of unknown kind " + std::to_wstring(kind) + L" ignored");
      return true;
  }
}

void CZTContainerWithUI::OnStartLink() {
  WriteLog(L"start parameters of the other agentdesk taken over");
  CZTStartupParam& startup = CZTStartupParam::GetInstance();
  const std::wstring customer = startup.GetCustomerId();
  if (customer.empty()) return;
  if (!m_ui || !m_ui->GetMainWindow()) return;
  // Used once: a later bring-forward must not connect again.
  if (m_ui->ConnectByStartLink(customer, startup.GetCustomInfo())) startup.SetCustomerId(L"");
}

bool CZTContainerWithUI::OnLauncherLink() {
  CZTStartupParam& startup = CZTStartupParam::GetInstance();
  const int state = CZTConfig::GetInstance().GetPeerState(true);
  if (state == 1 || state == 4) {
    if (startup.GetUserName().empty() || startup.GetPassword().empty()) {
      WriteLog(L"IM Call Msg:username or password is empty");
      return false;
    }
    if (m_ui && m_ui->IsShowingLoginDialog()) {
      CZTConfig::GetInstance().SetSupportMode(L"plugin");
      m_ui->LoginWith(startup.GetUserName(), startup.GetPassword());
    }
    return true;
  }
  if (state == 2 && EqualsNoCase(startup.GetAction(), L"remote") && !startup.GetUniqueId().empty()) {
    if (m_ui && m_ui->GetMainWindow()) {
      // The link is used once: one that a running connect turned away is dropped.
      if (!m_ui->ConnectForLink(startup.GetUniqueId(), startup.GetConnectToken(), 0, startup.GetCustomInfo(),
                                startup.GetSessionId())) {
        WriteLog(L"IM Call Msg:remote link to " + startup.GetUniqueId() + L" not connected, dropped");
      }
      startup.SetAction(L"");
      startup.SetUniqueId(L"");
      startup.SetConnectToken(L"");
      startup.SetSessionId(L"");
    }
    return true;
  }
  WriteLog(L"IM Call Msg:sdk state=" + std::to_wstring(state) + L", action=" + startup.GetAction() + L", ignore");
  return true;
}

void CZTContainerWithUI::OnSdkCommand() {
  WriteLog(L"Receive WM_SDK_NOTIFY_MSG message in SDK");
  CZTConfig& config = CZTConfig::GetInstance();
  const std::string text = config.GetExternalConfig().GetValue("CommandParam");
  WriteLog(L"CommandParam:" + MaskSecretsForLog(Utf8ToWide(text)));
  if (text.empty()) return;
  ZTSdkCommand command;
  std::string error;
  if (!ParseSdkCommand(text, command, error)) {
    WriteLog(L"the SDK command is no JSON object: " + Utf8ToWide(error));
    return;
  }
  const std::wstring param = Utf8ToWide(command.param);
  if (command.command == "exit") {
    RequestExit(false);
  } else if (command.command == "connect") {
    config.GetConnectionStatus(command.param, SdkConnect(param));
  } else if (command.command == "play") {
    std::wstring reason;
    if (!IsRecordingFile(param, reason)) {
      WriteLog(L"SDK play of " + param + L" refused: " + reason);
      return;
    }
    PlayRecording(param);
  } else if (command.command == "closeremote") {
    const HWND viewer = m_viewerHost ? m_viewerHost->FindViewer(command.param) : nullptr;
    if (viewer && IsWindow(viewer)) PostMessageW(viewer, WM_CLOSE, 0, 0);
  } else {
    WriteLog(L"unknown SDK command " + Utf8ToWide(command.command) + L" ignored");
  }
}

int CZTContainerWithUI::SdkConnect(const std::wstring& customer) {
  const int state = CZTConfig::GetInstance().GetPeerState(true);
  if (state < 1) return kSdkStatusNotSignedIn;
  if (state == 2) {
    if (customer.size() != 9 || !m_ui || !m_ui->GetMainWindow()) return kSdkStatusBadId;
    return m_ui->ConnectByStartLink(customer, L"") ? kSdkStatusConnecting : kSdkStatusFailed;
  }
  if (state == 5 || state == 6) return kSdkStatusFailed;
  return kSdkStatusNotSignedIn;
}

bool CZTContainerWithUI::OpenTicket(const std::wstring& id, const std::wstring& extra, const std::wstring& type) {
  if (type == L"remote") {
    const std::string peer = WideToAnsi(id);
    CZTUnit* open = nullptr;
    EnterCriticalSection(&m_unitsLock);
    for (auto& [key, unit] : m_units) {
      if (key.first == peer && unit->GetChatDialog()) {
        open = unit;
        break;
      }
    }
    if (open) open->GetChatDialog()->ShowChat();
    LeaveCriticalSection(&m_unitsLock);
    if (open) return false;
    // The ticket's own chat window belongs to the support session, which does not open one yet.
    WriteLog(L"On Open Ticket " + id + L": no chat window of a ticket can be opened");
    return false;
  }
  if (type == L"chat" || type == L"callcenter") {
    if (m_ui && m_ui->GetMainWindow()) m_ui->OpenTicket(id, extra, type == L"callcenter");
  } else {
    WriteLog(L"On Open Ticket " + id + L", type error:" + type);
    return false;
  }
  WriteLog(L"On Open Ticket " + id + L", type is " + type);
  return true;
}

// Clipboard ------------------------------------------------------------------------------------

namespace {

// The clipboard sequence number last looked at, one for the process as the clipboard is one.
std::atomic<DWORD> g_lastClipboardSequence{0};
// The same text copied again counts as a new copy once this long has passed.
constexpr DWORD kSameClipboardTextMs = 7000;

}  // namespace

void CZTContainerWithUI::RegisterClipboardListener() {
  if (!IsWindow(GetWindowHandle())) {
    WriteLog(L"Register ClipBoard fail hWnd is not a window");
    return;
  }
  // The format listener is always there on this platform: no clipboard-viewer chain is kept.
  if (AddClipboardFormatListener(GetWindowHandle())) {
    m_clipboardListening = true;
    return;
  }
  WriteLog(L"Register ClipBoard listener fail:" + std::to_wstring(GetLastError()));
}

void CZTContainerWithUI::UnregisterClipboardListener() {
  if (!m_clipboardListening) return;
  m_clipboardListening = false;
  RemoveClipboardFormatListener(GetWindowHandle());
}

void CZTContainerWithUI::OnClipboardUpdate() {
  const DWORD now = GetClock().Now();
  const DWORD sequence = GetClipboardSequenceNumber();
  if (g_lastClipboardSequence.exchange(sequence) == sequence) {
    m_clipboardTick = now;
    return;
  }
  std::wstring text;
  if (!ReadClipboardText(text)) return;
  if (text != m_clipboardText) {
    m_clipboardText = text;
  } else if (now - m_clipboardTick <= kSameClipboardTextMs) {
    return;
  }
  m_clipboardTick = now;
  EnterCriticalSection(&m_unitsLock);
  for (const auto& entry : m_units) entry.second->SendClipboardText(text);
  LeaveCriticalSection(&m_unitsLock);
}

bool CZTContainerWithUI::ReadClipboardText(std::wstring& text) {
  SetLastError(NO_ERROR);
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    // No text on the clipboard is no failure: a picture or a file list is not relayed.
    if (GetLastError() != NO_ERROR) WriteLog(L"Clipboard Msg, Check Format Fail:" + std::to_wstring(GetLastError()));
    return false;
  }
  if (!OpenClipboard(GetWindowHandle())) {
    WriteLog(L"Clipboard Msg, Open Fail:" + std::to_wstring(GetLastError()));
    return false;
  }
  bool read = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The block holds the text with its terminator; a block without one is read to its end.
      const size_t most = GlobalSize(data) / sizeof(wchar_t);
      size_t length = 0;
      while (length < most && locked[length] != L'\0') ++length;
      text.assign(locked, length);
      GlobalUnlock(data);
      read = true;
    } else {
      WriteLog(L"Clipboard Msg, Lock Mem Fail:" + std::to_wstring(GetLastError()));
    }
  } else {
    WriteLog(L"Clipboard Msg, Get Data Fail:" + std::to_wstring(GetLastError()));
  }
  CloseClipboard();
  return read;
}

void CZTContainerWithUI::OnClipboardText(const std::wstring& text) {
  if (text == m_clipboardText) return;
  m_clipboardTick = GetClock().Now();
  m_clipboardText = text;
  // The log shows the text as the peer's other messages are shown: masked when it looks secret.
  const std::wstring shown = MaskSecretsForLog(text);
  if (!OpenClipboard(GetWindowHandle())) {
    WriteLog(L"Recv ClipBoard Msg [" + shown + L"] Open fail:" + std::to_wstring(GetLastError()));
    return;
  }
  EmptyClipboard();
  // The platform's wide text with its terminating NUL, as every clipboard text block holds it.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!memory) {
    WriteLog(L"Recv Clipboard msg [" + shown + L"] alloc fail:" + std::to_wstring(GetLastError()));
    CloseClipboard();
    return;
  }
  auto* target = static_cast<unsigned char*>(GlobalLock(memory));
  if (!target) {
    WriteLog(L"Recv Clipboard msg [" + shown + L"] lock data fail:" + std::to_wstring(GetLastError()));
    GlobalFree(memory);
    CloseClipboard();
    return;
  }
  std::memcpy(target, text.c_str(), bytes);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}
