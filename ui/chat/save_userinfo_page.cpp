// The after-service window's page mode and its exchange with the customer's CRM: the page bridge
// as the form, the JSON texts the page gets, and the CRM contact matched by mobile, created or
// updated.
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/CZTLog.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/webchat/CZTWebUI.h"
#include "webapi/web_text.h"

using namespace DuiLib;

namespace {

const wchar_t kLogTag[] = L"SaveUserInfoDlg";

// A JSON string literal of the text, as wide text.
std::wstring Quoted(const std::wstring& text) { return Utf8ToWide(webtext::JsonString(text)); }

// Gives empty text for a missing member, a non-object or any value that is not a string; a cid
// sent as the number 12 also reads as empty. The conditional yields a copy, which the reference
// keeps alive.
std::wstring Member(const Json::Value& object, const char* name) {
  const Json::Value& value = object.isObject() ? object[name] : Json::Value();
  return value.isString() ? Utf8ToWide(value.asString()) : std::wstring();
}

}  // namespace

// Quoted escapes each value, so a quote in a name stays inside its string and can't add members to
// the object.
std::wstring CZTSaveUserInfoDlg::ContactText(const std::wstring& crmId, const std::wstring& name,
                                             const std::wstring& note) {
  return L"{\"UserCrmId\":" + Quoted(crmId) + L",\"UserName\":" + Quoted(name) + L",\"Note\":" + Quoted(note) + L"}";
}

std::wstring CZTSaveUserInfoDlg::ContactTextWithClosing(const std::wstring& crmId, const std::wstring& name,
                                                        const std::wstring& note, bool close) {
  std::wstring text = ContactText(crmId, name, note);
  // Drops the closing brace so that Close can follow as the last member; ContactText must
  // therefore keep ending in one. With close true, {...} becomes {...,"Close":"1"}.
  text.pop_back();
  return text + L",\"Close\":\"" + (close ? L"1" : L"0") + L"\"}";
}

std::wstring CZTSaveUserInfoDlg::CompanyText(const std::wstring& companyId, const std::wstring& companyName) {
  return L"{\"company_id\":" + Quoted(companyId) + L",\"company_name\":" + Quoted(companyName) + L"}";
}

std::wstring CZTSaveUserInfoDlg::RelatedTicketText(const std::wstring& ticketId) {
  return L"{\"type\":\"1\",\"ticketId\":" + Quoted(ticketId) + L"}";
}

CControlUI* CZTSaveUserInfoDlg::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass && std::wstring(pstrClass) == L"WebUI") {
    m_pageControl = new CZTWebUI(this, &m_PaintManager);
    return m_pageControl;
  }
  return CZTWindowImplBase::CreateControl(pstrClass);
}

void CZTSaveUserInfoDlg::LoadPage(const std::wstring& url, const std::wstring& baseUrl) {
  // Only a web address of the vendor's, as the session built it, is loaded.
  if (url.rfind(L"http://", 0) != 0 && url.rfind(L"https://", 0) != 0) {
    WriteLog(L"the after-service page is no web address: not loaded", kLogTag);
    return;
  }
  if (m_pageControl) m_pageControl->LoadUrl(url, baseUrl);
}

void CZTSaveUserInfoDlg::CallPageFunction(const std::wstring& name, const std::wstring& text) {
  if (!m_pageControl) return;
  m_pageControl->CallScript(name, text.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>{text});
}

