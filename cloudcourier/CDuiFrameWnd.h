// cloudcourier's hidden window, class and title "DuiCloudcourierDlg", through which agentdesk
// hands over jobs (WM_COPYDATA kind 1) and cancels (kind 5). Its paint manager sees every other
// message first; notifications do nothing.
#pragma once

#include "UIlib.h"
#include "cloudcourier/Courier.h"
#include "windows.h"

class CDuiFrameWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  static constexpr const wchar_t* kClassName = L"DuiCloudcourierDlg";

  explicit CDuiFrameWnd(Courier& courier) : m_courier(courier) {}
  CDuiFrameWnd(const CDuiFrameWnd&) = delete;
  CDuiFrameWnd& operator=(const CDuiFrameWnd&) = delete;

  LPCTSTR GetWindowClassName() const override { return kClassName; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI&) override {}

 private:
  LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data);

  Courier& m_courier;
  DuiLib::CPaintManagerUI m_PaintManager;
};
