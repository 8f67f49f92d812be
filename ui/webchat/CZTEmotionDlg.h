// The emotion picker: the built-in emotions (every picture of the folder "emotion") and, where the
// caller asks, the agent's own set, to which the agent adds picture files. The chosen picture's
// full path goes to the owner and the picker closes; it also closes when it loses the focus
// (except while the add dialog is open). Deletes itself when closed. Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTClient;

class CZTEmotionDlgCallback {
 public:
  virtual ~CZTEmotionDlgCallback() = default;
  virtual void OnEmotionChosen(const std::wstring& picturePath) = 0;
};

class CZTEmotionDlg : public CZTWindowImplBase {
 public:
  static constexpr int kButtonsPerRow = 14;
  static constexpr int kSlotsPerItem = 28;

  // profile and callback are not owned.
  CZTEmotionDlg(int x, int y, CZTClient* profile, CZTEmotionDlgCallback* callback, bool ownSet);

  // Copies the picture files the agent chooses into the own folder; files already there are left
  // alone and counted in the message.
  void AddOwnEmotions();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTEmotionDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"emotion.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void FillBuiltInSet();
  void FillOwnSet();
  void Show(DuiLib::CControlUI* control, bool visible);

  int m_x;
  int m_y;
  CZTClient* m_profile;
  CZTEmotionDlgCallback* m_callback;
  bool m_ownSet;
  bool m_closeOnFocusLoss = true;
  DuiLib::CDialogBuilder m_itemBuilder;
};
