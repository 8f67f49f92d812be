// The chat window of a support session with a customer's program or a colleague agent: the chat
// window with the service workflow around it. The service buttons (service type, remote view,
// transfer, finish), the "more" menu (charge, hand-over, recordings), the hand-over questions
// between colleagues, the customer's company binding and charges, and the panels of what the web
// API knows of the customer. Every request goes to the owning session through
// CZTSupportChatDlgCallback; the session's replies come back through CZTSupportChatDlgInterface.
//
// The dialogs the buttons open (company search, CRM binding, charge window, overdue tip, company
// detail page) report through the callback interfaces this window implements; where the program
// has no such window yet, the request is logged with the name of the window that is missing.
//
// Money from the web API and the customer's program is read strictly in cents (money_text.h):
// a malformed amount changes no figure and is logged. Texts from peers and servers are shown as
// plain control texts, never as markup.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "session/CZTNotifyDatabase.h"
#include "session/CZTSupportChatDlgCallback.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/ZTOperateInfo.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTChatUsuallyInput.h"
#include "ui/chat/CZTContactLookups.h"
#include "ui/chat/CZTSupportChatDlgCallbacks.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/webchat/CZTCrmExternalDlg.h"
#include "ui/webchat/CZTOldTicketDlg.h"
#include "ui/webchat/CZTSmartQueryDlg.h"
#include "viewer/ui/CZTNoVNCTransFileDlgCallback.h"

class CWndUI;
class CZTNoVNCTransFileDlg;

struct ZTServiceChargeInfo;

// What the window knows of the customer and the customer's company.
struct ZTSupportCustomerInfo {
  std::wstring customerId;  // the customer's id in the vendor's customer records
  std::wstring companyName;
  std::wstring balance;  // the company's prepaid balance, as the web API wrote it
  std::wstring serviceEndDate;  // "0000-00-00" or empty: no end
  std::wstring companyUrl;
  std::wstring crmUrl;
  std::wstring serviceCount;  // remaining prepaid services
  std::wstring contactName;
  std::wstring phone;
  std::wstring fixedNumber;
  std::wstring email;
  std::wstring computer;
};

class CZTSearchCompanyDlg;