// Hands a text to the page through the message loop, not inside the caller. Once posted, the copy
// belongs to the message and OnPageMessage deletes it; with no window or a failed post it is
// deleted here.
void CZTSaveUserInfoDlg::PostPageText(UINT message, const std::wstring& text) {
  auto* copy = new std::wstring(text);
  if (!m_hWnd || !::PostMessageW(m_hWnd, message, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

// Takes over the text posted by PostPageText, so it is freed on every path after that. Other
// messages return false before lParam is touched, since it need not be a string pointer there.
bool CZTSaveUserInfoDlg::OnPageMessage(UINT message, LPARAM lParam) {
  if (message != kSetUserInfoMessage && message != kSetCompanyInfoMessage) return false;
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
  if (!text) return true;
  if (message == kSetUserInfoMessage) {
    WriteLog(L"IE JsName: SetUserInfo param:" + *text, kLogTag);
    CallPageFunction(L"SetUserInfo", *text);
  } else {
    // Script names are case-sensitive: this one starts with a small s, unlike SetUserInfo.
    CallPageFunction(L"setCompanyInfo", *text);
  }
  return true;
}

// The page ---------------------------------------------------------------------------------------

void CZTSaveUserInfoDlg::OnLoadState(int) {
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) {
    tabs->SelectItem(1);
    tabs->SetVisible(true);
  }
  if (m_pageControl) m_pageControl->SetVisible(true);
}

void CZTSaveUserInfoDlg::OnCloseRequest() { CloseOnce(); }

void CZTSaveUserInfoDlg::OnPopMessage(const std::wstring& text) {
  WriteLog(L"Save User Info Dlg Pop Message:" + text, kLogTag);
}

void CZTSaveUserInfoDlg::OnBindCompany() {
  if (m_bindingForbidden) {
    MessageText(CZTLanguage::GetInstance().GetText(L"SaveUserInfoDlg", L"forbid_bind", L"对不起，您没有权限进行该操作！"));
    return;
  }
  OpenBindDialog();
}

void CZTSaveUserInfoDlg::OnChangeContactPhoneNumber(const std::wstring& name, const std::wstring& mobile,
                                                    const std::wstring& note) {
  if (!m_owner) return;
  // The values are kept for the reply: OnCrmContactResult looks for this mobile and, when the CRM
  // has nothing, creates a contact from all three.
  m_owner->QueryMobileOnCrm(mobile);
  m_contactName = name;
  m_contactMobile = mobile;
  m_contactNote = note;
}

// Passes the form to the owner in both modes; without the CRM the window then closes at once. With
// it, known company and contact ids mean an update, a known company and some input without a
// contact id mean a creation, and otherwise just the closing text is posted.
void CZTSaveUserInfoDlg::OnClickSubmit(const std::wstring& name, const std::wstring& mobile,
                                       const std::wstring& note) {
  if (m_owner) m_owner->UpdateContactInfo(m_companyName, name, mobile, note);
  if (!CrmMode()) {
    CloseOnce();
    return;
  }
  m_contactName = name;
  m_contactMobile = mobile;
  m_contactNote = note;
  const std::wstring closing = ContactTextWithClosing(m_crmContactId, name, note, true);
  if (!m_owner) {
    PostPageText(kSetUserInfoMessage, closing);
  } else if (!m_crmCompanyId.empty() && !m_crmContactId.empty()) {
    m_owner->SaveCrmContact(m_crmCompanyId, m_crmContactId, name, mobile, note);
    PostPageText(kSetUserInfoMessage, closing);
  } else if (m_crmCompanyId.empty() || (name.empty() && note.empty() && mobile.empty())) {
    PostPageText(kSetUserInfoMessage, closing);
  } else {
    // The closing text goes with the creation's reply.
    CreateCrmContact(name, mobile, note, 1);
  }
  // Closing is left to the timer: the posted text has not reached the page yet, and a creation's
  // reply may still be due.
  SetTimer(kSubmitTimer, kSubmitCloseMs);
}

void CZTSaveUserInfoDlg::OnOpenTicket(const std::wstring& ticketId) {
  if (ticketId.empty() || !m_owner) return;
  m_ticketId = ticketId;
  m_owner->RequestToken(99);
}

// Type 0 brings the id of a ticket, which the record takes; type 1 opens the earlier tickets with
// the text and is ignored while that window is open.
void CZTSaveUserInfoDlg::OnTicketInfo(const std::wstring& type, const std::wstring& text) {
  if (type == L"0") {
    SetTicket(text);
    if (m_owner) m_owner->TicketReplyOnStart(L"0");
  } else if (type == L"1" && !m_oldTicketDlg) {
    OpenOldTickets(text);
  }
}

void CZTSaveUserInfoDlg::SetTicket(const std::wstring& ticketId) {
  m_ticketId = ticketId;
  m_record->ticketId = ticketId;
}

// Earlier tickets --------------------------------------------------------------------------------

void CZTSaveUserInfoDlg::OpenOldTickets(const std::wstring& text) {
  if (m_oldTicketDlg) {
    m_oldTicketDlg->ShowWindow(true, true);
    return;
  }
  m_oldTicketDlg = new CZTOldTicketDlg(const_cast<CZTClient*>(m_ownProfile), text, this);
  // OnOldTicketDlgClosed is for a window that was open, so one that could not be made is deleted
  // here; a pointer left set would make the next call show it.
  if (!m_oldTicketDlg->CreateWithStyle(m_hWnd, L"")) {
    WriteLog(L"the earlier-tickets window could not be made", kLogTag);
    delete m_oldTicketDlg;
    m_oldTicketDlg = nullptr;
    return;
  }
  m_oldTicketDlg->CenterWindow();
  m_oldTicketDlg->ShowWindow(true, true);
}

// Deletes the window, so the caller must not use it afterwards; clearing the pointer lets
// OpenOldTickets make a new one.
void CZTSaveUserInfoDlg::OnOldTicketDlgClosed() {
  if (CControlUI* create = FindControl(L"btn_createticket")) create->SetEnabled(true);
  delete m_oldTicketDlg;
  m_oldTicketDlg = nullptr;
}

void CZTSaveUserInfoDlg::OnViewTicket() {
  if (m_owner) m_owner->RequestToken(101);
}

void CZTSaveUserInfoDlg::OnRelateTicket(const std::wstring& ticketId) {
  SetTicket(ticketId);
  if (m_owner) m_owner->TicketReplyOnStart(L"1");
}

void CZTSaveUserInfoDlg::OnCreateNewTicket() {
  if (m_pageMode) {
    CallPageFunction(L"C_create", L"{\"type\":\"0\"}");
    return;
  }
  if (!m_owner) return;
  ShowLoadingTicket();
  m_owner->TicketCreate();
}

// The customer's CRM -------------------------------------------------------------------------------

void CZTSaveUserInfoDlg::CreateCrmContact(const std::wstring& name, const std::wstring& mobile,
                                          const std::wstring& note, int closing) {
  if (!m_owner) return;
  // Queued before the request, one entry per creation, and taken off in the same order by
  // OnBindContactResult. With a 0 from a lookup and then a 1 from a submit, the first reply is
  // read as 0 and the second as 1, so replies must come in request order.
  m_pendingCreations.push_back(closing);
  m_owner->BindCrmContact(m_crmCompanyId, name, mobile, note, closing);
}

void CZTSaveUserInfoDlg::OnCrmContactResult(bool ok, const std::string& text) {
  // A failed query and an empty reply both count as no contact found. The 0 marks a creation that
  // does not tell the page to close.
  if (!ok || text.empty()) {
    if (m_owner && !m_crmCompanyId.empty()) CreateCrmContact(m_contactName, m_contactMobile, m_contactNote, 0);
    return;
  }
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
    WriteLog(L"the CRM's contacts of the mobile are no JSON object: ignored", kLogTag);
    return;
  }
  std::vector<std::string> names = root.getMemberNames();
  // Sorted as text so the companies are visited in a fixed order: key 10 comes before key 9.
  std::sort(names.begin(), names.end());
  for (const std::string& key : names) {
    const Json::Value& member = root[key];
    // isObject is tested first because asking a JSON value of another type for a member by name is
    // an error in JsonCpp.
    if (!member.isObject() || !member["contactor"].isArray()) continue;
    for (const Json::Value& contact : member["contactor"]) {
      if (Member(contact, "cmobile") != m_contactMobile) continue;
      ApplyCrmContact(AnsiToWide(key), Member(contact, "cid"), Member(contact, "crealname"), Member(contact, "cmobile"),
                      Member(contact, "cremark"), Member(member["company"], "companyname"));
      break;
    }
  }
}

void CZTSaveUserInfoDlg::ApplyCrmContact(const std::wstring& companyKey, const std::wstring& cid,
                                         const std::wstring& name, const std::wstring& mobile,
                                         const std::wstring& note, const std::wstring& companyName) {
  // In page mode the page shows the contact, so the record and the controls are left alone. A
  // company already known is kept in both modes.
  if (m_pageMode) {
    m_crmContactId = cid;
    PostPageText(kSetUserInfoMessage, ContactText(cid, name, note));
    if (m_crmCompanyId.empty()) {
      m_crmCompanyId = companyKey;
      m_companyName = companyName;
      PostPageText(kSetCompanyInfoMessage, CompanyText(m_crmCompanyId, companyName));
    }
    return;
  }
  m_record->userCrmId = cid;
  // Only empty controls are filled, so what the agent typed stays. The note goes to edit_computer.
  const auto fillEmpty = [this](const wchar_t* control, const std::wstring& value) {
    if (ControlText(control).empty()) SetControlText(control, value);
  };
  fillEmpty(L"edit_contactperson", name);
  fillEmpty(L"edit_phone", mobile);
  fillEmpty(L"edit_computer", note);
  if (m_crmCompanyId.empty()) {
    m_crmCompanyId = companyKey;
    m_record->companyCrmId = companyKey;
    m_companyName = companyName;
    SetControlText(L"label_companyname", companyName, true);
    m_record->companyName = companyName;
  }
}

void CZTSaveUserInfoDlg::OnBindContactResult(bool ok, const std::string& text) {
  int closing = 0;
  // Taken off before the reply is judged: a failed creation uses up its entry too, or the next
  // reply would get the wrong flag. An empty queue counts as 0.
  if (!m_pendingCreations.empty()) {
    closing = m_pendingCreations.front();
    m_pendingCreations.pop_front();
  }
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  const bool parsed = ok && !text.empty() &&
                      ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors) &&
                      root.isObject();
  if (!parsed) {
    if (ok && !text.empty()) WriteLog(L"the CRM's reply to the new contact is no JSON object", kLogTag);
    // OnClickSubmit posts no closing text when it starts a creation, so a failed one must still
    // send it.
    if (m_pageMode && closing == 1)
      PostPageText(kSetUserInfoMessage, ContactTextWithClosing(m_crmContactId, m_contactName, m_contactNote, true));
    return;
  }
  m_record->userCrmId = Member(root, "cid");
  if (m_pageMode)
    PostPageText(kSetUserInfoMessage,
                 ContactTextWithClosing(m_crmContactId, m_contactName, m_contactNote, closing == 1));
}
