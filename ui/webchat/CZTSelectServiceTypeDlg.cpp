/*
 * Lets the agent pick a paid service type and how it is paid, and sends deposit requests to the
 * owner. OnInitWindow fills the combo with rows whose tags point at the owner's records, and
 * SelectedType turns the current row back into its record for OnTypeSelected and Confirm. OnNotify
 * routes control events to those steps and to the deposit panel, where ConfirmDeposit checks the
 * fields before it asks the owner. The balance is kept as plain amount text in m_balance, parsed
 * to cents for sums and comparisons, and formatted by MoneyText just for display.
 */
#include "ui/webchat/CZTSelectServiceTypeDlg.h"

#include <cwchar>

#include "dui/UIList.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/program_helpers.h"
#include "session/CZTNotifyDatabase.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/money_text.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"SelectServiceTypeDlg";
const wchar_t kLogTag[] = L"SelectServiceTypeDlg";

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kSection, key, fallback);
}

}  // namespace

CZTSelectServiceTypeDlg::CZTSelectServiceTypeDlg(bool deleteSelf, std::vector<ZTServiceChargeInfo>* serviceTypes,
                                                 const std::wstring& balance, const std::wstring& currentTypeId,
                                                 const std::wstring& companyName,
                                                 CZTSelectServiceTypeDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf),
      m_serviceTypes(serviceTypes),
      m_balance(balance),
      m_currentTypeId(currentTypeId),
      m_companyName(companyName),
      m_owner(owner) {}

// A first filter for typed amounts that stops at the first point: "12.x" and ".5" pass, "-5" fails
// at its sign. ConfirmDeposit therefore parses the text as well.
bool CZTSelectServiceTypeDlg::IsNumericText(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c == L'.') return true;
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

std::wstring CZTSelectServiceTypeDlg::MoneyText(long long cents) {
  // The language file's format is not handed to printf: its one amount is put in by hand.
  std::wstring format = CZTLanguage::GetInstance().GetText(L"SaveUserInfoDlg", L"money", L"%0.2lf 元");
  const std::wstring amount = money_text::FormatCents(cents);
  // The first mark found is replaced by the amount and the rest of the format stays, so the
  // fallback gives the amount followed by " 元". A format with none of the four marks is dropped
  // for the plain form below.
  for (const wchar_t* mark : {L"%0.2lf", L"%.2lf", L"%0.2f", L"%.2f"}) {
    const size_t at = format.find(mark);
    if (at != std::wstring::npos) return format.replace(at, std::wcslen(mark), amount);
  }
  return amount + L" 元";
}

void CZTSelectServiceTypeDlg::SetServiceCharge(const std::wstring& amount) {
  long long added = 0;
  long long balance = 0;
  if (!money_text::ParseCents(amount, added) || !money_text::ParseCents(m_balance, balance)) {
    WriteLog(L"the deposit \"" + amount + L"\" or the balance \"" + m_balance + L"\" is no amount: the balance stays",
             kLogTag);
    return;
  }
  // m_balance gets the plain amount and the control the formatted one, because later calls parse
  // m_balance again. A balance of 1000 cents and a deposit of 550 give 1550.
  m_balance = money_text::FormatCents(balance + added);
  if (CControlUI* shown = FindControl(L"edit_servicecharge")) shown->SetText(MoneyText(balance + added).c_str());
}

