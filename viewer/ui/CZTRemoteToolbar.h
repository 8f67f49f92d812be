// The skinned toolbar that floats at the top centre of a viewer frame window ("remote_toolbar.xml"
// of the skin archive): the session's commands, zoom and colour, the recording and playback
// controls with their progress, and the start of the automatic recording. Every action goes to
// the frame through CZTRemoteToolbarCallback. Main thread only.
#pragma once
#include <string>

#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTSingleInputDlg.h"
#include "ui/shell/CZTVerticalLayoutUI.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "viewer/ui/CZTRemoteToolbarCallback.h"

class CZTRemoteToolbar : public CZTWindowImplBase,
                         public CZTVerticalLayoutUICallback,
                         public CZTMenuDlgCallback,
                         public CZTSingleInputDlgCallback {
 public:
  static constexpr UINT kAutoRecordTimer = 260;
  static constexpr UINT kAutoRecordDelayMs = 100;
  static constexpr int kTabHeight = 22;
  static constexpr DWORD kAltGestureMs = 1500;
  static constexpr int kAltGestureClicks = 7;

  CZTRemoteToolbar(bool collapsed, bool runAsService, bool playback, bool mobile, CZTRemoteToolbarCallback* frame);
  ~CZTRemoteToolbar() override;

  // Creates the window as a child of the frame; the skin gives its size.
  HWND createChild(HWND frame);

  void reposition();
  void startAutoRecordTimer();
  void showFullScreen(bool on);
  void setFitMode(bool on) { m_fitMode = on; }
  void setZoomed(bool zoomed) { m_atOriginalSize = !zoomed; }
  void showRecordingStarted(bool started);
  // The recording ended without the stop button (it could not be written): back to idle.
  void showRecordingStopped();
  void showRecordProgress(uint32_t milliseconds, uint64_t bytes);
  void showPlayLength(uint32_t milliseconds);
  void showPlayPosition(uint32_t milliseconds);

  bool isCollapsed() const { return m_collapsed; }
  bool isFitMode() const { return m_fitMode; }
  bool isAtOriginalSize() const { return m_atOriginalSize; }
  bool isCtrlHeld() const { return m_ctrlHeld; }
  bool isAltHeld() const { return m_altHeld; }

  // The texts of the two progress displays, for formatting checks.
  static std::wstring formatRecordTime(uint32_t milliseconds);
  static std::wstring formatBytes(uint64_t bytes);

  // CZTMenuDlgCallback, CZTSingleInputDlgCallback, CZTVerticalLayoutUICallback.
  void OnMenuItemClick(int menuId, int itemId) override;
  void OnInputText(const std::wstring& text) override;
  void OnInputClosed(CZTSingleInputDlg* window) override;
  void OnPaintBorder(HDC dc, int32_t width, int32_t height) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTRemoteToolBar"; }
  DuiLib::CDuiString GetSkinFile() override { return L"remote_toolbar.xml"; }
  LRESULT ResponseDefaultKeyEvent(WPARAM) override { return 0; }
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;
  LRESULT OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  void onClick(const std::wstring& name, DuiLib::CControlUI* control);
  void onTimer(UINT id);
  void popupOperatorMenu(DuiLib::CControlUI* button);
  void popupViewMenu(DuiLib::CControlUI* button);
  void popupVerticalMenu(int menuId, DuiLib::CControlUI* item);
  void onVerticalItem(int number);
  void altGesture();
  void setImages(const wchar_t* name, const wchar_t* image);
  void setEnabled(const wchar_t* name, bool enabled);
  void setVisible(const wchar_t* name, bool visible);
  std::wstring text(const wchar_t* key, const wchar_t* fallback);
  void popup(int menuId, DuiLib::CControlUI* anchor, bool besideItem, int width, const std::vector<ZTMenuItemInfo>& items);

  CZTRemoteToolbarCallback* m_frame;
  bool m_collapsed;
  bool m_runAsService;
  bool m_playback;
  bool m_mobile;
  bool m_fullScreen = false;
  bool m_ctrlHeld = false;
  bool m_altHeld = false;
  bool m_fitMode = false;
  bool m_atOriginalSize = true;
  bool m_smooth = true;
  DuiLib::CLabelUI* m_recordTime = nullptr;
  DuiLib::CLabelUI* m_recordSize = nullptr;
  DuiLib::CSliderUI* m_playSlider = nullptr;
  DuiLib::CLabelUI* m_playTime = nullptr;
  DuiLib::CLabelUI* m_totalTime = nullptr;
  DuiLib::CLabelUI* m_playSize = nullptr;
  int m_recordState = 0;
  bool m_chatModule = true;
  CZTSingleInputDlg* m_inputDlg = nullptr;
};
