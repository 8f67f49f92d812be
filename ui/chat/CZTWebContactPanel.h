// The contact, company and ticket panel of a web visitor's chat window, built from
// "web_contact.xml": the visitor's contact details in four edits and the bound company, saved
// through the owner whenever the agent changes them; binding the visitor to a company (the company
// search dialog, or the CRM bind dialog for agents whose company keeps its contacts in its own CRM
// system); the service period of the bound company; and the session's ticket. The answers of the
// web requests come back through the result entries, which the window hands on.
//
// Hosting (the web visitor's chat window): create the panel, add it to the visitor-information
// page, call Init once, pass the window's notifications to Notify and the chat list's answers to
// the result entries. The company search dialog is made through SetSearchWindowFactory, which the
// program sets once its dialog exists.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "ui/chat/CZTSupportChatDlgCallbacks.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"

class CZTClient;

// What the panel asks of the window that holds it (the window hands it on to the chat list and
// the main window).
class CZTWebContactPanelOwner {
 public:
  virtual ~CZTWebContactPanelOwner() = default;
  virtual void SaveContact(const std::wstring& visitorId, const std::wstring& companyId, const std::wstring& name,
                           const std::wstring& mobile, const std::wstring& fixedPhone, const std::wstring& note,
                           const std::wstring& crmContactId, const std::wstring& crmKey) = 0;
  virtual void LookUpContact(const std::wstring& visitorId, const std::wstring& field, const std::wstring& value,
                             const std::wstring& flag, const std::wstring& crmKey, const std::wstring& name,
                             const std::wstring& note) = 0;
  virtual void SearchCompanyName(const std::wstring& visitorId, const std::wstring& agentCompanyId,
                                 const std::wstring& text, bool crmContacts) = 0;
  virtual void AddUserCompanyName(const std::wstring& visitorId, const std::wstring& agentCompanyId,
                                  const std::wstring& nameOrId, bool flag) = 0;
  virtual void BindingUser(const std::wstring& companyId, const std::wstring& visitorId, const std::wstring& mobile) = 0;
  virtual void ShowTimeInfo(const std::wstring& visitorId, const std::wstring& companyId) = 0;
  virtual void CreateTicket(const std::wstring& visitorId) = 0;
  // The main window's contact list.
  virtual void QueryContacts(const std::vector<std::wstring>& keys, int flag, int kind) = 0;
  virtual void NotifyContactChange(const std::wstring& crmKey, const std::wstring& crmContactId,
                                   const std::wstring& name, const std::wstring& mobile) = 0;
  virtual void ShowMessage(const std::wstring& text) = 0;
};

// What the panel needs of the company search dialog.
class ZTCompanySearchWindow {
 public:
  virtual ~ZTCompanySearchWindow() = default;
  virtual void Show(HWND parent) = 0;
  virtual void OnSearchResult(bool flag, const std::vector<std::wstring>& list) = 0;
  virtual void OnAddCompanyResult(bool flag, const std::vector<std::wstring>& list) = 0;
};

// A contact record of the main window's contact list.
struct ZTWebContactRecord {
  struct Contact {
    std::wstring id, name, mobile, note;
  };
  std::wstring key, companyId, companyName;
  std::vector<Contact> contacts;
};

class CZTWebContactPanel : public DuiLib::CContainerUI,
                           public CZTSearchCompanyDlgCallback,
                           public CZTCrmBindUserDlgCallBack {
 public:
  using SearchWindowFactory = std::function<std::unique_ptr<ZTCompanySearchWindow>(CZTSearchCompanyDlgCallback*)>;

  CZTWebContactPanel(const std::wstring& visitorId, CZTClient* profile, CZTWebContactPanelOwner* owner);
  ~CZTWebContactPanel() override;

  // Once, after the panel was added to the window's layout.
  using DuiLib::CContainerUI::Init;
  void Init(HWND window, DuiLib::CPaintManagerUI* manager);
  // How the company search dialog is made (the program's own by default, once there is one).
  static void SetSearchWindowFactory(SearchWindowFactory factory);

  // "killfocus" of the edits and clicks of the panel's buttons; true when handled.
  bool Notify(DuiLib::TNotifyUI& msg);

  // ---- Result entries ----
  void OnCompanyResult(std::vector<std::wstring> list);
  void SetVisitorFields(const std::wstring& name, const std::wstring& mobile, const std::wstring& note);
  void OnServiceInfoResult(bool success, std::vector<std::wstring> list);
  void OnCrmUserId(const std::wstring& text);
  void OnContactUpdateResult(bool success, const std::vector<std::wstring>& list);
  void OnCompanySearchResult(bool flag, const std::vector<std::wstring>& list);
  void OnCompanyAdded(bool flag, const std::vector<std::wstring>& list);
  void OnCompanyBound();
  void OnTicketCreated(const std::vector<std::wstring>& list);
  // Contact-list changes: kind 0 company of a contact, 1 contacts, 2 company assigned.
  void OnContactChanged(const ZTWebContactRecord* record, int kind);
  void OnCrmUserKey(const std::wstring& text);

  // ---- What the window and the chat panel start ----
  bool HasTicket() const { return m_hasTicket; }
  void StartTicketCreation();
  bool OpenCompanyBinding();
  void SwitchInfoButtons(const std::wstring& option);

  // CZTSearchCompanyDlgCallback
  void OnSearchCompany(const std::wstring& name) override;
  void OnAddCompany(const std::wstring& name, bool showToAll) override;
  void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                       const std::wstring& value) override;
  void OnSearchCompanyClosed() override;
  // CZTCrmBindUserDlgCallBack
  void OnCrmBindUserDlgClosed() override;
  void OnCompanySelected(const std::wstring& companyId, const std::wstring& companyName) override;
  void OnCreateCompany(const std::wstring& companyName, bool showToAll) override;

  // For the window and its tests.
  struct Fields {
    std::wstring name, mobile, fixedPhone, note, crmContactId, crmKey, companyId, companyName, serviceEnd,
        serviceCharge, ticketId;
  };
  const Fields& GetFields() const { return m_fields; }
  bool HasSearchWindow() const { return m_search != nullptr; }
  CZTCrmBindUserDlg* GetCrmBindDialog() const { return m_crmBind; }

 private:
  DuiLib::CControlUI* Find(const wchar_t* name) const;
  std::wstring EditText(const wchar_t* name) const;
  void SetEdit(const wchar_t* name, const std::wstring& text);
  void ShowCompany(const std::wstring& name);
  void ShowControl(const wchar_t* name, bool visible);
  void Save(bool withCrmIds);
  bool CrmContacts() const;
  std::wstring AgentCompany() const;
  std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const;
  void OnContactEdited(const std::wstring& name);

  std::wstring m_visitorId;
  CZTClient* m_profile;
  CZTWebContactPanelOwner* m_owner;
  HWND m_window = nullptr;
  DuiLib::CPaintManagerUI* m_manager = nullptr;
  Fields m_fields;
  bool m_firstResult = true;
  bool m_hasTicket = false;
  std::wstring m_crmCompanyId, m_crmCompanyName;
  std::unique_ptr<ZTCompanySearchWindow> m_search;
  CZTCrmBindUserDlg* m_crmBind = nullptr;
};
