// The popup listing a contact's further unique ids (one per machine) with their notes; a click
// on one hands it to the owner, which connects to it. It closes when it loses the focus.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTIDListDlg;

class CZTIDListDlgCallback {
 public:
  virtual ~CZTIDListDlgCallback() = default;
  // The popup had its final message: the owner deletes it.
  virtual void OnIDListClosed(CZTIDListDlg* popup) = 0;
  virtual void OnIDChosen(const std::wstring& uniqueId, const std::wstring& connectText) = 0;
};

// What the popup reads of a customer record: its unique ids with their notes (ordered by id) and
// its company name. The record is the caller's and outlives the popup's initialisation.
struct ZTIDListRecord {
  const std::map<std::wstring, std::wstring>* uniqueIds = nullptr;
  std::wstring companyName;
};

class CZTIDListDlg : public CZTWindowImplBase {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kRowHeight = 30;
  static constexpr int kExtraHeight = 12;

  // A null record lists nothing.
  CZTIDListDlg(const ZTIDListRecord* record, int x, int y, CZTIDListDlgCallback* owner);
  ~CZTIDListDlg() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTIDListDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"ID_list.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTIDListDlgCallback* m_owner;
  int m_x;
  int m_y;
  ZTIDListRecord m_record;
  bool m_hasRecord;
  DuiLib::CDialogBuilder m_rowBuilder;
};