class CZTSupportChatDlg : public CZTChatDlg,
                          public CZTSupportChatDlgInterface,
                          public CZTSearchCompanyDlgCallback,
                          public CZTCrmBindUserDlgCallBack,
                          public CZTCompanyDetailDlgCallback,
                          public CZTSelectServiceTypeDlgCallback,
                          public CZTMessageBoxDlgCallback,
                          public CZTOverdueTipDlgCallback,
                          public CZTChatUsuallyInputCallback,
                          public CZTNoVNCTransFileDlgCallback,
                          public CZTOldTicketDlgCallback,
                          public CZTSmartQueryDlgCallback,
                          public CZTCrmExternalDlgCallback,
                          public CZTUserListUIDateChange {
 public:
  // Timers of the window.
  static constexpr UINT kCloseTimer = 257;  // closes the session after a confirmed hand-over
  static constexpr UINT kCloseDelayMs = 5000;
  static constexpr UINT kFinishTimer = 259;  // the end request waits this long for its answer
  static constexpr UINT kFinishWaitMs = 20000;
  // Caller ids of the window's message boxes.
  static constexpr int kHandOverBox = 0;
  static constexpr int kNotBoundBox = 1;
  static constexpr int kCollectPaymentBox = 2;
  // The "more" menu (its own id: the chat window's file menu has 0).
  static constexpr int kMoreMenu = 7;
  static constexpr int kMenuPay = 0;
  static constexpr int kMenuSwitch = 1;
  static constexpr int kMenuPlay = 2;
  static constexpr int kSideInfoWidth = 193;
  // Purposes of a login token.
  static constexpr int kTokenCompanyDetail = 0;
  static constexpr int kTokenServiceRecord = 1;
  static constexpr int kTokenTicketPage = 2;
  static constexpr int kTokenSmartQuery = 3;
  static constexpr int kTokenOldTicket = 4;
  // The agent profile's flags: tickets on, and tickets the session creates without asking.
  static constexpr size_t kTicketsOnFlag = 15;
  static constexpr size_t kAutoTicketFlag = 18;
  // The console gesture: the third counted drop-down within this time opens the file manager.
  static constexpr DWORD kConsoleGestureMs = 2000;

  // closeOnFinish: finishing the service closes the window at once; peerIsAgent: the party is a
  // colleague agent. The summary record is the session's; null: the window keeps its own.
  CZTSupportChatDlg(ZTConnectUserInfo* summary, bool closeOnFinish, bool peerIsAgent);
  ~CZTSupportChatDlg() override;

  // Before the window is created. The service types are the hub's list (may be null).
  void Init(CZTChatRecord* recordStore, CZTClient* selfProfile, CZTClient* peerProfile,
            const std::vector<ZTServiceChargeInfo>* serviceTypes, CZTSupportChatDlgCallback* owner);

  // The main window's contact lists, asked for the customer's record (CRM mode) and for the CRM
  // company of a contact the CRM found (null: nothing is looked up). Before the window is created.
  void SetContactLookups(CZTContactLookups* lookups) { m_contactLookups = lookups; }
  // CZTUserListUIDateChange: tag 0 answers the look-up of the customer by its unique id, tag 1 a
  // company to bind the customer to.
  static constexpr int kLookupCustomer = 0;
  static constexpr int kLookupBindCompany = 1;
  void OnCompanyFound(CZTGroup* company, int tag) override;
  void OnContactSaved(const std::wstring&) override {}

  // Service buttons.
  void OnServiceStarted(bool remoteAllowed) override;
  void OnServiceClosed() override;
  void OnRemoteNotifyClosed() override;
  void OnRemoteStarted() override;
  void OnRemoteEnded() override;
  void SelectFreeServiceType();
  void SendFreeServiceType();
  void FinishService();
  void OpenChargeWindow();
  void CollectPayment();
  void BindCustomer(bool fromCompanyText);
  void SetRemainServiceCharge(const std::wstring& text) override;
  void AddServiceCharge(const std::wstring& sum) override;

  // CZTSupportChatDlgInterface.
  void OnAskContinueService(const std::wstring& account, const std::wstring& title, const ZTOperateInfo& record,
                            const std::wstring& dateTime) override;
  void OnContinueServiceReply(bool accept, const std::wstring& account, const std::wstring& title,
                              const ZTOperateInfo& record) override;
  void OnSwitchSupportOk() override;
  void DisableSwitchButton() override;
  void StartHandOverCloseTimer() override;
  void EnableServiceTypeButton() override;
  void SetStartTime(const std::wstring& startTime) override;
  void OnClientInfo(const ZTWebItems& items) override;
  bool IsServiceExpired() override;
  void OnServiceOverdue() override;
  // kind: 1 asked by a binding or a contact reply, 0 by "btn_showtime" (which shows the panel).
  void OnServiceInfoResult(bool ok, const ZTWebItems& items, int kind) override;
  void OnProblemTypes(bool ok, const ZTWebItems& items) override;
  void OnPayStatusResult(bool ok, const ZTWebItems& items) override;
  void OnDeductFeeResult(bool ok, const ZTWebItems& items) override;
  void OnServiceChargeResult(bool ok, const ZTWebItems& items) override;
  void OnTokenResult(bool ok, int context, const ZTWebItems& items) override;
  void OnSearchCompanyResult(bool ok, const ZTWebItems& items) override;
  void OnAddCompanyResult(bool ok, const ZTWebItems& items, int context) override;
  void OnBindResult(bool ok, const ZTWebItems& items, int context) override;
  void OnContact(int context, const ZTWebItems& items) override;
  void EnableContactEdits() override;
  void SaveContactFields() override;
  void OnCrmContactResult(bool ok, const std::string& text) override;
  void OnBindContactResult(bool ok, const std::string& text) override;
  void OnTicketCreated(bool ok, const ZTWebItems& items) override;
  void OnOldTicketsResult(bool ok, const ZTWebItems& items) override;
  void OnRelateTicketResult(bool ok, const ZTWebItems& items) override;
  void SetRemotePhoto(const std::wstring& path) override;
  void OnFileManagerReply(const std::map<std::wstring, std::wstring>& items) override;
  std::wstring GetTicketId() const override { return m_ticketId; }
  void OnRemoteShown() override;

  // The tickets panel.
  void CreateTicketClick();
  void ShowCurrentTicket();
  void BeforeSend() override;
  void OnOldTicketDlgClosed() override;
  void OnViewTicket() override;
  void OnRelateTicket(const std::wstring& ticketId) override;
  void OnCreateNewTicket() override;
  CZTOldTicketDlg* GetOldTicketDlg() const { return m_oldTicketDlg; }
  bool IsTicketAttached() const { return m_ticketCreated; }

  // The contact and company panels.
  void EnableContactEdits(bool enabled);
  void SaveContactFromRecord();
  void FillProblemTypes();
  void ResetProblemTypes();
  void ShowContactTab(const std::wstring& name);
  void FillAgentFields();
  void HideContactTabs();
  void ShowSummaryContact();
  void SetCustomerInfo(const char* company, const char* contact, const char* phone, const char* fixedNumber) override;
  // The form into the summary record (the window's final message does it).
  void CopyFormToSummary();

  // The remote file manager and the debug commands.
  void ToggleFileManager();
  CZTNoVNCTransFileDlg* GetFileManager() const { return m_noVncTransFileDlg; }
  void listDir(const std::wstring& path) override;
  void rename(const std::wstring& oldPath, const std::wstring& newPath) override;
  void makeDir(const std::wstring& path) override;
  void deleteFile(const std::wstring& path) override;
  void uploadFile(const std::wstring& localPath) override;
  void downloadFile(const std::wstring& remotePath) override;
  void setReceivePath(const std::wstring& remotePath) override;
  void setLog(bool on) override;
  void restart() override;
  void onFileManagerClosed() override;
  // "cmd:" + name, then key:value items, separated as the peer protocol separates items.
  static std::wstring DebugCommand(const std::wstring& name,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& items = {});

  // Canned sentences.
  void InsertCannedSentence(const std::wstring& text) override;

  // The dialogs' reports.
  void OnSearchCompany(const std::wstring& name) override;
  void OnAddCompany(const std::wstring& name, bool showToAll) override;
  void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                       const std::wstring& value) override;
  void OnSearchCompanyClosed() override;
  // CZTCrmBindUserDlgCallBack; companyKey: the CRM's key of the company.
  void OnCompanySelected(const std::wstring& companyKey, const std::wstring& name) override;
  void OnCreateCompany(const std::wstring& name, bool showToAll) override;
  void OnCrmBindUserDlgClosed() override;
  CZTCrmBindUserDlg* GetCrmBindDlg() const { return m_crmBindDlg; }
  CZTSearchCompanyDlg* GetSearchCompanyDlg() const { return m_searchCompanyDlg; }
  void OnCompanyDetailDlgClosed(CZTCompanyDetailDlg* dialog) override;
  CZTCompanyDetailDlg* GetCompanyDetailDlg() const { return m_companyDetailDlg; }
  // CZTSelectServiceTypeDlgCallback.
  void RequestDeposit(const std::wstring& amount, const std::wstring& coupon, const std::wstring& sum) override;
  void OnServiceTypeChosen(ZTServiceChargeInfo* type) override;
  void OnSelectServiceTypeDlgFinal(CZTSelectServiceTypeDlg* dialog) override;
  CZTSelectServiceTypeDlg* GetChargeWindow() const { return m_selectServiceTypeDlg; }
  void OnOverdueContinue() override;
  void OnOverduePayOnline() override;
  void OnOverdueClose() override;
  void OnMessageBoxResult(int id, bool ok) override;
  void OnMessageBoxClosed(int id, CZTMessageBoxDlg* box) override;
  void OnMenuItemClick(int menuId, int itemId) override;

  // The smart-query and CRM side pages: the two page windows live in native placeholders of the
  // side tab ("smart_query_wnd", page 4; "crm_external_wnd", page 5).
  static constexpr int kSmartWaitPage = 3;
  static constexpr int kSmartPage = 4;
  static constexpr int kCrmPage = 5;
  static constexpr int kTransferPageWidth = 300;
  static constexpr int kCrmPageHeight = 460;
  static constexpr UINT kCtrlTimer = 100;  // three Ctrl presses within this much of each other
  static constexpr UINT kCtrlGapMs = 500;
  DuiLib::CControlUI* CreateSmartQueryHost() override;
  DuiLib::CControlUI* CreateCrmHost() override;
  void RestoreSidePanel(bool afterTransfer) override;
  void OnSmartSearchSelection() override;
  void HideSmartQuery() override;
  void HideBrowsers() override;
  void OnSmartQueryLoadState(int state) override;
  void OnSmartQueryText(const std::wstring& text) override;
  void ToggleCrmPanel();
  CZTSmartQueryDlg* GetSmartQueryDlg() const { return m_smartQueryDlg; }
  CZTCrmExternalDlg* GetCrmExternalDlg() const { return m_crmExternalDlg; }
  int GetSmartQueryCount() const { return m_smartQueryCount; }

  // Chat window hooks.
  bool CanClose() override;
  void SetZoomedLook(bool zoomed) override;
  void PasteToInput() override;
  void OnChatActivity() override;
  double GetSessionStartTime() override;
  void AddSessionItem(bool wholeName, const std::wstring& name) override;
  // IExtension: the window's own values first, then the session's.
  void GetValue(const wchar_t* name, wchar_t** buffer, int* length) override;
  void CallUserSideFunction(const wchar_t* library, const wchar_t* function, const wchar_t* parameter) override;
  void ShowCustomAppraise(const wchar_t* address, int width, int height) override;
  void SetSessionItemState(const std::wstring& name, int result) override;

  // For the owner and the tests.
  void SetServiceTypes(const std::vector<ZTServiceChargeInfo>* serviceTypes) { m_serviceTypes = serviceTypes; }
  const ZTSupportCustomerInfo& GetCustomerInfo() const { return m_customerInfo; }
  const ZTConnectUserInfo& GetSummary() const { return *m_serviceRecord; }
  bool IsRemoteRunning() const { return m_remoteRunning; }
  bool IsClientInfoLoaded() const { return m_clientInfoLoaded; }
  const ZTServiceChargeInfo* GetPendingServiceType() const { return m_pendingServiceType; }
  // The service type "btn_sendservetype" would send (null: none).
  const ZTServiceChargeInfo* GetTaggedServiceType() const { return m_freeServiceType; }
  // The service types the charge window lists: this window's own copy of the session's list, so
  // that what one customer's charge writes into a record stays this window's.
  std::vector<ZTServiceChargeInfo>& GetChargeTypes() { return m_chargeTypes; }
  // The line the window logged last for a dialog it could not open.
  const std::wstring& GetMissingWindow() const { return m_missingWindow; }

 protected:
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void OnServiceClick(DuiLib::TNotifyUI& msg, bool& handled);
  // The panels' events (tickets, contacts, problem types, sentences, console); true when handled.
  bool OnPanelNotify(DuiLib::TNotifyUI& msg);
  void OnContactFieldLeft(const std::wstring& name);
  void OnProblemTypeChosen(const std::wstring& combo, int index);
  void FillChildTypes(const wchar_t* combo, const std::wstring& parentName, const std::wstring& prompt);
  void OnConsoleDropDown();
  void SendConsoleCommand();
  void SendDebug(const std::wstring& text);
  void TicketLook(int look, const std::wstring& ticketId = std::wstring());
  void TicketTitle(const std::wstring& ticketId);
  void CloseSideDialogs();
  bool TicketsOn() const;
  bool AutoTickets() const;
  void OnSendServiceTypeClick();
  void OnMoreClick(DuiLib::TNotifyUI& msg);
  void OnRestoreClick();
  void ShowQuestion(const std::wstring& text, int id, bool question, const wchar_t* skin = nullptr,
                    const std::wstring& yesText = std::wstring());
  void Notice(const std::wstring& text);
  void InfoLine(const wchar_t* key, const wchar_t* fallback);
  void EnableControl(const wchar_t* name, bool enabled);
  void ShowControl(const wchar_t* name, bool visible);
  void SetControlText(const wchar_t* name, const std::wstring& text, bool tooltip = false);
  std::wstring ControlText(const wchar_t* name);
  // Logs that a dialog of this name is not part of the program yet.
  void MissingWindow(const std::wstring& window, const std::wstring& request);
  void SendServiceType(ZTServiceChargeInfo& type);
  void ApplyTitle();
  bool CrmMode() const;
  bool CameWithPassword() const;
  static std::wstring SupportText(const wchar_t* key, const wchar_t* fallback);

  void LookUpContacts(const std::wstring& text, int kind, int tag);
  void OnCustomerFound(CZTGroup& company);
  void OnBindCompanyFound(CZTGroup& company);
  CZTContactLookups* m_contactLookups = nullptr;
  CZTSupportChatDlgCallback* m_supportCallback = nullptr;
  const std::vector<ZTServiceChargeInfo>* m_serviceTypes = nullptr;
  // The free service type that "btn_sendservetype" sends, a copy of the hub's entry.
  ZTServiceChargeInfo* m_freeServiceType = nullptr;
  // At most one; deleted when its final message arrives.
  CZTCrmBindUserDlg* m_crmBindDlg = nullptr;
  CZTCompanyDetailDlg* m_companyDetailDlg = nullptr;
  // The company search of the binding outside CRM mode; deleted when its final message arrives.
  CZTSearchCompanyDlg* m_searchCompanyDlg = nullptr;
  ZTServiceChargeInfo* m_pendingServiceType = nullptr;
  ZTOperateInfo m_switchRequest;
  ZTSupportCustomerInfo m_customerInfo;
  ZTConnectUserInfo m_ownRecord;
  ZTConnectUserInfo* m_serviceRecord;
  std::wstring m_addingCompanyName;
  std::wstring m_ticketViewPath = L"/vmt2016/agent/ticketView.php?tId=";
  std::wstring m_ticketId;
  std::wstring m_missingWindow;
  bool m_closeOnFinish;
  bool m_peerIsAgent;
  bool m_serviceTypeSendable = false;
  bool m_customerInfoLoaded = false;
  bool m_clientInfoLoaded = false;
  bool m_remoteRunning = false;
  bool m_companyGiven = false;
  bool m_contactGiven = false;
  bool m_ticketCreated = false;
  CZTOldTicketDlg* m_oldTicketDlg = nullptr;
  CZTNoVNCTransFileDlg* m_noVncTransFileDlg = nullptr;
  // The charge window, made on first use and deleted when its final message arrives; the records
  // its rows point at.
  void CloseChargeWindow();
  CZTSelectServiceTypeDlg* m_selectServiceTypeDlg = nullptr;
  std::vector<ZTServiceChargeInfo> m_chargeTypes;

  // The side pages (support_chat_side_pages.cpp). The page windows delete themselves when their
  // placeholders go with this window.
  void InitSidePages();
  void CreateSmartQueryPanel();
  void CreateCrmPanel();
  bool OnSidePageNotify(DuiLib::TNotifyUI& msg);
  void OnSmartQueryButton();
  void SearchSelectedText();
  void ShowSmartPage(bool refresh);
  bool TransfersListed() const;
  int SidePage() const;
  int CrmPageWidth() const;
  bool ExternalCrmOn() const;
  void AdoptPageWindow(HWND page, HWND placeholder);
  CZTSmartQueryDlg* m_smartQueryDlg = nullptr;
  CZTCrmExternalDlg* m_crmExternalDlg = nullptr;
  CWndUI* m_smartQueryHost = nullptr;
  CWndUI* m_crmHost = nullptr;
  HWND m_smartQueryWnd = nullptr;
  HWND m_crmWnd = nullptr;
  int m_smartQueryCount = 0;
  int m_ctrlCount = 0;
  // The customer information page of the side tab (one vendor's only); owned by the tab.
  DuiLib::CControlUI* m_customInfoUI = nullptr;
};
