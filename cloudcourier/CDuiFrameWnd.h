// cloudcourier's hidden window, class and title "DuiCloudcourierDlg", through which agentdesk
// hands over jobs (WM_COPYDATA kind 1) and cancels (kind 5). It is an ordinary Win32 window here:
// the class name, super-class, class style, message handler and final-message hook are the
// virtual operations a frame window of the UI library has, in that order.
#pragma once

#include "cloudcourier/Courier.h"
#include "windows.h"

class CDuiFrameWnd {
 public:
  static constexpr const wchar_t* kClassName = L"DuiCloudcourierDlg";

  explicit CDuiFrameWnd(Courier& courier) : m_courier(courier) {}
  virtual ~CDuiFrameWnd() = default;
  CDuiFrameWnd(const CDuiFrameWnd&) = delete;
  CDuiFrameWnd& operator=(const CDuiFrameWnd&) = delete;

  virtual LPCWSTR GetWindowClassName() const { return kClassName; }
  virtual LPCWSTR GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND) {}

  // Registers the class and creates the window (no parent, minimised, tool window).
  HWND Create();
  // Runs the message loop until the window is destroyed.
  void ShowModal();
  HWND GetHWND() const { return m_window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data);

  Courier& m_courier;
  HWND m_window = nullptr;
};
