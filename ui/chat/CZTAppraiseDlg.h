// Shows the agent how a customer appraised a service: the score as a row of three options with a
// score text, whether the problem was solved, and the customer's comment. Read only. For one OEM
// vendor the agent's confirmation reports the appraisal back to the owner. Deletes itself when
// closed.
//
// Main thread only.
#pragma once

#include <string>

#include "session/CZTSessionDlgCallbacks.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTAppraiseDlg : public CZTWindowImplBase {
 public:
  // The vendor whose installations report a confirmed appraisal and cannot close it otherwise.
  static constexpr const wchar_t* kReportingVendor = L"ambervale";

  // flag1 and flag2 come with the server's appraisal and are not shown.
  CZTAppraiseDlg(const std::wstring& customerTitle, int score, bool solved, bool flag1, bool flag2,
                 const std::wstring& comment, const std::wstring& sessionId);

  void SetCallback(CZTAppraiseDlgCallback* callback) { m_callback = callback; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTAppraiseDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"appraise.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  std::wstring m_customerTitle;
  int m_score;
  bool m_solved;
  std::wstring m_comment;
  std::wstring m_sessionId;
  CZTAppraiseDlgCallback* m_callback = nullptr;
};
