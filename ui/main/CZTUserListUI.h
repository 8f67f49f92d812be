// The controller of the contact lists on the main window's contacts pages: the agent's own
// customer groups with their customers ("_mycantact_list"), their search ("edit_search1"), and
// the dialogs that create and rename groups and add customers. It is no window: it works on the
// main window's controls, which the main window hands it with its paint manager, and asks its
// owner (the main window) for web requests, messages and connections through
// CZTUserListUICallback. The owner feeds it the list notifications and the web replies about
// contacts.
//
// Texts from replies are shown as text: names are escaped before they reach a label that shows
// markup. A reply that names a customer twice keeps the first; malformed rows are skipped.
//
// Main thread only.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "UIlib.h"
#include "ui/main/CUsersUI.h"
#include "ui/main/ZTCustomerInfo.h"
#include "ui/shell/CZTIDListDlg.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/webchat/CZTCompanyInfoDlg.h"
#include "ui/webchat/CZTCrmVerificationDlg.h"
#include "ui/webchat/CZTGroupDialogs.h"
#include "webapi/CZTInteractToCRM.h"

class CZTClient;
class CZTWindow;

// A window that asks the contacts controller for companies (through the main window): it is
// answered with the company records that satisfy its lookups, and told the CRM contact id of a
// contact it added. The records belong to the controller and live until its next search is
// cleared or the tree is refreshed.
class CZTUserListUIDateChange {
 public:
  virtual ~CZTUserListUIDateChange() = default;
  virtual void OnCompanyFound(CZTGroup* company, int tag) = 0;
  virtual void OnContactSaved(const std::wstring& crmContactId) = 0;
};

// A lookup that could not be answered at once; it is answered on every later update of the
// search companies until its requester cancels it.
struct ZTLookupRequest {
  int tag = 0;
  int kind = 0;  // 0 vendor company ids, 1 CRM company ids, 2 a unique id, 3 a mobile number
  std::vector<std::wstring> texts;
  CZTUserListUIDateChange* requester = nullptr;  // not owned
};
class CZTChatRecord;
class CZTInteractToCRM;

// The owner's side (the main window), called on the main thread.
class CZTUserListUICallback {
 public:
  virtual ~CZTUserListUICallback() = default;
  virtual void UpdateRecentIdNames(const std::wstring& customerId, const std::wstring& companyName,
                                   const std::wstring& computerName) = 0;
  virtual void GetGroupCustomers(const std::wstring& groupId) = 0;
  virtual void ShowAlreadyInGroup(const std::wstring& groupName) = 0;
  virtual void RenameGroup(const std::wstring& groupId, const std::wstring& newName) = 0;
  virtual void CreateGroup(const std::wstring& groupName) = 0;
  virtual void ModifyCustomer(const std::wstring& groupId, const ZTCustomerInfo& customer) = 0;
  virtual void GetCompanyInfo(const std::wstring& customerId, const std::wstring& companyId) = 0;
  virtual void AddCustomer(const std::wstring& customerId, const std::wstring& computerName,
                           const std::wstring& contactName, const std::wstring& phone,
                           const std::wstring& groupId) = 0;
  virtual void GetCompanyContacts(const std::wstring& companyIds, int context) = 0;
  virtual void GetGroupCompanies(const std::wstring& groupId, const std::wstring& offset) = 0;
  virtual void SearchCompanies(int searchKind, const std::wstring& text) = 0;
  virtual void GetCompanyGroups() = 0;
  virtual void ConnectToId(const std::wstring& id, const std::wstring& displayText) = 0;
  virtual void SaveRecentContacts(const std::list<ZTCustomerInfo*>& recent) = 0;
};

// The pending customer of an add request, read again by the reply.
struct ZTPendingCustomer {
  std::wstring customerId;
  std::wstring computerName;
  std::wstring contactName;
  std::wstring phone;
  std::wstring groupId;
};

