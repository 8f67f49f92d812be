// The notice that slides up from the bottom-right corner of the work area: a title and a text; a
// click opens its address or tells the owner which notice it was; it may close itself after
// about ten seconds with a shrinking time bar.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTNotifyWindow;

class CZTNotifyWindowCallback {
 public:
  virtual ~CZTNotifyWindowCallback() = default;
  virtual void OnNotifyView(const std::wstring& key, uint16_t kind) = 0;
  virtual void OnNotifyAnswer(bool agree) = 0;
  // A window that does not delete itself had its final message: the owner deletes it.
  virtual void OnNotifyClosed(CZTNotifyWindow* window) = 0;
};

class CZTNotifyWindow : public CZTWindowImplBase {
 public:
  static constexpr UINT kSlideTimer = 1;
  static constexpr UINT kSlideStepPixels = 2;
  static constexpr UINT kAutoCloseTimer = 2;
  static constexpr UINT kAutoClosePeriodMs = 200;
  static constexpr int kAutoCloseTicks = 50;

  CZTNotifyWindow(const std::wstring& title, const std::wstring& content, CZTNotifyWindowCallback* owner,
                  const std::wstring& key, uint16_t kind, const std::wstring& address, bool deleteSelf);
  ~CZTNotifyWindow() override;

  void SetContent(const std::wstring& text);
  void StartAutoClose();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTNotifyWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"show_notify.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  void Slide();
  void TickAutoClose(int ticks);
  void Open();

  CZTNotifyWindowCallback* m_owner;
  std::wstring m_title;
  std::wstring m_content;
  std::wstring m_key;
  uint16_t m_kind;
  std::wstring m_address;
  RECT m_workArea{0, 0, 0, 0};
  DuiLib::CProgressUI* m_timeBar = nullptr;
  int m_ticks = 0;
};
