/*
 * Turns a JSON reply into two lists of ticket rows and sends the agent's choice to the owner.
 * OnInitWindow parses the stored reply and Fill builds the rows, leaving each ticket's id in the
 * user data of its buttons, where OnNotify finds it again. Viewing takes two steps: the click
 * stores the id in m_selected and tells the owner, and OpenTicketPage later builds the address
 * from it. Relating or creating a ticket closes the window after the report.
 */
#include "ui/webchat/CZTOldTicketDlg.h"

#include <json/json.h>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// A ticket row: the time gives way to the two buttons while the mouse is over the row.
class ZTListElementUI : public CListContainerElementUI {
 public:
  void DoEvent(TEventUI& event) override {
    // Moving onto one of the row's own buttons leaves the row as a control but not its area.
    const RECT area = GetPos();
    const bool inside = PtInRect(&area, event.ptMouse) != FALSE;
    // A leave event counts only when the pointer is outside the row: in a row from x = 0 to 300, a
    // leave at 250 keeps the buttons, while one at 320 hides them and brings the time back.
    if (event.Type == UIEVENT_MOUSEENTER || (event.Type == UIEVENT_MOUSELEAVE && !inside)) {
      const bool over = event.Type == UIEVENT_MOUSEENTER;
      if (CPaintManagerUI* manager = GetManager()) {
        for (const wchar_t* name : {L"btn_view", L"btn_item_relation"}) {
          if (CControlUI* c = manager->FindSubControlByName(this, name)) c->SetVisible(over);
        }
        if (CControlUI* time = manager->FindSubControlByName(this, L"label_time")) time->SetVisible(!over);
      }
    }
    CListContainerElementUI::DoEvent(event);
  }
};

// Only a JSON string counts; a missing key, a null or a number gives an empty text. The ticket
// must be a JSON object, which Tickets checks before the lookup by key.
std::wstring Field(const Json::Value& ticket, const char* key, bool base64) {
  const Json::Value& value = ticket[key];
  if (!value.isString()) return std::wstring();
  const std::wstring text = Utf8ToWide(value.asString());
  return base64 ? Base64ToWStr(text) : text;
}

std::vector<CZTOldTicketDlg::Ticket> Tickets(const Json::Value& array) {
  std::vector<CZTOldTicketDlg::Ticket> tickets;
  if (!array.isArray()) return tickets;
  for (const Json::Value& t : array) {
    if (!t.isObject()) continue;
    // The order follows the members of Ticket. Status and subject arrive in base64, the id and the
    // time as plain text.
    tickets.push_back({Field(t, "ticketId", false), Field(t, "ticketStatus", true), Field(t, "subject", true),
                       Field(t, "updateDT", false)});
  }
  return tickets;
}

}  // namespace

CZTOldTicketDlg::CZTOldTicketDlg(CZTClient* profile, const std::wstring& replyText, CZTOldTicketDlgCallback* owner)
    : CZTWindowImplBase(false), m_profile(profile), m_reply(replyText), m_owner(owner) {}

CZTOldTicketDlg::~CZTOldTicketDlg() = default;

bool CZTOldTicketDlg::ParseReply(const std::wstring& replyText, std::vector<Ticket>& contact,
                                 std::vector<Ticket>& company) {
  // Clearing both lists first means that a false result leaves them empty and not with the tickets
  // of an earlier call.
  contact.clear();
  company.clear();
  if (replyText.empty()) return false;
  const std::string bytes = WideToUtf8(replyText);
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  // Valid JSON such as "[]" is refused too, since the lookups below need an object. A missing list
  // is no failure: Tickets turns the null value into an empty list, so true does not promise any
  // ticket.
  if (!ParseOutsideJson(builder, bytes.data(), bytes.data() + bytes.size(), &root, &errors) || !root.isObject())
    return false;
  contact = Tickets(root["contacter"]);
  company = Tickets(root["company"]);
  return true;
}

// The match is exact and on the decoded text. Each listed colour has the alpha byte FF, so none of
// them can be mistaken for the 0 of an unknown status.
DWORD CZTOldTicketDlg::StatusColor(const std::wstring& status) {
  if (status == L"新建") return 0xFFED5565;
  if (status == L"已开启") return 0xFFF8AC59;
  if (status == L"待回应") return 0xFF1C84C6;
  if (status == L"已解决") return 0xFF1AB394;
  if (status == L"已关闭") return 0xFFD1DADE;
  return 0;
}

CControlUI* CZTOldTicketDlg::CreateControl(LPCTSTR pstrClass) {
  // Fill passes this dialog as the builder's callback, which is how the class name in the row's
  // markup becomes the row with the hover behaviour above.
  if (pstrClass && EqualNoCase(pstrClass, L"ZTListElementUI")) return new ZTListElementUI;
  return CZTWindowImplBase::CreateControl(pstrClass);
}

