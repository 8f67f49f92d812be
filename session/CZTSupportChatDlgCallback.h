// The support chat window as its support unit sees it: what the window asks of the unit
// (CZTSupportChatDlgCallback, beside the operations every chat window has) and what the unit
// tells the window (CZTSupportChatDlgInterface, beside those of every chat window). The window
// classes live in a higher layer; a unit finds the support side of its chat window with
// dynamic_cast. Main thread only.
#pragma once

#include <map>
#include <string>

#include "session/CZTChatDlgInterface.h"
#include "transport/ZTOperateInfo.h"
#include "webapi/web_text.h"

struct ZTServiceChargeInfo;

// What the chat window asks the customer to pay for.
struct ZTChargeItem {
  std::wstring name;
  std::wstring price;
  std::wstring remainServiceCharge;
};

class CZTSupportChatDlgCallback : public virtual CZTChatDlgCallback {
 public:
  // Payments, service and remote view.
  virtual void SendPayDeposit(const std::wstring& money, const std::wstring& quan, const std::wstring& sum) = 0;
  virtual void RequestService(const ZTServiceChargeInfo& item) = 0;
  virtual void SendEndService() = 0;
  // False when the remote-view stream could not be opened.
  virtual bool StartRemote() = 0;
  virtual void StopRemote() = 0;
  virtual void CloseSession() = 0;
  virtual void DownloadPicture(const std::wstring& url) = 0;
  virtual void ShowTimeInfo(const std::wstring& companyId, int value) = 0;
  virtual void DeductUserService(const std::wstring& userId, const std::wstring& type, const std::wstring& content) = 0;
  virtual void SearchCompanyName(const std::wstring& vendorId, const std::wstring& text) = 0;
  virtual void AddUserCompanyName(const std::wstring& vendorId, const std::wstring& name, bool showToAll,
                                  int value) = 0;
  virtual void BindingUser(int value, const std::wstring& userId, const std::wstring& mobile) = 0;
  virtual void RequestToken(int context) = 0;
  virtual void CheckUserAllowed(const std::wstring& a, const std::wstring& b, const std::wstring& c) = 0;
  virtual void SendShowUserExtension() = 0;
  // Hand-over to a colleague.
  virtual void SwitchToColleague(const std::wstring& target) = 0;
  virtual void AskSwitchSupport() = 0;
  virtual void PlayRecording(const std::wstring& path) = 0;
  virtual void ReplySwitchSupport(bool accept, const ZTOperateInfo& record) = 0;
  virtual void RequestPayStatus() = 0;
  virtual void AskPay(const ZTChargeItem& chargeItem) = 0;
  // Leaves out unchanged for a name it does not know.
  virtual void GetSessionValue(const std::wstring& name, std::wstring& out) = 0;
  virtual void CallExtension(const std::wstring& dll, const std::wstring& function, const std::wstring& inParam) = 0;
  virtual void SendCustomAppraise(const std::wstring& url, int width, int height) = 0;
  virtual void RecordUserConcurrent(const std::wstring& customerId, bool action) = 0;
  virtual void StartRemoteAfterOverdueTip() = 0;
  // The close timer of an accepted hand-over ran out.
  virtual void CloseAfterHandOver() = 0;
  virtual void RaiseViewer() = 0;
  virtual void OnCustomerSessionStarted() = 0;
  virtual void SendDebugCommand(const std::wstring& text) = 0;
  // Contacts and the customer's CRM.
  virtual void SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                           const std::wstring& email, const std::wstring& remark, bool bind) = 0;
  virtual void QueryMobile(const std::wstring& mobile) = 0;
  virtual void BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                              const std::wstring& remark) = 0;
  // Tickets.
  virtual void TicketCreate() = 0;
  virtual void GetTicketRecent(const std::wstring& sessionId, const std::wstring& account) = 0;
  virtual void TicketReplyOnStart(const std::wstring& sessionId, const std::wstring& ticketId,
                                  const std::wstring& value) = 0;
  virtual double GetChatStartTime() const = 0;
};

// The chat window's common part is a virtual base: the window class implements it once for both.
class CZTSupportChatDlgInterface : public virtual CZTChatDlgInterface {
 public:
  // Hand-over.
  virtual void OnAskContinueService(const std::wstring& account, const std::wstring& title,
                                    const ZTOperateInfo& record, const std::wstring& dateTime) = 0;
  virtual void OnContinueServiceReply(bool accept, const std::wstring& account, const std::wstring& title,
                                      const ZTOperateInfo& record) = 0;
  virtual void DisableSwitchButton() = 0;
  // The customer went to the colleague: the window closes itself after 5000 ms (its timer 257)
  // through CloseAfterHandOver.
  virtual void StartHandOverCloseTimer() = 0;

  // The service session on the web API.
  virtual void EnableServiceTypeButton() = 0;
  virtual void SetStartTime(const std::wstring& startTime) = 0;
  virtual void OnClientInfo(const ZTWebItems& items) = 0;
  virtual bool IsServiceExpired() = 0;
  virtual void OnServiceOverdue() = 0;
  // context: the flag the window gave ShowTimeInfo (1 from the binding flows, 0 from its button).
  virtual void OnServiceInfoResult(bool ok, const ZTWebItems& items, int context) = 0;
  virtual void OnProblemTypes(bool ok, const ZTWebItems& items) = 0;
  virtual void OnPayStatusResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnDeductFeeResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnServiceChargeResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnTokenResult(bool ok, int context, const ZTWebItems& items) = 0;
  virtual void OnSearchCompanyResult(bool ok, const ZTWebItems& items) = 0;
  // context: the tag the window gave AddUserCompanyName or BindingUser.
  virtual void OnAddCompanyResult(bool ok, const ZTWebItems& items, int context) = 0;
  virtual void OnBindResult(bool ok, const ZTWebItems& items, int context) = 0;
  virtual void OnContact(int context, const ZTWebItems& items) = 0;
  virtual void EnableContactEdits() = 0;
  // Saves the window's contact fields again through the unit's SaveContact (bind false).
  virtual void SaveContactFields() = 0;
  virtual void OnCrmContactResult(bool ok, const std::string& text) = 0;
  virtual void OnBindContactResult(bool ok, const std::string& text) = 0;
  virtual void OnTicketCreated(bool ok, const ZTWebItems& items) = 0;
  virtual void OnOldTicketsResult(bool ok, const ZTWebItems& items) = 0;
  virtual void OnRelateTicketResult(bool ok, const ZTWebItems& items) = 0;
  virtual void SetRemotePhoto(const std::wstring& path) = 0;
  virtual void OnFileManagerReply(const std::map<std::wstring, std::wstring>& items) = 0;
  // The ticket the window works on (handed to the after-service window).
  virtual std::wstring GetTicketId() const = 0;
};
