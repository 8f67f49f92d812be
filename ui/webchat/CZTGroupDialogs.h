// The small dialogs of the agent's customer groups: create a group, rename one, add a customer
// by ID, show and edit a customer. Each reports to its owner's callback before it closes, and after its final message
// (create and rename) that it closed; the owner then deletes it. The add-customer dialog
// deletes itself.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTGroup;
class CZTCreateGroupDlg;
class CZTRenameGroupDlg;
class CZTModifyUserInfoDlg;
struct ZTCustomerInfo;
namespace DuiLib {
class CControlUI;
}

class CZTCreateGroupDlgCallback {
 public:
  virtual ~CZTCreateGroupDlgCallback() = default;
  virtual void OnCreateGroup(const std::wstring& name) = 0;
  virtual void OnCreateGroupDlgClosed(CZTCreateGroupDlg* dialog) = 0;
};

class CZTRenameGroupDlgCallback {
 public:
  virtual ~CZTRenameGroupDlgCallback() = default;
  // The record already carries its new name.
  virtual void OnRenameGroup(CZTGroup* group) = 0;
  virtual void OnRenameGroupDlgClosed(CZTRenameGroupDlg* dialog) = 0;
};

class CZTAddUserDlgCallback {
 public:
  virtual ~CZTAddUserDlgCallback() = default;
  virtual void OnAddCustomer(const std::wstring& customerId, const std::wstring& computerName,
                             const std::wstring& contactName, const std::wstring& phone) = 0;
};

class CZTModifyUserInfoDlgCallback {
 public:
  virtual ~CZTModifyUserInfoDlgCallback() = default;
  // The customer already carries the new computer name, contact name and phone; hadComputerName:
  // the computer name was not empty before.
  virtual void OnCustomerSaved(DuiLib::CControlUI* row, CZTGroup* group, ZTCustomerInfo* customer,
                               bool hadComputerName, int listKind) = 0;
  virtual void OnModifyUserInfoDlgClosed(CZTModifyUserInfoDlg* dialog) = 0;
};

class CZTCreateGroupDlg : public CZTWindowImplBase {
 public:
  explicit CZTCreateGroupDlg(CZTCreateGroupDlgCallback* owner);
  void Submit();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCreateGroupDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"create_group.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTCreateGroupDlgCallback* m_owner;
};

class CZTRenameGroupDlg : public CZTWindowImplBase {
 public:
  CZTRenameGroupDlg(CZTGroup* group, CZTRenameGroupDlgCallback* owner);
  CZTGroup* GetGroup() const { return m_group; }
  void Submit();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTRenameGroupDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"rename_group.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTGroup* m_group;
  CZTRenameGroupDlgCallback* m_owner;
};

class CZTAddUserDlg : public CZTWindowImplBase {
 public:
  explicit CZTAddUserDlg(CZTAddUserDlgCallback* owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTAddUserDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"add_user.xml"; }
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  std::wstring FieldText(const wchar_t* name);
  CZTAddUserDlgCallback* m_owner;
};

class CZTModifyUserInfoDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"ModifyUserInfoDlg";
  // fromRecent: the customer is shown and cannot be changed.
  CZTModifyUserInfoDlg(DuiLib::CControlUI* row, CZTGroup* group, ZTCustomerInfo* customer,
                       CZTModifyUserInfoDlgCallback* owner, bool fromRecent, int listKind);
  ZTCustomerInfo* GetCustomer() const { return m_customer; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTModifyUserInfoDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"modify_userinfo.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  void Save();
  // "edit_ID" selected and its text on the clipboard.
  void CopyId();
  DuiLib::CControlUI* m_row;
  CZTGroup* m_group;
  ZTCustomerInfo* m_customer;
  CZTModifyUserInfoDlgCallback* m_owner;
  bool m_fromRecent;
  int m_listKind;
};
