// The dispatch window, where an agent hands work to a colleague: a remote service order entered
// in the native form (item 0 of "switch"), which goes back to the owner to be sent on, or a visit
// task entered in the vendor's task page (CZTDispatchUI, appended to "switch"), which saves the
// task itself and tells the window the result.
//
// The owner (the main window) sets the mode once before creating the window: for an agent of the
// agent list (0), for a visitor's left message with the agents to choose from (1), for an
// existing service order (2) or for a new task (3). The window does not delete itself: the owner
// deletes it when it hears OnDispatchDlgClosed.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "transport/ZTOrderInfo.h"
#include "ui/main/CZTDispatchUI.h"
#include "ui/main/ZTCustomerInfo.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"

class CZTClient;
struct ZTSupportInfo;
class CZTDispatchDlg;

// The owner's side, in this order.
class CZTDispatchDlgCallback {
 public:
  virtual ~CZTDispatchDlgCallback() = default;
  // leftMessage: the window was opened for a visitor's left message.
  virtual void OnDispatchOrder(ZTOrderInfo order, bool leftMessage) = 0;
  virtual void SearchCompanies(const std::wstring& companyName) = 0;
  virtual void AddCompany(const std::wstring& companyName, bool isPrivate, int context) = 0;
  virtual void RequestServiceEndTime(const std::wstring& companyId) = 0;
  virtual void RequestServiceInfo(const std::wstring& companyId) = 0;
  virtual void OnDispatchDlgClosed(CZTDispatchDlg* window) = 0;
  virtual bool DispatchQuery(const std::wstring&, const std::wstring&, int) { return false; }
  virtual std::wstring DispatchText(const std::wstring&, int) { return std::wstring(); }
  virtual void DispatchNotice(int, int) {}
  virtual void RequestPageToken() = 0;
  virtual void OnTaskCommitted(const std::wstring& json) = 0;
};

class CZTDispatchDlg : public CZTWindowImplBase, public CZTDispatchUICallback {
 public:
  static constexpr const wchar_t* kSection = L"DispatchDlg";
  enum Mode { kNoMode = -1, kForAgent = 0, kForLeftMessage = 1, kForOrder = 2, kForNewTask = 3 };
  // Items of "switch".
  static constexpr int kFormItem = 0;
  static constexpr int kLoadingItem = 1;
  static constexpr int kPageItem = 2;
  static constexpr const wchar_t* kPagePath = L"/vmt2016/ztapi/embed/sendOrderServesView.php?";

  CZTDispatchDlg(CZTDispatchDlgCallback* owner, CZTClient* profile);
  ~CZTDispatchDlg() override;

  void SetForAgent(ZTSupportInfo* agent);
  void SetForLeftMessage(const std::vector<ZTSupportInfo*>& remoteAgents, const std::vector<ZTSupportInfo*>& visitAgents);
  void SetForOrder(const std::wstring& orderId, const std::wstring& orderType);
  void SetForNewTask();

  // The task page's address without its token (values URL-encoded); empty without a page control.
  std::wstring PageUrl() const;
  void LoadDispatchPage(const std::wstring& token);
  // The replies of the company search and add requests, for the open search dialog.
  void OnSearchCompaniesResult(bool ok, const std::vector<std::wstring>& lines);
  void OnAddCompanyResult(bool ok, const std::vector<std::wstring>& lines);

  // What the company search dialog reports (its owner interface).
  void OnSearchCompanies(const std::wstring& name);
  void OnAddCompany(const std::wstring& name, bool isPrivate);
  void OnCompanyChosen(int value, const std::wstring& companyName, const std::wstring& companyId, bool flag);
  // The contacts controller's answer to the company lookup: the company's contacts (tag 0 only).
  void OnCompanyFound(const std::vector<ZTCustomerInfo*>* contacts, int tag);
  void CloseSearchDialog();
  // Who looks a chosen company's contacts up (the main window's contacts controller); none: no
  // lookup. And who opens the company search dialog for the window instead of the window's own.
  void SetCompanyLookup(std::function<void(CZTDispatchDlg*, const std::wstring&)> lookup) { m_lookup = std::move(lookup); }
  void SetCompanySearchOpener(std::function<void(CZTDispatchDlg*)> opener) { m_searchOpener = std::move(opener); }

