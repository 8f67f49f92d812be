// The after-service window of a support session as its unit sees it: what the window asks of
// the unit (CZTSaveUserInfoDlgCallback) and what the unit tells it (CZTSaveUserInfoDlgInterface).
// The window class lives in a higher layer. Main thread only.
#pragma once

#include <string>

#include "webapi/web_text.h"

class CZTSaveUserInfoDlgCallback {
 public:
  virtual ~CZTSaveUserInfoDlgCallback() = default;
  virtual void SearchCompanyName(const std::wstring& text) = 0;
  virtual void AddUserCompanyName(const std::wstring& name, bool showToAll) = 0;
  virtual void BindingUser(int value, const std::wstring& userId, const std::wstring& mobile) = 0;
  virtual void QueryMobile(const std::wstring& mobile) = 0;
  virtual void SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                           const std::wstring& email, const std::wstring& remark) = 0;
  // The agent saved the form; value is the knowledge-base choice.
  virtual void OnSaveUserInfo(const std::wstring& value) = 0;
  // Once, after the window is gone.
  virtual void OnSaveUserInfoDlgFinalMessage() = 0;
  virtual std::wstring GetDefaultText() = 0;
  virtual void ShowPendingAppraisal() = 0;
  virtual void QueryMobileOnCrm(const std::wstring& mobile) = 0;
  virtual void BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                              const std::wstring& remark, int value) = 0;
  virtual void SaveCrmContact(const std::wstring& companyId, const std::wstring& cid, const std::wstring& name,
                              const std::wstring& mobile, const std::wstring& remark) = 0;
  virtual void ReservedOperation() = 0;
  virtual void UpdateContactInfo(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                                 const std::wstring& d) = 0;
  virtual void TicketCreate() = 0;
  virtual void RequestToken(int context) = 0;
  virtual void GetTicketRecent() = 0;
  virtual void TicketReplyOnStart(const std::wstring& value) = 0;
};

// Owned by the unit: deleted after its final message, or with the unit, which takes the window
// without a final message.
class CZTSaveUserInfoDlgInterface {
 public:
  virtual ~CZTSaveUserInfoDlgInterface() = default;
  virtual void Show() = 0;
  // Destroys the window; OnSaveUserInfoDlgFinalMessage follows later.
  virtual void Close() = 0;
  virtual bool HasWindow() const = 0;
  virtual void SetConcurrentChats(int count) = 0;
  // The page token of context 99, and of 101 (its second use).
  virtual void OnToken(const std::wstring& token) = 0;
  virtual void OnSecondToken(const std::wstring& token) = 0;
  // The service-view page, with and without its pass phrase.
  virtual void SetServiceViewUrl(const std::wstring& url, const std::wstring& urlWithoutPassPhrase) = 0;
  virtual void OnSearchCompanyResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnAddCompanyResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnBindResult(bool ok) = 0;
  virtual void OnContact(int context, const ZTWebItems& items) = 0;
  virtual void OnContacterResult(bool ok) = 0;
  virtual void OnCrmContactResult(bool ok, const std::string& text) = 0;
  virtual void OnBindContactResult(bool ok, const std::string& text) = 0;
  virtual void OnTicketCreated(bool ok, const ZTWebItems& items) = 0;
  virtual void OnOldTicketsResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnRelateTicketResult(bool ok, const ZTWebItems& items) = 0;
};
