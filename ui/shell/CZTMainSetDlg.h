// The agent's settings: sending chat messages, window shake, sound reminders, urge requests, the
// waiting-queue limit with its tip, the screenshot hot key letter, automatic recording with its
// folder. The recording settings go to config.ini here; the others to the owner.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTMainSetDlg;

class CZTMainSetDlgCallback {
 public:
  virtual ~CZTMainSetDlgCallback() = default;
  virtual void OnSettingsSaved(bool sendByEnter, int shakeMode, bool chatVoice, bool queueVoice, bool urgeNotify,
                               bool limitWaiting, int waitingLimit, const std::wstring& limitTip) = 0;
  virtual void OnHotKeyChanged(const std::wstring& hotKey) = 0;
  virtual void OnModifyInfo() = 0;
  // The dialog had its final message: the owner deletes it.
  virtual void OnSettingsDlgClosed(CZTMainSetDlg* dialog) = 0;
};

class CZTMainSetDlg : public CZTWindowImplBase {
 public:
  CZTMainSetDlg(const std::wstring& agentName, bool sendByEnter, int shakeMode, bool chatVoice, bool queueVoice,
                bool urgeNotify, bool limitWaiting, int waitingLimit, const std::wstring& limitTip,
                CZTMainSetDlgCallback* owner);
  ~CZTMainSetDlg() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMainSetDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"setdlg.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Select(const wchar_t* name, bool selected);
  void Store();
  std::wstring TipPlaceholder() const;

  CZTMainSetDlgCallback* m_owner;
  std::wstring m_agentName;
  bool m_sendByEnter;
  int m_shakeMode;
  bool m_chatVoice;
  bool m_queueVoice;
  bool m_urgeNotify;
  bool m_limitWaiting;
  int m_waitingLimit;
  std::wstring m_limitTip;
};
