// The chooser of the account a proxy customer is served on: the customer's main client and the
// child accounts its "connected" message lists ("child_count", then "child_unique_id_<i>" and
// "child_info_<i>"), one text row each. OK reports the unique id of the row clicked last (empty
// when none was), cancel and close the cancellation; the owner deletes the dialog after its final
// message. Main thread only.
#pragma once

#include <string>

#include "session/CZTSessionDlgCallbacks.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTSelectProxyChildDlg : public CZTWindowImplBase, public CZTSelectProxyChildDlgInterface {
 public:
  // A longer list is cut here: the rows are the customer program's word.
  static constexpr int kMaxChildren = 1000;

  CZTSelectProxyChildDlg(bool deleteSelf, const std::wstring& mainId, const std::wstring& childMessage,
                         CZTSelectProxyChildDlgCallback* owner);

  // CZTSelectProxyChildDlgInterface.
  void Show() override;
  void Close() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSelectProxyChildDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"select_proxy_child.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  void OnFinalMessage(HWND window) override;

 private:
  void AddRow(const std::wstring& uniqueId, const std::wstring& info);
  void Cancel();

  CZTSelectProxyChildDlgCallback* m_owner;
  std::wstring m_mainId;
  std::wstring m_childMessage;
  std::wstring m_chosenId;
};
