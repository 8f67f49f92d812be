// The name input window of the remote file manager: one edit field, OK and cancel. Modeless; its
// creator gives the owner window, centres and shows it; it deletes itself when closed.
//
// A name that could reach outside its folder is refused here with a notice and the window stays
// open: an empty name, "." or "..", and one with "/", "\" or ":".
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTInputFileNameDlgCallback {
 public:
  virtual ~CZTInputFileNameDlgCallback() = default;
  // OK with an acceptable name.
  virtual void onFileNameEntered(const std::wstring& name) = 0;
};

class CZTInputFileNameDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kRefusedNameText = L"名称不能为空，不能是“.”或“..”，也不能含有“/”、“\\”或“:”。";

  explicit CZTInputFileNameDlg(CZTInputFileNameDlgCallback* callback);
  ~CZTInputFileNameDlg() override;

  // Whether a name stays a single entry of the folder it is made in.
  static bool isAcceptableName(const std::wstring& name);

  void Submit();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTInputFileNameDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"input_filename.xml"; }
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTInputFileNameDlgCallback* m_callback;
};