void CZTSelectServiceTypeDlg::OnInitWindow() {
  CZTWindowImplBase::OnInitWindow();
  if (CControlUI* company = FindControl(L"edit_company")) company->SetText(m_companyName.c_str());
  SetTip(L"pay_online", L"温馨提示: 本次服务不会扣除服务费余额");
  if (auto* askPay = FindControlAs<COptionUI>(L"option_askpay", L"Option")) askPay->Selected(true);
  if (auto* combo = FindControlAs<CComboUI>(L"combo_servicelist", L"Combo"); combo && m_serviceTypes) {
    int current = -1;
    for (ZTServiceChargeInfo& type : *m_serviceTypes) {
      auto* row = new CListLabelElementUI;
      row->SetText(type.name.c_str());
      // The tag is the address of the vector's element, so the vector must not grow or shrink
      // while the dialog is open: a reallocation would leave the rows pointing at freed memory.
      row->SetTag(reinterpret_cast<UINT_PTR>(&type));
      if (!combo->Add(row)) {
        delete row;
        continue;
      }
      // The index comes from the combo's count, not from the position in the vector, because
      // refused rows leave no gap: if the first of three records is refused, the second one gets
      // index 0.
      if (type.id == m_currentTypeId) current = combo->GetCount() - 1;
    }
    if (combo->GetCount() > 0) combo->SelectItem(current >= 0 ? current : 0);
  }
  long long balance = 0;
  if (!money_text::ParseCents(m_balance, balance)) {
    WriteLog(L"the balance \"" + m_balance + L"\" is no amount: 0 is shown", kLogTag);
    // Confirm and SetServiceCharge parse m_balance again, so the unreadable text is replaced here
    // and not just hidden behind a shown 0.
    m_balance = L"0";
    balance = 0;
  }
  if (CControlUI* shown = FindControl(L"edit_servicecharge")) shown->SetText(MoneyText(balance).c_str());
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CZTSelectServiceTypeDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    if (name == L"combo_servicelist") OnTypeSelected();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    if (name == L"edit_money" || name == L"edit_quan") ShowDepositSum();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED || msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"option_askpay") {
      SetTip(L"pay_online", L"温馨提示: 本次服务不会扣除服务费余额");
      return;
    }
    if (name == L"option_deductfee") {
      SetTip(L"deduct_fee", L"温馨提示: 本次服务费用将直接从服务费余额中扣除");
      return;
    }
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) {
    CZTWindowImplBase::OnNotify(msg);
    return;
  }
  if (name == L"btn_ok") {
    Confirm();
  } else if (name == L"btn_identify") {
    OpenUrlInBrowser(L"http://" + CZTConfig::GetInstance().GetWebHost() + kCertificationPath);
    CloseOnce();
  } else if (name == L"btn_getcharge") {
    SetDepositVisible(true);
  } else if (name == L"btn_deposit_cancel") {
    SetDepositVisible(false);
  } else if (name == L"btn_deposit_ok") {
    ConfirmDeposit();
  } else {
    CZTWindowImplBase::OnNotify(msg);
  }
}

// Null when the combo is missing, nothing is selected or the row has no tag, so callers must check
// it. The tag is the record pointer that OnInitWindow stored.
ZTServiceChargeInfo* CZTSelectServiceTypeDlg::SelectedType() {
  auto* combo = FindControlAs<CComboUI>(L"combo_servicelist", L"Combo");
  if (!combo || combo->GetCurSel() < 0) return nullptr;
  CControlUI* row = combo->GetItemAt(combo->GetCurSel());
  return row ? reinterpret_cast<ZTServiceChargeInfo*>(row->GetTag()) : nullptr;
}

void CZTSelectServiceTypeDlg::OnTypeSelected() {
  ZTServiceChargeInfo* type = SelectedType();
  if (!type) return;
  if (CControlUI* price = FindControl(L"edit_deductcharge")) price->SetText((type->priceText + L" 元").c_str());
}

// Writes the balance and the way of payment into the selected record, and for a deduction checks
// the price against the balance before the owner hears the choice. The price is compared, not
// subtracted: the reported remainServiceCharge is still the amount before the charge.
void CZTSelectServiceTypeDlg::Confirm() {
  ZTServiceChargeInfo* type = SelectedType();
  if (!type) return;
  auto* askPay = FindControlAs<COptionUI>(L"option_askpay", L"Option");
  type->remainServiceCharge = m_balance;
  type->onlinePay = askPay && askPay->IsSelected();
  if (!type->onlinePay) {
    long long price = 0;
    long long balance = 0;
    if (!money_text::ParseCents(type->priceText, price)) {
      // An unreadable price is never deducted: the agent picks another type or asks to pay.
      WriteLog(L"the price \"" + type->priceText + L"\" of \"" + type->name + L"\" is no amount: not deducted",
               kLogTag);
      Message(L"余额不足，无法扣费");
      return;
    }
    money_text::ParseCents(m_balance, balance);
    // A price equal to the balance passes: 500 cents against 500 is accepted, 501 is refused and
    // the window stays open.
    if (price > balance) {
      Message(L"余额不足，无法扣费");
      return;
    }
  }
  if (m_owner) m_owner->OnServiceTypeChosen(type);
  CloseOnce();
}

