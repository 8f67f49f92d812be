// Request builder of one support session (the base of the support unit). Every operation
// queues one request; its result comes back on the main thread as the result operation of the
// same name (the support unit overrides those it needs).
#pragma once

#include <string>
#include <vector>

#include "webapi/CZTInteractToWebGetData.h"

// The customer record that UpdateClientInfo sends; texts go as base64 of the system code page.
struct ZTClientInfoRecord {
  std::wstring companyId, computerName, contactor, phone, telephone, childId, problemId, ptThirdId,
      problemDesc, chatRecord, remote, transferFile, problemSolution, knowledge, email;
  // Transferred files: (index text, file value) and (index text, state value).
  std::vector<std::pair<std::wstring, std::wstring>> files, fileStates;
};

class CZTInteractToWebByConnection : public CZTInteractToWebGetData {
 public:
  explicit CZTInteractToWebByConnection(CZTInteractToWebInterface* web);

  // Request operations (request ids 0 to 22).
  bool CreateSession(const std::wstring& loginName, const std::wstring& clientId, bool superior);
  bool RecordUserConcurrent(const std::wstring& clientId, const std::wstring& vendor, const std::wstring& customerId,
                            bool action);
  bool GetClientInfo(const std::wstring& vendor, const std::wstring& vendorId, const std::wstring& supporterAccount,
                     const std::wstring& supportId, const std::wstring& clientId, const std::wstring& sessionId);
  bool UpdateClientInfo(const std::wstring& vendor, const std::wstring& vendorId, const std::wstring& supportId,
                        const std::wstring& clientId, const std::wstring& groupId, const std::wstring& sessionId,
                        bool crmMode, const ZTClientInfoRecord& record);
  bool ShowTimeInfo(const std::wstring& supporterAccount, const std::wstring& companyId, int value);
  bool SetServiceStatus(const std::wstring& userName, const std::wstring& sessionId, const std::wstring& clientId);
  bool SetServiceMarks(const std::wstring& userName, const std::wstring& vendorId, const std::wstring& techSupportor,
                       const std::wstring& sessionId, const std::wstring& clientId, const std::wstring& marks);
  bool SearchCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool crmMode, int context);
  // The agent's login name is the session's own and not sent.
  bool AddUserCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool showToAll,
                          const std::wstring& loginName, bool crmMode, int context);
  bool BindingUser(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId,
                   const std::wstring& mobilePhone, int context);
  bool GetProblemTypeInfo(const std::wstring& userName, const std::wstring& vendorId);
  // Any http:// URL (a picture); the result is OnDownloadComplete with the data as its body.
  bool Download(const std::wstring& url);
  bool GetPayStatus(const std::wstring& sessionId);
  bool DeductFee(const std::wstring& userName, const std::wstring& sessionId, const std::wstring& vendorId,
                 const std::wstring& clientId, const std::wstring& price);
  bool DeductUserService(const std::wstring& userId, const std::wstring& type, const std::wstring& content);
  bool GetRand(int context);
  bool TicketCreate(const std::wstring& custClientId);
  bool SearchContacter(const std::wstring& clientId, const std::wstring& searchType, const std::wstring& searchContent,
                       const std::wstring& crmMode, int context);
  bool ContacterController(const std::wstring& realName, const std::wstring& custPhone, const std::wstring& fixNumber,
                           const std::wstring& email, const std::wstring& custRemark, const std::wstring& companyId,
                           const std::wstring& uniqueNumber, bool crmMode);
  bool GetTicketRecent(const std::wstring& sessionId, const std::wstring& clientId);
  bool TicketReplyOnStart(const std::wstring& sessionId, const std::wstring& ticketId, const std::wstring& value);
  // No result comes back for it; it still goes out when this builder is gone.
  bool TicketReplyOnEnd(const std::wstring& chatLines, const std::wstring& ticketId, const std::wstring& sessionId,
                        const std::wstring& endTime);

  // Result operations, in this order; result.ok, result.items and result.context as the
  // request left them.
  virtual void OnCreateSession(const ZTWebResult&) {}
  virtual void OnRecordUserConcurrent(const ZTWebResult&) {}
  virtual void OnGetClientInfo(const ZTWebResult&) {}
  virtual void OnUpdateClientInfo(const ZTWebResult&) {}
  virtual void OnShowTimeInfo(const ZTWebResult&) {}
  virtual void OnSetServiceStatus(const ZTWebResult&) {}
  virtual void OnSetServiceMarks(const ZTWebResult&) {}
  virtual void OnSearchCompanyName(const ZTWebResult&) {}
  virtual void OnAddUserCompanyName(const ZTWebResult&) {}
  virtual void OnBindingUser(const ZTWebResult&) {}
  virtual void OnDownloadComplete(const ZTWebResult&) {}
  virtual void OnGetProblemTypeInfo(const ZTWebResult&) {}
  virtual void OnGetPayStatus(const ZTWebResult&) {}
  virtual void OnDeductFee(const ZTWebResult&) {}
  virtual void OnDeductUserService(const ZTWebResult&) {}
  virtual void OnGetRand(const ZTWebResult&) {}
  virtual void OnTicketCreate(const ZTWebResult&) {}
  virtual void OnSearchContacter(const ZTWebResult&) {}
  virtual void OnContacterController(const ZTWebResult&) {}
  virtual void OnGetTicketRecent(const ZTWebResult&) {}
  virtual void OnTicketReplyOnStart(const ZTWebResult&) {}

  void OnWebReply(const ZTWebResult& result) override;

  // The operation table (for tests and the log).
  static const std::vector<ZTWebOperation>& Operations();
};
