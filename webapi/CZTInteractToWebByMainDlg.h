// Request builder of the main window (a base of the main window). Operations marked (*) add the
// agent's ids from the web client (support id as UserID/supportID, login name as
// SupporterAccount, vendor id as VendorID) and the language "chs". Results come back on the
// main thread as the result operation of the same name.
#pragma once

#include <string>

#include "transport/http_helpers.h"
#include "webapi/CZTInteractToWebGetData.h"

// Meant to be derived from: the public request methods start an operation, and the derived class
// overrides the result operations it cares about. A request's return value and its result are
// separate things. The bool is known at once, while the server's answer comes later through
// OnWebReply. The context passed to a request is the means of matching the two when several
// requests of one kind are under way.
class CZTInteractToWebByMainDlg : public CZTInteractToWebGetData {
 public:
  // The client is passed on to the base class and supplies the agent's ids for the operations
  // marked with a star.
  explicit CZTInteractToWebByMainDlg(CZTInteractToWebInterface* web);

  bool AddUserGroup(const std::wstring& groupName);                                            // *
  bool DelUserGroup(const std::wstring& groupId);                                              // *
  bool RenameUserGroup(const std::wstring& groupId, const std::wstring& newName);              // *
  // An empty group id is not checked here and would be sent as it is.
  bool AddUserToGroup(const std::wstring& oldGroupId, const std::wstring& newGroupId,
                      const std::wstring& customerId);                                         // *
  bool ModifyGroupCustomerInfo(const std::wstring& customerId, const std::wstring& groupId,
                               const std::wstring& computerName, const std::wstring& contactName,
                               const std::wstring& phone);                                     // *
  // Has no star because the caller names the agent, the vendor and the language itself, so it does
  // not depend on the ids held by the web client.
  bool GetAllGroups(const std::wstring& loginName, const std::wstring& vendorId, const std::wstring& supportId,
                    const std::wstring& language);
  bool GetUsersByGroup(const std::wstring& groupId, bool crmMode);                             // *
  // typeIndex 0 AllTask, 1 UserApply, 2 ForMe, 3 MyNewCreate; the index comes back as context.
  bool GetUntreatedOrderList(int typeIndex);
  bool GetSendOrderList();
  bool GetMessageInfo(const std::wstring& vendorId);
  // The replyState is sent as a decimal number and is not checked. The result carries neither the
  // message id nor the state as context.
  bool ReMsgByEmail(const std::wstring& messageId, const std::wstring& answer, int replyState);
  // The context comes back with the result; the ids are not repeated there, so it is the caller's
  // only own mark on the reply.
  bool GetUserCompanyInfo(const std::wstring& loginName, const std::wstring& vendorId, const std::wstring& customerId,
                          const std::wstring& userId, int context);
  // The purpose comes back as the result's tag.
  // The one-time token for a page; the result carries the purpose as its context and the
  // sender's context (the chat that asked, for purpose 3) as its tag.
  bool GetRand(int purpose, int context);
  // The argument named ignored has no influence on the request. Only the vendor, the name and the
  // mode are sent.
  bool SearchCompanyName(const std::wstring& vendorId, const std::wstring& companyName, const std::wstring& ignored,
                         bool crmMode, int context);
  bool GetUserServiceEndTime(const std::wstring& vendorId, const std::wstring& companyId);
  bool GetUserServiceInfo(const std::wstring& vendorId, const std::wstring& companyId);
  // With isPrivate false the company is sent as shown to all. The argument named ignored is not
  // sent.
  bool AddUserCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool isPrivate,
                          const std::wstring& ignored, bool crmMode, int context);
  // The vendor comes first in this signature, as in BindingVisitor, though it is sent after the
  // user and client ids.
  bool BindingUser(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId, int context);
  bool GetSupportNotice(const std::wstring& loginName);
  bool AddRecentContacts(const std::wstring& groupId, const std::wstring& customerId, const std::wstring& computerName,
                         const std::wstring& contactName, const std::wstring& phone);  // *
  // The list is passed as one string and sent without being taken apart or checked.
  bool GetClientByCompanyId(const std::wstring& companyIdList, int context, bool crmMode);  // *
  // With infoType 4 the info argument is dropped without notice; with other types it is sent even
  // when empty. The type comes back as the result's context.
  bool SetVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType);
  // kind "callcenter" (a mobile number) or "webchat" (a chat id).
  bool TicketCreate(const std::wstring& kind, const std::wstring& id, int context);
  // Both texts may hold quotes, line breaks or & signs; they are escaped before sending, so
  // callers pass them raw.
  bool CreateKnowledgeBase(const std::wstring& question, const std::wstring& answer);
  // The searchKind must be 0 to 9. Outside that range the call logs, returns false and produces no
  // result.
  bool SearchCompanyContactor(int searchKind, const std::wstring& text, bool crmMode);
  // The context stands first here, while most other requests take it last. The type of the unique
  // number is worked out from its length and is not an argument.
  bool SaveContacter(int context, const std::wstring& contactName, const std::wstring& phone,
                     const std::wstring& fixedNumber, const std::wstring& remark, const std::wstring& companyId,
                     const std::wstring& uniqueNumber);
  // The clientId is also measured: fewer than eight characters make it a WebID, otherwise an
  // OpenID.
  bool BindingVisitor(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId,
                      const std::wstring& mobile, int context);
  // The searchType is the server's own name for the field, not a number as in
  // SearchCompanyContactor, and no value is refused.
  bool SearchContacter(const std::wstring& clientId, const std::wstring& searchType, const std::wstring& searchContent,
                       const std::wstring& crmMode, int context);
  bool ShowTimeInfo(const std::wstring& loginName, const std::wstring& companyId, int context);
  bool GetAllUserGroup();
  bool GetCompanyInfoByGroupId(const std::wstring& groupId, const std::wstring& offset, bool crmMode);
  // The position is returned as the result's context, so blocks that arrive out of order can still
  // be placed.
  bool GetCompanyContacts(int position, int count);  // *
  bool GetCallCenterRecord(const std::wstring& supportId);
  bool GetProblemTypeInfo(const std::wstring& vendorId);
  bool GetRecentContacts(const std::wstring& vendorId, const std::wstring& supportId, bool crmMode);
  bool GetSubAccount(const std::wstring& vendorId);
  bool GetSupporterPower();
  bool GetSupportList(const std::wstring& vendorId);
  // The times are sent as the strings given, with no check of their form or of their order.
  bool LoadTicketList(const std::wstring& filterValue, const std::wstring& beginTime, const std::wstring& endTime);
  bool NewTicketCount();
  // The vendor is an argument here and is not read from the web client, so the caller decides
  // which one is sent.
  bool RecordUserConcurrent(const std::wstring& customerId, const std::wstring& vendor, const std::wstring& clientId,
                            bool action);
  bool SetServiceOnlineStat(const std::wstring& state);
  bool UpdateBusyIdleState(const std::wstring& supportId, const std::wstring& state);
  // Sends the count given; nothing is counted or remembered here.
  bool UpdateWaitUser(const std::wstring& supportId, int count);
  // Builds the page path and sends nothing.
  std::string TicketLoadInfoUnclosed(const std::wstring& chatId, const std::wstring& ticketId, int context);
  // An asynchronous download of the address into the file (transport's HttpGetAsync); with
  // maxBytes, at most that much, and a failure of any kind is reported (HttpGetAsyncBounded).
  bool DownloadPhoto(const std::wstring& url, const std::wstring& filePath, CZTDownloadFileCallback* callback,
                     void* userData = nullptr, size_t maxBytes = 0);

  // Result operations.
  virtual void OnAddUserGroup(const ZTWebResult&) {}
  // The result operations are empty by default, so a derived class overrides just those it needs.
  // A result that is not overridden disappears silently, because its id is known and
  // OnUnknownResult is not called.
  virtual void OnDelUserGroup(const ZTWebResult&) {}
  virtual void OnRenameUserGroup(const ZTWebResult&) {}
  virtual void OnAddUserToGroup(const ZTWebResult&) {}
  virtual void OnModifyGroupCustomerInfo(const ZTWebResult&) {}
  virtual void OnGetAllGroups(const ZTWebResult&) {}
  virtual void OnGetUsersByGroup(const ZTWebResult&) {}
  // The context is the list type from 0 to 3, so one override can serve all four lists.
  virtual void OnGetUntreatedOrderList(const ZTWebResult&) {}
  virtual void OnGetSendOrderList(const ZTWebResult&) {}
  virtual void OnGetMessageInfo(const ZTWebResult&) {}
  virtual void OnReMsgByEmail(const ZTWebResult&) {}
  virtual void OnGetUserCompanyInfo(const ZTWebResult&) {}
  // The context is the purpose, and the asking side's own number comes as text.
  virtual void OnGetRand(const ZTWebResult&) {}
  virtual void OnSearchCompanyName(const ZTWebResult&) {}
  virtual void OnGetUserServiceEndTime(const ZTWebResult&) {}
  virtual void OnGetUserServiceInfo(const ZTWebResult&) {}
  virtual void OnAddUserCompanyName(const ZTWebResult&) {}
  virtual void OnBindingUser(const ZTWebResult&) {}
  virtual void OnGetSupportNotice(const ZTWebResult&) {}
  virtual void OnAddRecentContacts(const ZTWebResult&) {}
  virtual void OnGetClientByCompanyId(const ZTWebResult&) {}
  // Called for both forms of the visitor request. A context of 4 means the record was asked for;
  // another value means a text was sent.
  virtual void OnSetVisitorInfo(const ZTWebResult&) {}
  // Called for call center and web chat tickets alike, with nothing but the caller's context to
  // tell them apart.
  virtual void OnTicketCreate(const ZTWebResult&) {}
  virtual void OnCreateKnowledgeBase(const ZTWebResult&) {}
  // The context is the search kind, which also separates kinds that search by the same field, such
  // as 1 and 6.
  virtual void OnSearchCompanyContactor(const ZTWebResult&) {}
  virtual void OnSaveContacter(const ZTWebResult&) {}
  virtual void OnBindingVisitor(const ZTWebResult&) {}
  virtual void OnSearchContacter(const ZTWebResult&) {}
  virtual void OnShowTimeInfo(const ZTWebResult&) {}
  virtual void OnGetAllUserGroup(const ZTWebResult&) {}
  virtual void OnGetCompanyInfoByGroupId(const ZTWebResult&) {}
  virtual void OnGetCompanyContacts(const ZTWebResult&) {}
  virtual void OnGetCallCenterRecord(const ZTWebResult&) {}
  virtual void OnGetProblemTypeInfo(const ZTWebResult&) {}
  virtual void OnGetRecentContacts(const ZTWebResult&) {}
  virtual void OnGetSubAccount(const ZTWebResult&) {}
  virtual void OnGetSupporterPower(const ZTWebResult&) {}
  virtual void OnGetSupportList(const ZTWebResult&) {}
  virtual void OnLoadTicketList(const ZTWebResult&) {}
  virtual void OnNewTicketCount(const ZTWebResult&) {}
  virtual void OnRecordUserConcurrent(const ZTWebResult&) {}
  virtual void OnSetServiceOnlineStat(const ZTWebResult&) {}
  virtual void OnUpdateBusyIdleState(const ZTWebResult&) {}
  virtual void OnUpdateWaitUser(const ZTWebResult&) {}

  // The single entry point for replies. A derived class that overrides it must call this version,
  // or none of the result operations will run.
  void OnWebReply(const ZTWebResult& result) override;
  // Lists the requests without their handlers, including TicketLoadInfoUnclosed, which is never
  // sent from this class.
  static const std::vector<ZTWebOperation>& Operations();
};
