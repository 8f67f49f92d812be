// The details of a customer in the waiting list: who queues (or was dispatched to this agent),
// the company, computer, contact and problem, and the service period once the web API answers.
// A dispatched customer's dispatch can be cancelled from here.
//
// Main thread only. The owner deletes the dialog after OnProblemDlgFinal.
#pragma once

#include <string>
#include <vector>

#include "transport/ZTWaitUserInfo.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTProblemDlg;

class CZTProblemDlgCallback {
 public:
  virtual ~CZTProblemDlgCallback() = default;
  virtual void CancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId,
                              const std::wstring& peerId, const std::wstring& proxyId) = 0;
  virtual void OnProblemDlgFinal(CZTProblemDlg* dialog) = 0;
};

class CZTProblemDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"ProblemDlg";

  explicit CZTProblemDlg(CZTProblemDlgCallback* owner);

  // The waiting customer with its peer id and the proxy peer id it is reached through.
  void SetInfo(const ZTWaitUserInfo& item, const std::wstring& peerId, const std::wstring& proxyId);
  // The service period reply: only a list of three is used, the second and third in base64.
  void SetServiceTimes(const std::vector<std::wstring>& items);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTProblemDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"problem.xml"; }
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void SetField(const wchar_t* name, const std::wstring& text, bool tip);

  CZTProblemDlgCallback* m_owner;
  std::wstring m_dispatchSupportId;
  std::wstring m_supportId;
  std::wstring m_peerId;
  std::wstring m_proxyId;
};
