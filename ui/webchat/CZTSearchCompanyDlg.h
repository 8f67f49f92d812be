// The company search dialog: the companies the web API knows for the agent's vendor, filtered by
// the typed text, one row each; the agent picks the company a customer is bound to, or asks for
// a new one. The owner makes the web requests and hands the replies back (OnSearchResult,
// OnAddCompanyResult); the dialog keeps the list and reports the choice.
//
// Made by its owner as a child window (not self-deleting); at its final message the owner hears
// OnSearchCompanyClosed and deletes it. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTAddCompanyDlg.h"

// The owner: it makes the web requests and hears the choice.
class CZTSearchCompanyDlgCallback {
 public:
  virtual ~CZTSearchCompanyDlgCallback() = default;
  virtual void OnSearchCompany(const std::wstring& name) = 0;
  virtual void OnAddCompany(const std::wstring& name, bool showToAll) = 0;
  virtual void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                               const std::wstring& value) = 0;
  // The window had its final message: the owner deletes it.
  virtual void OnSearchCompanyClosed() = 0;
};

class CZTSearchCompanyDlg : public CZTWindowImplBase, public CZTAddCompanyDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"SearchCompanyDlg";
  static constexpr int kRowHeight = 28;

  CZTSearchCompanyDlg(bool deleteSelf, CZTSearchCompanyDlgCallback* owner, bool flag, uint32_t tag);

  // Each item is a company id and a company name, both base64, joined by one colon.
  void OnSearchResult(bool ok, const std::vector<std::wstring>& items);
  // Items: the new company's id and its base64 name.
  void OnAddCompanyResult(bool ok, const std::vector<std::wstring>& items);
  // What the add-company dialog reports when the agent confirms a new company.
  void AddCompany(const std::wstring& name, bool showToAll) override;
  void OnAddCompanyDlgFinal(CZTAddCompanyDlg* dialog) override;
  CZTAddCompanyDlg* GetAddCompanyDialog() const { return m_addDlg; }

  const std::map<std::wstring, std::wstring>& FoundCompanies() const { return m_found; }
  const std::map<std::wstring, std::wstring>& AddedCompanies() const { return m_added; }
  const std::wstring& ChosenName() const { return m_chosenName; }
  const std::wstring& ChosenId() const { return m_chosenId; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSearchCompanyDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"search_company.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND window) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;

 private:
  std::wstring Hint() const;
  void ApplyFilter();
  void FillList(const std::wstring& text);
  void AddRow(int index, const std::wstring& id, const std::wstring& name);
  void SelectRow(int index);
  void ChooseRow(int index);
  void OpenAddCompany();

  CZTSearchCompanyDlgCallback* m_owner;
  CZTAddCompanyDlg* m_addDlg = nullptr;  // owned while open
  std::map<std::wstring, std::wstring> m_added;  // id -> name
  std::map<std::wstring, std::wstring> m_found;  // id -> name
  DuiLib::CListUI* m_list = nullptr;
  DuiLib::CControlUI* m_edit = nullptr;
  std::wstring m_chosenName;
  std::wstring m_chosenId;
  bool m_flag;
  uint32_t m_tag;
};
