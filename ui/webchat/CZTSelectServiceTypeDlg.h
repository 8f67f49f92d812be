// The charge window of a paid service: the agent chooses the session's service type and how it
// is paid (the customer pays online, or the price is deducted from the company's service-fee
// balance), asks the customer for a deposit that tops the balance up, or opens the payment
// account certification page of the vendor's web site.
//
// The rows of the type list point at the owner's records, which must outlive the dialog; the
// chosen record gets the balance and the ask-to-pay flag written into it before it is reported.
// Amounts typed or received are read strictly in cents (no sign, at most two decimals): a
// malformed one is refused with the window's message and changes nothing.
//
// Main thread only; the owner deletes the dialog after OnSelectServiceTypeDlgFinal.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"

struct ZTServiceChargeInfo;
class CZTSelectServiceTypeDlg;

class CZTSelectServiceTypeDlgCallback {
 public:
  virtual ~CZTSelectServiceTypeDlgCallback() = default;
  // The deposit the customer is asked for: the amount, the coupon and their sum as shown.
  virtual void RequestDeposit(const std::wstring& amount, const std::wstring& coupon, const std::wstring& sum) = 0;
  // The chosen record (the owner's), or null when the window was closed without a choice.
  virtual void OnServiceTypeChosen(ZTServiceChargeInfo* type) = 0;
  // The window had its final message: the owner deletes the dialog.
  virtual void OnSelectServiceTypeDlgFinal(CZTSelectServiceTypeDlg* dialog) = 0;
};

class CZTSelectServiceTypeDlg : public CZTWindowImplBase {
 public:
  static constexpr int kWidth = 345;
  static constexpr int kHeight = 224;
  static constexpr const wchar_t* kCertificationPath = L"/alipay_renzheng.php";

  CZTSelectServiceTypeDlg(bool deleteSelf, std::vector<ZTServiceChargeInfo>* serviceTypes,
                          const std::wstring& balance, const std::wstring& currentTypeId,
                          const std::wstring& companyName, CZTSelectServiceTypeDlgCallback* owner);

  // A paid deposit: the amount is added to the balance shown. A malformed amount is logged and
  // changes nothing.
  void SetServiceCharge(const std::wstring& amount);
  const std::wstring& GetBalance() const { return m_balance; }

  // True when every character before the first "." is a digit (the empty text too).
  static bool IsNumericText(const std::wstring& text);
  // An amount in cents in the window's money format (section "SaveUserInfoDlg", key "money").
  static std::wstring MoneyText(long long cents);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSelectServiceTypeDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chargedlg.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnTypeSelected();
  void Confirm();
  void ShowDepositSum();
  void ConfirmDeposit();
  void SetTip(const wchar_t* key, const wchar_t* fallback);
  void SetDepositVisible(bool visible);
  void Message(const std::wstring& text);
  ZTServiceChargeInfo* SelectedType();
  std::wstring EditText(const wchar_t* name, bool* exists = nullptr);

  std::vector<ZTServiceChargeInfo>* m_serviceTypes;
  std::wstring m_balance;
  std::wstring m_currentTypeId;
  std::wstring m_companyName;
  CZTSelectServiceTypeDlgCallback* m_owner;
};
