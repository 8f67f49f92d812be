// The after-service window of a support session: when the support chat window has closed the
// agent records who the customer is and what was done (company, contact, numbers, computer, the
// problem and its solution, a knowledge-base entry, the session's ticket). It edits the session's
// record in place and leaves the storing to its owner, the session's unit, which deletes it after
// its final message.
//
// In page mode the vendor's after-service page, in the page bridge, is the form: it reports the
// contact, the submit and the tickets through page calls, and the window answers with page
// functions, each with one JSON text ("SetUserInfo", "setCompanyInfo", "C_create") posted through
// the window's own message queue. In CRM mode the customer's mobile is matched against the
// contacts of the customer's CRM, and a CRM contact is created or updated, in both modes.
//
// Main thread only.
#pragma once

#include <deque>
#include <string>

#include "session/CZTSaveUserInfoDlgCallback.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
#include "ui/webchat/CZTOldTicketDlg.h"
#include "ui/webchat/CZTWebUIDlgCallback.h"

class CZTClient;
class CZTWebUI;
struct ZTConnectUserInfo;

class CZTSaveUserInfoDlg : public CZTWindowImplBase,
                           public CZTSaveUserInfoDlgInterface,
                           public CZTCrmBindUserDlgCallBack,
                           public CZTOldTicketDlgCallback,
                           public CZTWebUIDlgCallback {
 public:
  // Window messages of the page texts (a heap text the handler frees) and the submit's timer.
  static constexpr UINT kSetUserInfoMessage = 5525;
  static constexpr UINT kSetCompanyInfoMessage = 5526;
  static constexpr UINT kSubmitTimer = 513;
  static constexpr UINT kSubmitCloseMs = 3000;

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

  // Page mode: the page control is made by the control factory for the class "WebUI".
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void LoadPage(const std::wstring& url, const std::wstring& baseUrl);
  // Runs the page's function with the text as its one argument (none when empty).
  void CallPageFunction(const std::wstring& name, const std::wstring& text);
  CZTWebUI* GetPageControl() const { return m_pageControl; }
  bool IsPageMode() const { return m_pageMode; }
  // The JSON texts the page gets (fixed pieces, values as escaped JSON strings).
  static std::wstring ContactText(const std::wstring& crmId, const std::wstring& name, const std::wstring& note);
  static std::wstring ContactTextWithClosing(const std::wstring& crmId, const std::wstring& name,
                                             const std::wstring& note, bool close);
  static std::wstring CompanyText(const std::wstring& companyId, const std::wstring& companyName);
  static std::wstring RelatedTicketText(const std::wstring& ticketId);
  CZTOldTicketDlg* GetOldTicketDlg() const { return m_oldTicketDlg; }

  // CZTWebUIDlgCallback
  void OnLoadState(int state) override;
  void OnCloseRequest() override;
  void OnPopMessage(const std::wstring& text) override;
  void OnBindCompany() override;
  void OnChangeContactPhoneNumber(const std::wstring& name, const std::wstring& mobile,
                                  const std::wstring& note) override;
  void OnClickSubmit(const std::wstring& name, const std::wstring& mobile, const std::wstring& note) override;
  void OnOpenTicket(const std::wstring& ticketId) override;
  void OnTicketInfo(const std::wstring& type, const std::wstring& text) override;

  // CZTOldTicketDlgCallback
  void OnOldTicketDlgClosed() override;
  void OnViewTicket() override;
  void OnRelateTicket(const std::wstring& ticketId) override;
  void OnCreateNewTicket() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSaveUserInfoDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return m_pageMode ? L"save_userinfo_url.xml" : L"save_userinfo.xml"; }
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
  // Page mode and the CRM contact (save_userinfo_page.cpp).
  bool CrmMode() const;
  void OpenBindDialog();
  void PostPageText(UINT message, const std::wstring& text);
  bool OnPageMessage(UINT message, LPARAM lParam);
  void ApplyCrmContact(const std::wstring& companyKey, const std::wstring& cid, const std::wstring& name,
                       const std::wstring& mobile, const std::wstring& note, const std::wstring& companyName);
  void CreateCrmContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& note, int closing);
  void OpenOldTickets(const std::wstring& text);
  void SetTicket(const std::wstring& ticketId);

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
  CZTWebUI* m_pageControl = nullptr;  // owned by the control tree
  CZTOldTicketDlg* m_oldTicketDlg = nullptr;
  std::wstring m_crmCompanyId;
  std::wstring m_crmContactId;
  std::wstring m_contactName;
  std::wstring m_contactNote;
  // The closing flags of the CRM contact creations still unanswered, oldest first: the CRM
  // answers in order, and the reply does not bring the flag back.
  std::deque<int> m_pendingCreations;
};
