#include "ui/chat/CZTSessionWindowsUI.h"

#include <cwchar>

#include "foundation/CZTLog.h"
#include "session/CZTClient.h"
#include "session/CZTContainer.h"
#include "session/CZTContainerWithUI.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTSupportUnit.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/chat/CZTSupportChatFrame.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/webchat/CZTExtensionDlg.h"

namespace {

// A session's message box: the box window and the go-between that speaks the session's
// interfaces. The window never deletes itself; this object deletes it after its final message,
// itself too for a self-deleting box, or leaves both to the owner, which deletes this.
class SessionMessageBox : public CZTMessageBoxInterface, public CZTMessageBoxDlgCallback {
 public:
  SessionMessageBox(bool selfDeleting, const std::wstring& text, bool question, int callerId,
                    CZTSessionMessageBoxCallback* owner)
      : m_selfDeleting(selfDeleting),
        m_owner(owner),
        m_box(new CZTMessageBoxDlg(false, nullptr, text, question, 0, callerId, this)) {}
  ~SessionMessageBox() override {
    if (m_box->GetHWND() && IsWindow(m_box->GetHWND())) {
      m_closing = true;
      DestroyWindow(m_box->GetHWND());
    }
    delete m_box;
  }
  bool Create(HWND ownerWindow, const std::wstring& caption) {
    if (!m_box->CreateWithStyle(ownerWindow, caption.c_str())) return false;
    DuiLib::CControlUI* title = m_box->FindControl(L"label_title");
    if (title && !caption.empty()) title->SetText(caption.c_str());
    m_box->CenterWindow();
    m_box->ShowWindow(true);
    return true;
  }

  void Show() override {
    if (IsWindowOpen()) m_box->ShowWindow(true);
  }
  void Close() override {
    if (IsWindowOpen()) m_box->Close(IDOK);
  }
  bool IsWindowOpen() const override { return m_box->GetHWND() && IsWindow(m_box->GetHWND()); }

  void OnMessageBoxResult(int callerId, bool ok) override {
    if (m_owner) m_owner->OnMessageBoxResult(callerId, ok);
  }
  void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg*) override {
    if (m_closing) return;  // the destructor destroys the window
    if (m_selfDeleting || !m_owner) {
      delete this;
      return;
    }
    m_owner->OnMessageBoxClosed(callerId, this);
  }

 private:
  bool m_selfDeleting;
  bool m_closing = false;
  CZTSessionMessageBoxCallback* m_owner;
  CZTMessageBoxDlg* m_box;
};

}  // namespace

CZTChatDlgInterface* CZTSessionWindowsUI::CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient& ownProfile,
                                                           const CZTClient& peerProfile) {
  // The profiles are the hub's and the unit's own, which outlive the window; the window adds to
  // the agent's emotion folder through its profile.
  auto* self = const_cast<CZTClient*>(&ownProfile);
  auto* peer = const_cast<CZTClient*>(&peerProfile);
  const std::wstring title = peer->GetDisplayName();
  CZTChatDlg* chat = nullptr;
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  // A support session's chat is the support chat window, with the session's summary record and
  // the hub's service types.
  if (auto* unit = dynamic_cast<CZTSupportUnit*>(owner)) {
    auto* support = new CZTSupportChatDlg(&unit->ConnectUserInfo(), false, unit->IsColleague());
    auto* supportHub = dynamic_cast<CZTSupportContainer*>(m_hub);
    support->Init(record, self, peer, supportHub ? &supportHub->GetServices() : nullptr, unit);
    support->SetContactLookups(m_lookups ? m_lookups : this);
    chat = support;
  } else {
    chat = new CZTChatDlg();
    chat->Init(record, self, peer, title, owner);
  }
  // Made hidden: the unit shows it when the session shows its chat.
  if (!chat->Create(nullptr, title.c_str(), CZTWindowImplBase::kCreateStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0)) {
    WriteLog(L"the chat window of " + peer->GetAccount() + L" could not be made");
    delete chat;
    return nullptr;
  }
  chat->CenterWindow();
  if (dynamic_cast<CZTSupportChatDlg*>(chat)) WriteLog(L"the support chat window of " + peer->GetAccount() + L" is open", L"ui");
  // The frame keeps it pending: the session's ShowChat takes it into the frame's list.
  if (CZTSupportChatFrame* frame = CZTSupportChatFrame::Instance()) frame->AddChat(chat, title, L"", false);
  return chat;
}

namespace {

// The main window of the hub, while it has one (the controller forgets it before it goes).
CZTMainDlg* MainWindowOf(CZTContainer* hub) {
  auto* withUi = dynamic_cast<CZTContainerWithUI*>(hub);
  CZTUIContainerInterface* ui = withUi ? withUi->GetUI() : nullptr;
  return ui ? dynamic_cast<CZTMainDlg*>(ui->GetMainDlg()) : nullptr;
}

}  // namespace

void CZTSessionWindowsUI::LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts,
                                          int kind, int tag) {
  if (CZTMainDlg* main = MainWindowOf(m_hub)) main->LookupCompanies(requester, std::move(texts), kind, tag);
}

void CZTSessionWindowsUI::CancelLookups(CZTUserListUIDateChange* requester) {
  if (CZTMainDlg* main = MainWindowOf(m_hub)) main->CancelLookups(requester);
}

void CZTSessionWindowsUI::UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName) {
  if (CZTMainDlg* main = MainWindowOf(m_hub)) main->UpdateCustomerCompany(account, companyName);
}

CZTExtensionDlgInterface* CZTSessionWindowsUI::CreateExtensionDialog(const std::wstring& title, const std::wstring& address,
                                                                     int width, int height, CZTExtensionDlgCallback* owner,
                                                                     HWND ownerWindow) {
  // Page addresses carry the agent's login token: the log shows it masked.
  std::wstring shown = address.substr(0, 300);
  for (const wchar_t* key : {L"PassPhrase=", L"AuthCode="}) {
    const size_t keyLength = std::wcslen(key);
    for (size_t at = shown.find(key); at != std::wstring::npos; at = shown.find(key, at)) {
      at += keyLength;
      const size_t end = shown.find(L'&', at);
      shown.replace(at, end == std::wstring::npos ? std::wstring::npos : end - at, L"****");
    }
  }
  WriteLog(L"a session's page window opens: " + shown, L"ui");
  auto* dialog = new CZTExtensionDlg(false, title, address, width, height, owner);
  if (!dialog->CreateWithStyle(ownerWindow && IsWindow(ownerWindow) ? ownerWindow : nullptr, title.c_str())) {
    WriteLog(L"the page window of a session could not be made", L"ui");
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

CZTMessageBoxInterface* CZTSessionWindowsUI::CreateMessageBox(bool selfDeleting, const std::wstring& text,
                                                             const std::wstring& caption, int, int buttons,
                                                             int callerId, CZTSessionMessageBoxCallback* owner,
                                                             HWND ownerWindow) {
  auto* box = new SessionMessageBox(selfDeleting, text, buttons != 0, callerId, owner);
  if (!box->Create(ownerWindow && IsWindow(ownerWindow) ? ownerWindow : nullptr, caption)) {
    delete box;
    return nullptr;
  }
  if (owner) owner->OnMessageBoxShown(callerId);
  return box;
}