class CZTUserListUI : public CZTInteractToCRMCallback,
                      public CZTRenameGroupDlgCallback,
                      public CZTCreateGroupDlgCallback,
                      public CZTAddUserDlgCallback,
                      public CZTModifyUserInfoDlgCallback,
                      public CZTIDListDlgCallback,
                      public CZTCrmVerificationDlgCallBack,
                      public CZTCompanyInfoDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"UserListUI";
  // List kinds of the trees.
  enum ListKind { kContacts = 0, kCompanies = 1, kSearch = 2 };
  // Ids of the contact menu's entries (menu 2 of the main window); groups follow from 12 on.
  enum MenuEntry { kMenuConnect = 0, kMenuRemoteBoot = 1, kMenuViewEdit = 2, kMenuDetail = 3, kMenuChatRecord = 4,
                   kMenuDelete = 5, kMenuMove = 6, kMenuNewGroup = 7, kMenuDeleteGroup = 8, kMenuRenameGroup = 9,
                   kMenuAddMember = 10, kMenuFirstGroup = 12 };
  static constexpr int kRowHeight = 30;
  static constexpr int kSearchItemHeight = 25;
  static constexpr int kSearchListMaxHeight = 258;

  CZTUserListUI(HWND mainWindow, DuiLib::CPaintManagerUI* paintManager, CZTClient* agent);
  ~CZTUserListUI() override;
  CZTUserListUI(const CZTUserListUI&) = delete;
  CZTUserListUI& operator=(const CZTUserListUI&) = delete;

  void SetCallback(CZTUserListUICallback* owner) { m_owner = owner; }
  void Init();
  // The main window's notifications of the contact controls ("user_", "edit_search1",
  // "_search_list1", timer 1314).
  void OnNotify(DuiLib::TNotifyUI& msg);
  void OnContactRowClick(DuiLib::CControlUI* row);

  // Replies.
  void OnGroupsLoaded(const std::vector<std::wstring>& rows);
  void OnGroupCustomersLoaded(const std::vector<std::wstring>& rows);
  void OnGroupCreated(const std::vector<std::wstring>& items);
  void OnGroupDeleted(const std::vector<std::wstring>& items);
  void OnCustomerAdded(const ZTPendingCustomer& pending);
  void OnCompanyInfo(const std::vector<std::wstring>& items);
  // The company groups of the company tree; their companies are asked for when a group row is
  // first opened.
  void OnCompanyGroupsLoaded(bool success, const std::vector<std::wstring>& items);
  void OnCompanyRowClick(DuiLib::CControlUI* row);
  // A company group's row and the offset of its next page of companies ("end" when none).
  struct CompanyGroupRecord {
    DuiLib::UserListNode* row = nullptr;
    std::wstring nextOffset = L"0";
  };
  const std::map<std::wstring, CompanyGroupRecord>& CompanyGroups() const { return m_companyGroups; }

  // One row of the groups reply ("id:name in base64:type"): false for a malformed row; kind 0
  // a normal group, 1 the default group ("99"), 2 the ungrouped group ("999").
  static bool ReadGroupRow(const std::wstring& row, std::wstring& groupId, std::wstring& name, int& kind);
  // One row of a group's customers (14 base64 pieces at least); false for a short row.
  static bool ReadCustomerRow(const std::wstring& row, ZTCustomerInfo& customer);

  // Selection.
  bool GetSelectedNode(int listKind, DuiLib::CControlUI*& row, DuiLib::UserListNode*& node) const;
  bool GetSelected(int listKind, DuiLib::CControlUI*& row, CZTGroup*& group, ZTCustomerInfo*& customer) const;
  CZTGroup* GetSelectedGroup(int listKind) const;

  // Moves the selected customer of the tree to the target; the customer and its old group id.
  bool MoveCustomer(CZTGroup* target, int listKind, ZTCustomerInfo*& moved, std::wstring& oldGroupId);
  // The contact menu of the selected row of the tree of the list kind; true when it is to show.
  // The submenu of "move to" goes into submenu, which must outlive the popup call. The store
  // (may be null) tells whether the agent (account) has chat lines with the customer;
  // showDetail adds the CRM page entry.
  bool BuildContactMenu(CZTChatRecord* store, const std::wstring& account, bool online, bool showDetail,
                        std::vector<ZTMenuItemInfo>& entries, std::vector<ZTMenuItemInfo>& submenu, int listKind,
                        bool canConnect) const;
  void ShowCreateGroupDialog();
  void ShowRenameGroupDialog(int listKind);
  void ShowAddCustomerDialog();
  // The selected customer of the tree in the customer information dialog.
  void ShowCustomerInfoDialog(bool fromRecent, int listKind);
  CZTModifyUserInfoDlg* GetCustomerInfoDialog() const { return m_customerInfoDlg; }

  // Lookups.
  ZTCustomerInfo* FindCustomerInGroups(const std::wstring& id) const;
  CZTGroup* FindGroupById(const std::wstring& groupId) const;
  CZTGroup* FindGroupByNode(DuiLib::UserListNode* node) const;
  // The company of the company tree, or of the search results, whose row is that node.
  CZTGroup* FindCompanyByNode(DuiLib::UserListNode* node) const;
  CZTGroup* FindSearchCompanyByNode(DuiLib::UserListNode* node) const;
  // The group (list kind 0) or company (1 and 2) whose row is that node.
  CZTGroup* FindRecordByNode(int listKind, DuiLib::UserListNode* node) const;
  CZTGroup* GetDefaultGroup() const;
  CZTGroup* GetUngroupedGroup() const;
  std::wstring GetDefaultGroupId() const;
  CZTGroup* GetGroupAt(int position) const;
  const std::list<CZTGroup*>& Groups() const { return m_groups; }
  void ClearGroups();
  // The customers whose id, company name or computer name contains the text, in list order.
  void FindCustomers(const std::wstring& text, std::vector<ZTCustomerInfo*>& found, size_t limit) const;

  void UpdateCustomerRow(DuiLib::CControlUI* row, const ZTCustomerInfo& customer, bool companyContact);
  bool IsCustomerAllowed(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) const {
    return true;
  }
  void SetRefreshEnabled(int which, bool enabled);
  void ScrollToRow(int index);

  DuiLib::CUsersUI* GetContactsTree() const { return m_contacts; }
  CZTCreateGroupDlg* GetCreateGroupDialog() const { return m_createGroupDlg; }
  CZTRenameGroupDlg* GetRenameGroupDialog() const { return m_renameGroupDlg; }

  // CZTRenameGroupDlgCallback.
  void OnRenameGroup(CZTGroup* group) override;
  void OnRenameGroupDlgClosed(CZTRenameGroupDlg* dialog) override;
  // CZTCreateGroupDlgCallback.
  void OnCreateGroup(const std::wstring& name) override;
  void OnCreateGroupDlgClosed(CZTCreateGroupDlg* dialog) override;
  // CZTModifyUserInfoDlgCallback.
  void OnCustomerSaved(DuiLib::CControlUI* row, CZTGroup* group, ZTCustomerInfo* customer, bool hadComputerName,
                       int listKind) override;
  void OnModifyUserInfoDlgClosed(CZTModifyUserInfoDlg* dialog) override;
  // The pointer at the main window's client point: over a contact's "user_ID_more" (its tag is
  // the customer) with more than one unique id, the ID list opens at the cursor; elsewhere it
  // closes. handled tells the window whether the move was the popup's.
  void ShowIDList(POINT point, BOOL& handled);
  CZTIDListDlg* GetIDList() const { return m_idList; }
  // CZTIDListDlgCallback.
  void OnIDListClosed(CZTIDListDlg* popup) override;
  void OnIDChosen(const std::wstring& uniqueId, const std::wstring& connectText) override;
  // CZTAddUserDlgCallback.
  void OnAddCustomer(const std::wstring& customerId, const std::wstring& computerName,
                     const std::wstring& contactName, const std::wstring& phone) override;


  // ---- the companies of the company tree, their search and lookups (CZTUserListUICompanies.cpp)
  // The CRM client of the agent's CRM mode (made by the controller from the profile when the
  // profile names a CRM server); a test may hand one of its own, which the controller then owns.
  void SetCrmClient(std::unique_ptr<CZTInteractToCRM> crm);
  CZTInteractToCRM* GetCrmClient() const { return m_crm.get(); }
  bool IsCrmMode() const { return m_crmMode; }
  void SetCrmMode(bool on) { m_crmMode = on; }
  void StopCrm();
  // CZTInteractToCRMCallback: routes the CRM results by their kind.
  void OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) override;

  // The company tree.
  void OnGroupCompanies(bool success, const std::vector<std::wstring>& items);
  void OnCompanyContacts(bool success, int context, const std::vector<std::wstring>& items);
  void OnCrmCompanyInfo(int result, int context, const std::string& reply);
  void OnCrmRecentResult(int result, const std::string& reply);
  void LoadMoreCompanies(DuiLib::CControlUI* row);
  void Refresh();
  ZTCustomerInfo* FindContactByUniqueId(const std::wstring& uniqueId) const;
  CZTGroup* FindCompany(const std::wstring& companyId) const;
  CZTGroup* FindCompanyByCrmId(const std::wstring& crmCompanyId) const;
  static ZTCustomerInfo* FindContact(const CZTGroup* company, const std::wstring& contactId);
  static ZTCustomerInfo* FindContactByCrmId(const CZTGroup* company, const std::wstring& crmContactId);
  const std::map<std::wstring, std::list<CZTGroup*>>& GroupCompanies() const { return m_groupCompanies; }
  // The recent contacts (owned by the recent-contacts list, which is not built here).
  void SetRecentContacts(std::list<ZTCustomerInfo*>* recent) { m_recentContacts = recent; }

  // Search of companies and contacts.
  void StartSearch(int kind, const std::wstring& text);
  void OnCrmSearchResult(int result, int kind, const std::string& reply);
  void OnSearchResult(bool success, int kind, const std::vector<std::wstring>& items);
  void ResetSearchRows();
  void ShowSearchCompany(CZTGroup* company, const std::wstring& hitText);
  void ClearSearch();
  // The search the agent typed (kind and text), kept while it is in flight.
  void SetSearchRequest(int kind, const std::wstring& text);
  int SearchState() const { return m_searchState; }
  CZTGroup* FindSearchCompany(const std::wstring& companyId) const;
  CZTGroup* FindSearchCompanyByCrmId(const std::wstring& crmCompanyId) const;
  const std::list<CZTGroup*>& SearchCompanyList() const { return m_searchCompanies; }

  // Lookups for other windows, and CRM contacts they save.
  void LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind, int tag);
  void OnLookupResult(bool success, int type, const std::vector<std::wstring>& items);
  void OnCrmLookupResult(int result, int context, const std::string& reply);
  void DeliverLookups(CZTGroup* company);
  void CancelLookups(CZTUserListUIDateChange* requester);
  // Sets the company name of the customer with that id in the groups and the recent list and
  // refreshes its rows; nothing when the name is the same or no customer has the id.
  void UpdateCustomerCompany(const std::wstring& customerId, const std::wstring& companyName);
  void ClearLookups();
  const std::vector<ZTLookupRequest*>& WaitingLookups() const { return m_lookups; }
  void SaveCrmContact(CZTUserListUIDateChange* requester, const std::wstring& crmCompanyId,
                      const std::wstring& crmContactId, const std::wstring& contactName, const std::wstring& mobile);
  void OnCrmContactAdded(int result, const std::string& reply, const std::wstring& tag);

 private:
  void ClearGroupCompanies();
  void ClearGroupRecords();
  static void ClearContacts(std::list<ZTCustomerInfo*>& contacts);
  void ClearSearchCompanies();
  void SetContactLabels(ZTCustomerInfo* contact, bool tooltips, bool noteTooltip);
  void AddSearchHit(const std::wstring& text, CZTGroup* company);
  void ShowSearchHits(bool hideWhenEmpty);
  bool PostCrm(int kind, int context, const wchar_t* path, const std::wstring& body, const std::wstring& tag = L"");
  void MakeCrmClient();
  static std::wstring RequesterTag(const CZTUserListUIDateChange* requester);
  void ForgetShownRecords();
  // "edit_search" typed into, its timer, and a hit of "_search_list" chosen.
  void OnCompanySearchNotify(DuiLib::TNotifyUI& msg);
  bool SearchReplyStart();

  // The first company of each vendor id and of each CRM id, so that replies of thousands of
  // companies find theirs without walking the list for each; rebuilt from the lists when an id
  // changes in a way an entry cannot follow.
  struct CompanyIndex {
    std::unordered_map<std::wstring, CZTGroup*> byId;
    std::unordered_map<std::wstring, CZTGroup*> byCrmId;
    bool stale = true;
  };
  void IndexCompany(CompanyIndex& index, CZTGroup* company) const;
  // The search company of this CRM company id, made (and indexed) when there is none yet.
  CZTGroup* SearchCompanyOfCrmId(const std::wstring& crmCompanyId);
  void SetCompanyId(CompanyIndex& index, CZTGroup* company, const std::wstring& id);
  void SetCrmCompanyId(CompanyIndex& index, CZTGroup* company, const std::wstring& crmId);
  CZTGroup* FindIndexed(CompanyIndex& index, bool search, bool crm, const std::wstring& id) const;
  mutable CompanyIndex m_treeIndex;
  mutable CompanyIndex m_searchIndex;
  std::map<std::wstring, std::list<CZTGroup*>> m_groupCompanies;  // by group id; owns the records
  std::list<CZTGroup*> m_searchCompanies;  // owned
  unsigned m_searchGeneration = 0;  // counts the clearings of the search companies
  std::wstring m_pendingCrmIds;
  std::vector<ZTLookupRequest*> m_lookups;  // owned
  std::vector<CZTUserListUIDateChange*> m_waitingRequesters;  // not owned
  // Contact bodies of new contacts posted and not yet answered, so that one is sent once.
  std::vector<std::pair<std::wstring, std::wstring>> m_savesInFlight;  // requester tag, body
  bool m_hasSearchRequest = false;
  int m_searchKind = 0;
  std::wstring m_searchText;
  int m_searchState = 0;
  mutable std::recursive_mutex m_recordLock;
  std::list<ZTCustomerInfo*>* m_recentContacts = nullptr;
  bool m_crmMode = false;
  std::unique_ptr<CZTInteractToCRM> m_crm;
  std::unique_ptr<CZTInteractToWebCallback> m_crmMailbox;
 public:
  // ---- the recent customers and the actions of both menus (CZTUserListUIRecent.cpp) ----
  // Ids of the recent menu's own entries (menu 3 of the main window).
  enum RecentMenuEntry { kMenuView = 2, kMenuAddUser = 6 };
  // Where the chat records of a customer open; the chat windows register their window.
  using ChatRecordOpener = void (*)(HWND parent, CZTChatRecord* store, const std::wstring& selfAccount,
                                    const std::wstring& clientId, const std::wstring& selfName,
                                    const std::wstring& title);
  static void SetChatRecordOpener(ChatRecordOpener opener);
  bool BuildRecentMenu(CZTChatRecord* store, const std::wstring& account, bool online, bool showDetail,
                       std::vector<ZTMenuItemInfo>& entries, std::vector<ZTMenuItemInfo>& submenu,
                       bool canConnect) const;
  // The customer an action of a menu is about: the selected recent one, or the selected one of
  // the tree; null when none.
  ZTCustomerInfo* FindActionCustomer(bool fromRecent, int listKind) const;
  void OpenCrmCustomerPage(bool fromRecent, int listKind);
  void ShowChatRecord(CZTChatRecord* store, const std::wstring& account, const std::wstring& name, bool fromRecent,
                      int listKind);
  // The recent-contacts reply: rows of 13 base64 pieces and more, separated by ':'.
  void OnRecentLoaded(bool success, const std::vector<std::wstring>& rows);
  void OnCustomerConnected(const std::wstring& customerId);
  void AddRecentRow(ZTCustomerInfo* customer, bool atTop);
  void UpdateRecentTip();
  ZTCustomerInfo* FindRecent(const std::wstring& customerId) const;
  DuiLib::CControlUI* FindRecentRow(const std::wstring& customerId) const;
  ZTCustomerInfo* GetSelectedRecent() const;
  const std::list<ZTCustomerInfo*>& Recent() const { return m_recent; }
  void ClearRecent();
  // Copies the selected recent customer into the target group; the copy and the customer's old
  // group id.
  bool AddRecentToGroup(CZTGroup* target, ZTCustomerInfo*& added, std::wstring& oldGroupId);

  // ---- the CRM account check (CZTUserListUICrm.cpp) ----
  void StartCrmAccountCheck();
  void ShowCrmAccountDialog();
  CZTCrmVerificationDlg* GetCrmAccountDialog() const { return m_crmDlg; }
  // The outcome of the CRM login: result 0 success, -1 failure; the reply in UTF-8.
  void OnCrmLoginResult(int result, int context, const std::string& reply);
  // The company information of a customer, filled when its reply arrives (OnCompanyInfo).
  void ShowCompanyInfoDialog();
  CZTCompanyInfoDlg* GetCompanyInfoDialog() const { return m_companyInfoDlg; }
  void OnCompanyInfoDlgClosed(CZTCompanyInfoDlg* dialog) override;
  // CZTCrmVerificationDlgCallBack.
  void OnCrmVerificationDlgClosed() override;
  void OnCrmAccountEntered(const std::wstring& userName, const std::wstring& password) override;

 private:
  CZTCrmVerificationDlg* m_crmDlg = nullptr;
  CZTCompanyInfoDlg* m_companyInfoDlg = nullptr;
  std::wstring m_crmUser;
  std::wstring m_crmPassword;  // the digest the dialog gave, never shown
  bool CrmMode() const;
  std::wstring AgentAccount() const;
  std::wstring CrmAuthCode() const;

  void FillRecentRow(DuiLib::CControlUI* row, const ZTCustomerInfo& customer);
  static bool HasChatLines(CZTChatRecord* store, const std::wstring& account, const std::wstring& customerId);
  std::list<ZTCustomerInfo*> m_recent;  // owned, in reply order
  DuiLib::CDialogBuilder m_recentBuilder;

  std::wstring Text(const wchar_t* key, const wchar_t* defaultText) const;
  DuiLib::CControlUI* Find(const wchar_t* name) const;
  void SetVisibleIf(const wchar_t* name, bool visible);
  void AddGroupRows(bool askCustomers);
  void AddGroupCustomerRows(CZTGroup* group);
  void AddCustomerRow(ZTCustomerInfo* customer, CZTGroup* group);
  void RebuildGroupRows();
  // A group's customers in the order of their rows: those with a computer name first.
  static std::vector<ZTCustomerInfo*> RowOrder(const CZTGroup& group);
  DuiLib::CUsersUI* Tree(int listKind) const;
  void SearchMyContacts(const std::wstring& text);
  void OnMyContactsHit();
  void ShowDialog(CZTWindowImplBase* dialog);

  CZTUserListUICallback* m_owner = nullptr;
  DuiLib::CPaintManagerUI* m_paintManager;
  DuiLib::CComboUI* m_searchKindBox = nullptr;
  DuiLib::CComboUI* m_myContactsKindBox = nullptr;
  DuiLib::CUsersUI* m_companies = nullptr;
  DuiLib::CUsersUI* m_searchResults = nullptr;
  DuiLib::CUsersUI* m_contacts = nullptr;
  DuiLib::CListUI* m_recentList = nullptr;
  DuiLib::CListUI* m_searchHits = nullptr;
  std::list<CZTGroup*> m_groups;  // owned: normal groups, then the default, then the ungrouped group
  // The ids already in some group, so that a reply naming a customer twice keeps it once.
  std::unordered_set<std::wstring> m_knownCustomers;
  std::wstring m_lastMyContactsSearch;
  std::map<std::wstring, CompanyGroupRecord> m_companyGroups;  // by company group id
  CZTRenameGroupDlg* m_renameGroupDlg = nullptr;
  CZTCreateGroupDlg* m_createGroupDlg = nullptr;
  CZTModifyUserInfoDlg* m_customerInfoDlg = nullptr;
  CZTIDListDlg* m_idList = nullptr;
  ZTIDListRecord m_idListRecord;
  HWND m_mainWindow;
  [[maybe_unused]] CZTClient* m_agent;  // the agent's profile, as the main window hands it over
};