  // The remote form.
  void FillProblemTypes();
  void FillSecondTypes(DuiLib::CComboUI* types, DuiLib::CComboUI* secondTypes);
  void FillRemoteAgents();
  void FilterAgentList(const std::vector<ZTSupportInfo*>& agents, const std::wstring& text, DuiLib::CListUI* list,
                       int kind);
  bool ValidateRemoteOrder();
  void CommitRemoteOrder();
  // "%s(%d个任务)" with the agent's name (its login name without one) and task count.
  static std::wstring AgentEntryText(const ZTSupportInfo& agent, const std::wstring& name);
  static std::wstring AgentName(const ZTSupportInfo& agent);

  // CZTDispatchUICallback.
  void OnPageLoadState(int state) override;
  void OnPageSearchCompany() override;
  void OnPageCommit(const std::wstring& json) override;

  int GetMode() const { return m_mode; }
  CZTSearchCompanyDlg* GetSearchDialog() const { return m_searchDlg; }
  bool OffersBoth() const { return m_both; }
  bool IsPageLoaded() const { return m_pageLoaded; }
  CZTDispatchUI* GetPage() const { return m_page; }
  const ZTOrderInfo& GetOrder() const { return m_order; }
  const std::wstring& GetCompanyId() const { return m_companyId; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTDispatchDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"dispatch.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  std::wstring Text(const wchar_t* key, const wchar_t* defaultText) const;
  void CreatePage();
  void SelectSwitch(int item);
  void ShowCompanySearch();
  bool VisitOffered() const;
  void CenterLoadingView();
  void OnAgentFromCombo(const wchar_t* editName, DuiLib::CComboUI* combo);
  void OnAgentFromList(const wchar_t* editName, DuiLib::CListUI* list);
  void OnAgentTyped(const std::wstring& editName);
  void OnIdChosen();
  static bool IsValidId(const std::wstring& id);

  CZTDispatchDlgCallback* m_owner;
  std::wstring m_companyId;
  std::wstring m_companyName;
  std::wstring m_orderType;
  std::wstring m_orderId;
  std::wstring m_pageBase;
  CZTDispatchUI* m_page = nullptr;  // owned by the control tree
  CZTClient* m_profile;
  ZTSupportInfo* m_agent = nullptr;
  ZTOrderInfo m_order;
  bool m_both = false;
  bool m_pageLoaded = false;
  bool m_pageSearch = false;
  int m_mode = kNoMode;
  DuiLib::CTabLayoutUI* m_switch = nullptr;
  std::vector<ZTSupportInfo*> m_remoteAgents;
  std::vector<ZTSupportInfo*> m_visitAgents;
  // Copies of the found contacts' unique ids with what the form fills from them.
  struct ContactOfId {
    std::wstring note;
    std::wstring contactName;
    std::wstring phone;
  };
  std::map<std::wstring, ContactOfId> m_contactOfId;
  std::function<void(CZTDispatchDlg*, const std::wstring&)> m_lookup;
  std::function<void(CZTDispatchDlg*)> m_searchOpener;
  // The company search dialog of the window and what it reports to.
  class SearchOwner;
  std::unique_ptr<SearchOwner> m_searchOwner;
  CZTSearchCompanyDlg* m_searchDlg = nullptr;  // owned while open
  // The window's own copies of the agents it was given: the agent list replaces its records
  // while the window may be open. The pointers above point into these.
  std::vector<std::unique_ptr<ZTSupportInfo>> m_agentCopies;
  ZTSupportInfo* Keep(const ZTSupportInfo* agent);
};