void CZTOldTicketDlg::Fill(CListUI* list, const std::vector<Ticket>& tickets) {
  if (!list) return;
  for (const Ticket& t : tickets) {
    // The first row loads the XML file; later rows, those of the second list included, are built
    // from the markup that m_itemBuilder keeps.
    CControlUI* item = m_itemBuilder.HasMarkup()
                           ? m_itemBuilder.Create(this, &m_PaintManager)
                           : m_itemBuilder.Create(L"oldticket_list_item.xml", nullptr, this, &m_PaintManager);
    // Rows already added stay in the list; the remaining tickets of this list are dropped.
    if (!item) {
      WriteLog(L"old tickets: no row could be built: " + m_itemBuilder.GetLastError());
      return;
    }
    list->Add(item);
    auto sub = [&](const wchar_t* name) { return m_PaintManager.FindSubControlByName(item, name); };
    if (CControlUI* label = sub(L"label_type")) {
      label->SetText(t.status.c_str());
      if (const DWORD color = StatusColor(t.status)) label->SetBkColor(color);
    }
    const std::wstring title = L"#" + t.id + L"  " + t.subject;
    if (CControlUI* label = sub(L"label_title")) {
      label->SetText(title.c_str());
      label->SetToolTip(title.c_str());
    }
    if (CControlUI* label = sub(L"label_time")) label->SetText(t.updated.c_str());
    // OnNotify sees only the button that was clicked, so each button carries the id itself.
    for (const wchar_t* name : {L"btn_view", L"btn_item_relation"}) {
      if (CControlUI* button = sub(name)) button->SetUserData(t.id.c_str());
    }
    item->SetUserData(t.id.c_str());
  }
}

void CZTOldTicketDlg::OnInitWindow() {
  CZTWindowImplBase::OnInitWindow();
  std::vector<Ticket> contact;
  std::vector<Ticket> company;
  // ParseReply runs before the test for an empty text, so both lists are set in any case. An empty
  // reply is not logged, and the log gets the length and not the customer's data.
  if (!ParseReply(m_reply, contact, company) && !m_reply.empty())
    WriteLog(L"old tickets: the reply of " + std::to_wstring(m_reply.size()) + L" characters is no JSON object");
  Fill(FindControlAs<CListUI>(L"_contacter_ticket_list", L"List"), contact);
  Fill(FindControlAs<CListUI>(L"_company_ticket_list", L"List"), company);
}

void CZTOldTicketDlg::OpenTicketPage(const std::wstring& passPhrase) {
  const std::wstring user = m_profile ? m_profile->login_name : std::wstring();
  OpenUrlInBrowser(L"http://" + CZTConfig::GetInstance().GetWebHost() + L"/vmt2016/ztapi/AutoLogin.php?UserName=" +
                   user + L"&PassPhrase=" + passPhrase + L"&url=" + WStrToBase64(kTicketPath + m_selected));
}

void CZTOldTicketDlg::RelateTyped() {
  CControlUI* edit = FindControl(L"edit_ticketid");
  const std::wstring id = edit ? std::wstring(edit->GetText()) : std::wstring();
  CZTLanguage& language = CZTLanguage::GetInstance();
  if (id.empty()) {
    CreateMessageBox(language.GetText(L"SaveUserInfoDlg", L"ticket_null", L"工单ID不能为空，请重新输入"), m_hWnd,
                     nullptr, 0);
    return;
  }
  // Only the digits 0 to 9 pass: "120" is accepted, while "#120" or "12 0" brings up the message
  // and leaves the dialog open for another try.
  for (wchar_t c : id) {
    if (c < L'0' || c > L'9') {
      CreateMessageBox(language.GetText(L"SaveUserInfoDlg", L"ticketid_nodigit", L"工单ID必须是纯数字，请重新输入"),
                       m_hWnd, nullptr, 0);
      return;
    }
  }
  if (m_owner) m_owner->OnRelateTicket(id);
  Close(1);
}

void CZTOldTicketDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_this") {
    if (CControlUI* relation = FindControl(L"hor_relation")) relation->SetVisible(!relation->IsVisible());
  } else if (name == L"btn_view") {
    const std::wstring id = msg.pSender->GetUserData().GetData();
    if (id.empty()) return;
    // The id is stored before the owner is told, because OpenTicketPage reads m_selected once the
    // pass phrase is there. The window stays open, so another ticket can be viewed.
    m_selected = id;
    if (m_owner) m_owner->OnViewTicket();
  } else if (name == L"btn_item_relation") {
    m_selected = msg.pSender->GetUserData().GetData();
    if (!m_selected.empty() && m_owner) m_owner->OnRelateTicket(m_selected);
    Close(1);
  } else if (name == L"btn_relation") {
    RelateTyped();
  } else if (name == L"btn_continue") {
    // Without an owner nobody could create the ticket, so the click does nothing and the window
    // stays open.
    if (!m_owner) return;
    m_owner->OnCreateNewTicket();
    Close(1);
  }
}

void CZTOldTicketDlg::OnFinalMessage(HWND hWnd) {
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // The owner may delete the dialog in this call, so nothing may follow it. After DetachOwner the
  // pointer is null and no call is made.
  if (m_owner) m_owner->OnOldTicketDlgClosed();
}
