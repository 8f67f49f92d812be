// The knowledge smart-query window that a chat window places in its side panel: one page of the
// knowledge search, whose chosen text goes to the owner. Built with its owner only; the owner
// creates it with CreateWithStyle (no parent), re-parents it into its panel, loads the page and
// calls RecheckBrowser after its panels change. It deletes itself after its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTSmartQueryUI.h"

class CZTSmartQueryDlgCallback {
 public:
  virtual ~CZTSmartQueryDlgCallback() = default;
  virtual void OnSmartQueryLoadState(int state) = 0;
  // The text the agent chose in the page.
  virtual void OnSmartQueryText(const std::wstring& text) = 0;
};

class CZTSmartQueryDlg : public CZTWindowImplBase, public CZTSmartQueryUICallback {
 public:
  explicit CZTSmartQueryDlg(CZTSmartQueryDlgCallback* owner);

  void LoadUrl(const std::wstring& url, const std::wstring& reloadBase);
  // Runs the page's function with the argument as one quoted text, or with none when it is empty.
  void CallPageFunction(const std::wstring& name, const std::wstring& argument);
  void RecheckBrowser();
  CZTSmartQueryUI* GetQueryUI() const { return m_queryUI; }

  // CZTSmartQueryUICallback
  void OnLoadState(int state) override;
  void OnSmartQuery(const std::wstring& text) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSmartQueryDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"smartquerydlg.xml"; }
  void OnInitWindow() override;

 private:
  CZTSmartQueryDlgCallback* m_owner;
  CZTSmartQueryUI* m_queryUI = nullptr;  // owned by the control tree
};
