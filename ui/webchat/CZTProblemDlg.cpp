/*
 * Shows one waiting customer and can ask the owner to cancel the dispatch. SetInfo writes the
 * texts straight into the controls and keeps only the four ids that a later cancel click needs, so
 * the window's controls must exist before it is called. SetServiceTimes fills in the period
 * separately.
 */
#include "ui/webchat/CZTProblemDlg.h"

#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"

using namespace DuiLib;

CZTProblemDlg::CZTProblemDlg(CZTProblemDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

void CZTProblemDlg::SetField(const wchar_t* name, const std::wstring& text, bool tip) {
  CControlUI* control = FindControl(name);
  if (!control) return;
  control->SetText(text.c_str());
  if (tip) control->SetToolTip(text.c_str());
}

void CZTProblemDlg::SetInfo(const ZTWaitUserInfo& item, const std::wstring& peerId, const std::wstring& proxyId) {
  m_dispatchSupportId = item.dispatch_support_id;
  m_supportId = item.support_id;
  m_peerId = peerId;
  m_proxyId = proxyId;
  // A non-empty target id marks a dispatched customer; it decides both the cancel button and the
  // title.
  const bool dispatched = !item.target_unique_id.empty();
  if (CControlUI* cancel = FindControl(L"btn_cancel_dispatch")) cancel->SetVisible(dispatched);
  CZTLanguage& language = CZTLanguage::GetInstance();
  SetField(L"label_title",
           peerId + (dispatched ? language.GetText(kSection, L"title1", L"的派单信息")
                                : language.GetText(kSection, L"title2", L"的排队信息")),
           false);
  SetField(L"text_company", item.company_name, false);
  std::wstring computer = item.computer_name;
  if (!item.custom_info.empty()) {
    // "name:value" shows its name; anything else shows as it came.
    const size_t colon = item.custom_info.find(L':');
    // Exactly one colon makes two parts: "PC:7" shows "PC", "a:b:c" shows whole, and ":7" shows an
    // empty text. Non-empty custom info replaces the computer name in each case.
    const bool twoParts = colon != std::wstring::npos && item.custom_info.find(L':', colon + 1) == std::wstring::npos;
    computer = twoParts ? item.custom_info.substr(0, colon) : item.custom_info;
  }
  SetField(L"text_computer", computer, true);
  SetField(L"contact_person", item.contact_person, false);
  SetField(L"contact_phone", item.contact_phone, false);
  SetField(L"text_problemtype", item.problem_type, false);
  SetField(L"text_problem", item.problem, false);
}

void CZTProblemDlg::SetServiceTimes(const std::vector<std::wstring>& items) {
  // The size check protects the indexes 1 and 2; another count leaves the fields as they were.
  if (items.size() != 3) return;
  SetField(L"service_start", Base64ToWStr(items[1]), false);
  SetField(L"service_end", Base64ToWStr(items[2]), false);
}

void CZTProblemDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_cancel_dispatch") {
    if (m_owner) m_owner->CancelDispatch(m_dispatchSupportId, m_supportId, m_peerId, m_proxyId);
    Close(1);
  } else if (name == L"btn_cancel" || name == L"btn_ok") {
    Close(1);
  }
}

void CZTProblemDlg::OnFinalMessage(HWND hWnd) {
  // The owner may delete the dialog in its callback, so the pointer is copied first and the call
  // comes last.
  CZTProblemDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnProblemDlgFinal(this);
}