void CZTSelectServiceTypeDlg::OnCloseButton(TNotifyUI&) {
  if (IsClosing()) return;
  if (m_owner) m_owner->OnServiceTypeChosen(nullptr);
  CloseOnce();
}

void CZTSelectServiceTypeDlg::ShowDepositSum() {
  CControlUI* sum = FindControl(L"edit_sum");
  if (!sum) return;
  long long amount = 0;
  long long coupon = 0;
  // What cannot be read yet counts as nothing; the deposit button checks it.
  if (!money_text::ParseCents(EditText(L"edit_money"), amount)) amount = 0;
  if (!money_text::ParseCents(EditText(L"edit_quan"), coupon)) coupon = 0;
  sum->SetText(MoneyText(amount + coupon).c_str());
}

void CZTSelectServiceTypeDlg::ConfirmDeposit() {
  // Tells a field the skin lacks from an empty one: a missing field skips its checks, an empty
  // amount is refused.
  bool exists = false;
  std::wstring amount = EditText(L"edit_money", &exists);
  if (exists) {
    if (amount.empty() || !IsNumericText(amount)) {
      Message(Text(L"only_number1", L"充值金额只能为数字"));
      return;
    }
    long long cents = 0;
    // Parsing refuses what IsNumericText lets through, such as "1.x", and the lower bound refuses
    // a zero deposit. The coupon below has no such bound.
    if (!money_text::ParseCents(amount, cents) || cents < 1) {
      Message(L"请输入有效的充值金额");
      return;
    }
  }
  std::wstring coupon = EditText(L"edit_quan", &exists);
  if (exists) {
    long long cents = 0;
    if (!IsNumericText(coupon) || !money_text::ParseCents(coupon, cents)) {
      Message(Text(L"only_number2", L"优惠券只能为数字"));
      return;
    }
  }
  // The sum goes out as the plain amount, not in the shown money format: the customer's program
  // and the balance read it as a number.
  std::wstring sum;
  if (FindControl(L"edit_sum")) {
    long long amountCents = 0;
    long long couponCents = 0;
    money_text::ParseCents(amount, amountCents);
    money_text::ParseCents(coupon, couponCents);
    sum = money_text::FormatCents(amountCents + couponCents);
  }
  // This just asks for the deposit; m_balance changes when SetServiceCharge is called. The sum is
  // empty if the skin has no sum control.
  if (m_owner) m_owner->RequestDeposit(amount, coupon, sum);
  SetDepositVisible(false);
}

void CZTSelectServiceTypeDlg::OnFinalMessage(HWND hWnd) {
  // Both values are read first because the base call may delete a self-deleting dialog, after
  // which no member may be touched.
  CZTSelectServiceTypeDlgCallback* owner = m_owner;
  const bool deleteSelf = IsDeleteSelf();
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // The owner deletes the dialog here.
  if (!deleteSelf && owner) owner->OnSelectServiceTypeDlgFinal(this);
}

void CZTSelectServiceTypeDlg::SetTip(const wchar_t* key, const wchar_t* fallback) {
  if (CControlUI* tip = FindControl(L"text_tip2")) tip->SetText(Text(key, fallback).c_str());
}

void CZTSelectServiceTypeDlg::SetDepositVisible(bool visible) {
  if (CControlUI* deposit = FindControl(L"deposit")) deposit->SetVisible(visible);
}

void CZTSelectServiceTypeDlg::Message(const std::wstring& text) { CreateMessageBox(text, m_hWnd, nullptr, 0); }

std::wstring CZTSelectServiceTypeDlg::EditText(const wchar_t* name, bool* exists) {
  CControlUI* control = FindControl(name);
  if (exists) *exists = control != nullptr;
  return control ? std::wstring(control->GetText().GetData()) : std::wstring();
}
