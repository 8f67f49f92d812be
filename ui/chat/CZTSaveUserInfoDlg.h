// The after-service window of a support session: when the support chat window has closed the
// agent records who the customer is and what was done (company, contact, numbers, computer, the
// problem and its solution, a knowledge-base entry, the session's ticket). It edits the session's
// record in place and leaves the storing to its owner, the session's unit, which deletes it after
// its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "session/CZTSaveUserInfoDlgCallback.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"

class CZTClient;
struct ZTConnectUserInfo;

class CZTSaveUserInfoDlg : public CZTWindowImplBase,
                           public CZTSaveUserInfoDlgInterface,
                           public CZTCrmBindUserDlgCallBack {
 public:
  // The record belongs to the owner and outlives the window. ticketsDirect: a ticket is made at
  // once, without looking at the customer's earlier tickets first.
  CZTSaveUserInfoDlg(const CZTClient& ownProfile, const CZTClient& peerProfile, ZTConnectUserInfo& record,
                     bool problemTypesRequired, bool pageMode, bool bindingForbidden, const std::wstring& pwkInfo,
                     const std::wstring& ticketId, CZTSaveUserInfoDlgCallback* owner);
  ~CZTSaveUserInfoDlg() override;

  // CZTSaveUserInfoDlgInterface
  void Show() override;
  void Close() override;
  bool HasWindow() const override;
  void SetConcurrentChats(int count) override;
  void OnToken(const std::wstring& token) override;
  void OnSecondToken(const std::wstring& token) override;
  void SetServiceViewUrl(const std::wstring& url, const std::wstring& urlWithoutPassPhrase) override;
  void OnSearchCompanyResult(bool ok, const ZTWebItems& items) override;
  void OnAddCompanyResult(bool ok, const ZTWebItems& items) override;
  void OnBindResult(bool ok) override;
  void OnContact(int context, const ZTWebItems& items) override;
  void OnContacterResult(bool ok) override;
  void OnCrmContactResult(bool ok, const std::string& text) override;
  void OnBindContactResult(bool ok, const std::string& text) override;
  void OnTicketCreated(bool ok, const ZTWebItems& items) override;
  void OnOldTicketsResult(bool ok, const ZTWebItems& items) override;
  void OnRelateTicketResult(bool ok, const ZTWebItems& items) override;

  // CZTCrmBindUserDlgCallBack
  void OnCrmBindUserDlgClosed() override;
  void OnCompanySelected(const std::wstring& companyId, const std::wstring& companyName) override;
  void OnCreateCompany(const std::wstring& companyName, bool showToAll) override;
  CZTCrmBindUserDlg* GetCrmBindDlg() const { return m_crmBindDlg; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSaveUserInfoDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"save_userinfo.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;

 private:
  void FillForm();
  void Save();
  void OnCompanyLabelClicked();
  void ShowLoadingTicket();
  void ShowTicket(const std::wstring& id);
  void Message(const wchar_t* section, const wchar_t* key, const wchar_t* fallback);
  void MessageText(const std::wstring& text);
  void SetControlText(const wchar_t* name, const std::wstring& text, bool tooltip = false);
  std::wstring ControlText(const wchar_t* name);
  void SetVisible(const wchar_t* name, bool visible);

  CZTSaveUserInfoDlgCallback* m_owner;
  ZTConnectUserInfo* m_record;
  const CZTClient* m_ownProfile;
  const CZTClient* m_peerProfile;
  std::wstring m_companyId;
  std::wstring m_companyName;
  std::wstring m_contactMobile;
  std::wstring m_problemText;
  std::wstring m_pwkInfo;
  std::wstring m_ticketId;
  int m_concurrentChats = 0;
  // Made on first use; deleted when its final message arrives.
  CZTCrmBindUserDlg* m_crmBindDlg = nullptr;
  bool m_bindingForbidden;
  bool m_pageMode;
  bool m_initialised = false;
  bool m_phoneMayBeEmpty = true;
};
