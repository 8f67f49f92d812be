// The colleague a support session is handed over to: the own company's agents (the main
// window's records) and, fetched when the dialog opens, the agents of the parent service
// providers under one group per provider. Each tab has a search edit whose matches pop up in a
// list. A connect button hands the session over through the owner; the dialog stays open.
//
// Reply rows of the web API are parsed here: a row that does not have its fields is skipped with
// a log line.
//
// Main thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ui/main/CUsersUI.h"
#include "ui/main/ZTSupportInfo.h"
#include "ui/shell/CZTChatFrameFactory.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTSelectSupportDlg : public CZTWindowImplBase, public CZTColleagueChooser {
 public:
  CZTSelectSupportDlg(bool deleteOnFinalMessage, const std::vector<ZTSupportInfo*>* ownAgents,
                      const std::wstring& ownLoginName, CZTSelectSupportDlgCallback* callback);
  ~CZTSelectSupportDlg() override;

  // Rows of GetParentCompany.php and of one company's getrecord_b_v4.php.
  void OnParentCompaniesResult(const std::vector<std::wstring>& rows) override;
  void OnParentAgentsResult(const std::vector<std::wstring>& rows) override;
  HWND GetChooserWindow() override { return m_hWnd; }

  const std::list<CZTGroup*>& GetParentGroups() const { return m_parentGroups; }

  // One row of GetParentCompany.php: company id and name (a row with only an id gets the "no
  // name" text); false for a row without both.
  static bool ParseParentCompanyRow(const std::wstring& row, std::wstring& companyId, std::wstring& name);
  // One row of getrecord_b_v4.php (exactly 8 fields) into a record marked online; false otherwise.
  static bool ParseParentAgentRow(const std::wstring& row, ZTSupportInfo& agent);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSelectSupportDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"select_support.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void AddOwnAgentRow(ZTSupportInfo* agent);
  void AddParentAgentRow(ZTSupportInfo* agent, CZTGroup* group);
  void ShowGroupAgents(CZTGroup* group);
  CZTGroup* FindGroup(const std::wstring& companyId) const;
  void ClearParentGroups();
  bool OnParentTab() const;
  void Search(const std::wstring& text);
  void ChooseSearchResult(DuiLib::CListUI* searchList);
  void HideSearchLists();
  DuiLib::CListUI* SearchList(int page) const;
  DuiLib::CControlUI* SearchEdit() const;
  std::wstring Placeholder() const;

  CZTSelectSupportDlgCallback* m_callback;
  const std::vector<ZTSupportInfo*>* m_ownAgents;
  std::wstring m_ownLoginName;
  std::list<CZTGroup*> m_parentGroups;
  DuiLib::CListUI* m_listCompany = nullptr;
  DuiLib::CDialogBuilder m_rowBuilder;
  DuiLib::CUsersUI* m_listParentCompany = nullptr;
  DuiLib::CTabLayoutUI* m_switch = nullptr;
  bool m_parentTab = false;
  std::wstring m_lastSearch;
};
