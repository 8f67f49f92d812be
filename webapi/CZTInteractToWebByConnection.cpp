/*
 * Turns typed calls into web requests and routes each reply back to a result handler, with one
 * static table driving both directions. A request method picks its row by position and passes the
 * values to the base class's Send in the row's parameter order. When a reply arrives, OnWebReply
 * finds the row by request id and calls the handler stored there. Download builds its own request
 * spec instead, because its address comes from the caller, and TicketReplyOnEnd goes out through
 * SendWithoutResult. The code keeps no state of its own beyond the table and a copy of its
 * operations, both built on first use and constant afterwards.
 */
#include "webapi/CZTInteractToWebByConnection.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "webapi/web_log.h"

namespace {

using Self = CZTInteractToWebByConnection;

struct Row {
  ZTWebOperation op;
  // Null means that a reply with this id is dropped without a call. The pointers name virtual
  // methods, so a call through one reaches the override in a derived class, not the empty base
  // version.
  void (Self::*onResult)(const ZTWebResult&);
};

// Positions in Rows(), not request ids. The two agree up to 18, but the table has no id 19, so
// kGetTicketRecent is position 19 with id 20 and kTicketReplyOnEnd is position 21 with id 22. A
// new row needs its enumerator at the same place in this list, or every later operation would send
// the wrong request.
enum Op {
  kCreateSession, kRecordUserConcurrent, kGetClientInfo, kUpdateClientInfo, kShowTimeInfo, kSetServiceStatus,
  kSetServiceMarks, kSearchCompanyName, kAddUserCompanyName, kBindingUser, kGetProblemTypeInfo, kDownload,
  kGetPayStatus, kDeductFee, kDeductUserService, kGetRand, kTicketCreate, kSearchContacter, kContacterController,
  kGetTicketRecent, kTicketReplyOnStart, kTicketReplyOnEnd,
};

// Joined to the script name by literal concatenation, so API "GetPayStatus.php" becomes
// "/vmt2016/ztapi/GetPayStatus.php". It is undefined after the table to keep so short a name out
// of the rest of the code.
#define API "/vmt2016/ztapi/"

// One row per request: id, name, method, path, parameters in the order sent, and the result.
const std::vector<Row>& Rows() {
  // Request methods supply bare values with no names, so changing the order of a row's parameters
  // means changing the matching Send call too. Where a row has a second name list, each name in it
  // also appears in the row's parameters. The Download row has an empty path because the caller
  // gives the whole URL; the row is there for its id and its handler.
  static const std::vector<Row> rows = {
      {{0, "CreateSession", "GET", API "CreateSession_v3_6_1.php", {"UserName", "ClientID", "Version", "isSuperior"}},
       &Self::OnCreateSession},
      {{1, "RecordUserConcurrent", "GET", API "apiRecordUserConcurrent.php", {"customerId", "Vendor", "action", "ClientID"}},
       &Self::OnRecordUserConcurrent},
      {{2, "GetClientInfo", "GET", API "GetClientInfo_v4_0.php",
        {"Vendor", "VendorID", "SupporterAccount", "SupportID", "ClientID", "SessionID"}},
       &Self::OnGetClientInfo},
      {{3, "UpdateClientInfo", "POST", API "UpdateClientInfo_v1_3.php",
        {"Vendor", "VendorID", "SupportID", "ClientID", "GroupID", "SessionID", "CrmMode"}},
       &Self::OnUpdateClientInfo},
      {{4, "ShowTimeInfo", "GET", API "showTimeInfo_v3_7.php", {"SupporterAccount", "companyID"}}, &Self::OnShowTimeInfo},
      {{5, "SetServiceStatus", "GET", API "SetServiceStatus_v3_6.php", {"UserName", "SessionID", "ClientID", "SessionStatus"}},
       &Self::OnSetServiceStatus},
      {{6, "SetServiceMarks", "GET", API "SetServiceMarks_v3_3.php",
        {"UserName", "VendorID", "TechSupportor", "SessionID", "ClientID", "Marks"}},
       &Self::OnSetServiceMarks},
      {{7, "SearchCompanyName", "GET", API "searchCompanyName_v3_5.php", {"VendorID", "CompanyName", "CrmMode"}},
       &Self::OnSearchCompanyName},
      {{8, "AddUserCompanyName", "GET", API "addUserCompanyName_v4_1.php", {"VendorID", "companyName", "showToAll", "CrmMode"}},
       &Self::OnAddUserCompanyName},
      {{9, "BindingUser", "GET", API "bindingUser_v3_8.php", {"UserID", "ClientID", "VendorID", "MobilePhone"},
        {"MobilePhone"}},
       &Self::OnBindingUser},
      {{10, "GetProblemTypeInfo", "GET", API "GetProblemTypeInfo_v3_5.php", {"UserName", "VendorID"}},
       &Self::OnGetProblemTypeInfo},
      {{11, "Download", "GET", "", {}}, &Self::OnDownloadComplete},
      {{12, "GetPayStatus", "GET", API "GetPayStatus.php", {"SessionID"}}, &Self::OnGetPayStatus},
      {{13, "DeductFee", "GET", API "DeductFee_v3_6.php", {"UserName", "SessionID", "VendorID", "ClientID", "Price"}},
       &Self::OnDeductFee},
      {{14, "DeductUserService", "GET", API "DeductUserService.php", {"UserID", "Type", "Content"}},
       &Self::OnDeductUserService},
      {{15, "GetRand", "GET", API "getrand_qzx.php", {}}, &Self::OnGetRand},
      {{16, "TicketCreate", "GET", API "TicketCreate.php", {"CustClientID"}}, &Self::OnTicketCreate},
      {{17, "SearchContacter", "GET", API "SearchContacter_v2.php", {"SearchType", "SearchContent", "CrmMode", "ClientID"},
        {"SearchContent"}},
       &Self::OnSearchContacter},
      {{18, "ContacterController", "GET", API "apiContacterController_v4.php",
        {"realName", "CustPhone", "FixNumber", "email", "CustRemark", "companyID", "uniqueNumber", "type", "CrmMode"},
        {"realName", "CustPhone", "FixNumber", "email"}},
       &Self::OnContacterController},
      {{20, "GetTicketRecent", "GET", API "apiGetTicketRecent.php", {"SessionID", "ClientID"}}, &Self::OnGetTicketRecent},
      {{21, "TicketReplyOnStart", "GET", API "apiTicketReplyOnStart.php", {"SessionId", "ticketID", "Value"}},
       &Self::OnTicketReplyOnStart},
      {{22, "TicketReplyOnEnd", "POST", API "apiTicketReplyOnEnd.php", {"SessionId", "ticketID"}}, nullptr},
  };
  return rows;
}

#undef API

// Indexes by position without a bounds check, so it relies on Op and the table having the same
// order and length. The reference stays valid because the table never changes once built.
const ZTWebOperation& Row_(Op op) { return Rows()[op].op; }

}  // namespace

CZTInteractToWebByConnection::CZTInteractToWebByConnection(CZTInteractToWebInterface* web)
    : CZTInteractToWebGetData(web) {}

const std::vector<ZTWebOperation>& CZTInteractToWebByConnection::Operations() {
  // Copies the operations out of the rows once, in table order, leaving out the handler pointers,
  // whose Row type is private to this source. Later calls return the same vector.
  static const std::vector<ZTWebOperation> ops = [] {
    std::vector<ZTWebOperation> out;
    for (const Row& row : Rows()) out.push_back(row.op);
    return out;
  }();
  return ops;
}

// Matches on the request id and not on the position: a result with id 20 is found in the row at
// position 19. A known id without a handler, such as 22, ends here quietly; only an id that no row
// has reaches OnUnknownResult.
void CZTInteractToWebByConnection::OnWebReply(const ZTWebResult& result) {
  for (const Row& row : Rows()) {
    if (row.op.requestId != result.requestId) continue;
    if (row.onResult) (this->*row.onResult)(result);
    return;
  }
  OnUnknownResult(result);
}

bool Self::CreateSession(const std::wstring& loginName, const std::wstring& clientId, bool superior) {
  return Send(Row_(kCreateSession), {loginName, clientId, webtext::AppVersion(), Flag(superior)});
}

bool Self::RecordUserConcurrent(const std::wstring& clientId, const std::wstring& vendor, const std::wstring& customerId,
                                bool action) {
  // The row's order differs from the signature: customerId goes first and clientId last. All three
  // texts have the same type, so the compiler would not notice a swap.
  return Send(Row_(kRecordUserConcurrent), {customerId, vendor, Flag(action), clientId});
}

bool Self::GetClientInfo(const std::wstring& vendor, const std::wstring& vendorId, const std::wstring& supporterAccount,
                         const std::wstring& supportId, const std::wstring& clientId, const std::wstring& sessionId) {
  return Send(Row_(kGetClientInfo), {vendor, vendorId, supporterAccount, supportId, clientId, sessionId});
}

bool Self::UpdateClientInfo(const std::wstring& vendor, const std::wstring& vendorId, const std::wstring& supportId,
                            const std::wstring& clientId, const std::wstring& groupId, const std::wstring& sessionId,
                            bool crmMode, const ZTClientInfoRecord& r) {
  // Pairs each JSON key with a pointer into the caller's record, which avoids copying the texts.
  // The pointers are used only within this call, while the record is still alive.
  const std::pair<const char*, const std::wstring*> texts[] = {
      {"CompanyID", &r.companyId},     {"ComputerName", &r.computerName}, {"Contactor", &r.contactor},
      {"Phone", &r.phone},             {"TelePhone", &r.telephone},       {"childId", &r.childId},
      {"problemID", &r.problemId},     {"ptThirdId", &r.ptThirdId},       {"problemDesc", &r.problemDesc},
      {"ChatRecord", &r.chatRecord},   {"Remote", &r.remote},             {"TransferFile", &r.transferFile},
  };
  std::string body = "{";
  // Base64 output has no quotes, backslashes or control characters, so the values need no JSON
  // escaping. Each entry ends with a comma, which is valid only because further fields always
  // follow; email comes last and closes the object instead.
  for (const auto& t : texts) body += "\"" + std::string(t.first) + "\":\"" + Base64Encode(WideToAnsi(*t.second)) + "\",";
  // Counts only files, not fileStates, and is sent as a quoted plain number without base64: two
  // files give "FileCount":"2".
  body += "\"FileCount\":\"" + std::to_string(r.files.size()) + "\",";
  body += "\"ProblemSolution\":\"" + Base64Encode(WideToAnsi(r.problemSolution)) + "\",";
  body += "\"Knowledge\":\"" + Base64Encode(WideToAnsi(r.knowledge)) + "\",";
  body += "\"email\":\"" + Base64Encode(WideToAnsi(r.email)) + "\"}";
  // Files travel beside the JSON body as extra items, one per entry, with the index text as part
  // of the name. A file entry ("1", "a.txt") becomes the item File1 with value a.txt, and a state
  // entry with index 1 becomes FileState1. Only the index text is encoded here; the value is
  // handed to Send as it is.
  ZTWebQueryItems extra;
  for (const auto& f : r.files) extra.emplace_back("File" + UrlEncode(WideToAnsi(f.first)), f.second);
  for (const auto& f : r.fileStates) extra.emplace_back("FileState" + UrlEncode(WideToAnsi(f.first)), f.second);
  return Send(Row_(kUpdateClientInfo), {vendor, vendorId, supportId, clientId, groupId, sessionId, Flag(crmMode)}, 0,
              body, "application/json", extra);
}

bool Self::ShowTimeInfo(const std::wstring& supporterAccount, const std::wstring& companyId, int value) {
  // The value is not a request parameter. It goes along as the context, so that OnShowTimeInfo can
  // read it from the result.
  return Send(Row_(kShowTimeInfo), {supporterAccount, companyId}, value);
}

bool Self::SetServiceStatus(const std::wstring& userName, const std::wstring& sessionId, const std::wstring& clientId) {
  // The status is fixed, so this method can only report a session as closed.
  return Send(Row_(kSetServiceStatus), {userName, sessionId, clientId, L"closed"});
}

bool Self::SetServiceMarks(const std::wstring& userName, const std::wstring& vendorId, const std::wstring& techSupportor,
                           const std::wstring& sessionId, const std::wstring& clientId, const std::wstring& marks) {
  return Send(Row_(kSetServiceMarks), {userName, vendorId, techSupportor, sessionId, clientId, marks});
}

bool Self::SearchCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool crmMode, int context) {
  return Send(Row_(kSearchCompanyName), {vendorId, companyName, Flag(crmMode)}, context);
}

bool Self::AddUserCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool showToAll,
                              const std::wstring& /*loginName*/, bool crmMode, int context) {
  return Send(Row_(kAddUserCompanyName), {vendorId, companyName, Flag(showToAll), Flag(crmMode)}, context);
}

bool Self::BindingUser(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId,
                       const std::wstring& mobilePhone, int context) {
  return Send(Row_(kBindingUser), {userId, clientId, vendorId, mobilePhone}, context);
}

bool Self::GetProblemTypeInfo(const std::wstring& userName, const std::wstring& vendorId) {
  return Send(Row_(kGetProblemTypeInfo), {userName, vendorId});
}

// Fills the request spec by hand, as there are no table parameters to pair with values. Taking the
// id from the row is what leads the reply to OnDownloadComplete.
bool Self::Download(const std::wstring& url) {
  ZTWebRequestSpec spec;
  spec.requestId = Row_(kDownload).requestId;
  spec.url = WideToUtf8(url);
  spec.rawReply = true;
  if (spec.url.rfind("http://", 0) != 0) {
    WebLog(L"download not sent, not an http:// address: " + url);
    return false;
  }
  return SendSpec(spec);
}

bool Self::GetPayStatus(const std::wstring& sessionId) { return Send(Row_(kGetPayStatus), {sessionId}); }

bool Self::DeductFee(const std::wstring& userName, const std::wstring& sessionId, const std::wstring& vendorId,
                     const std::wstring& clientId, const std::wstring& price) {
  return Send(Row_(kDeductFee), {userName, sessionId, vendorId, clientId, price});
}

bool Self::DeductUserService(const std::wstring& userId, const std::wstring& type, const std::wstring& content) {
  return Send(Row_(kDeductUserService), {userId, type, content});
}

bool Self::GetRand(int context) { return Send(Row_(kGetRand), {}, context); }

bool Self::TicketCreate(const std::wstring& custClientId) { return Send(Row_(kTicketCreate), {custClientId}); }

bool Self::SearchContacter(const std::wstring& clientId, const std::wstring& searchType,
                           const std::wstring& searchContent, const std::wstring& crmMode, int context) {
  // crmMode is already text here and is passed on unchanged, unlike the bool that other operations
  // convert with Flag. clientId is the first argument but the last value sent.
  return Send(Row_(kSearchContacter), {searchType, searchContent, crmMode, clientId}, context);
}

bool Self::ContacterController(const std::wstring& realName, const std::wstring& custPhone,
                               const std::wstring& fixNumber, const std::wstring& email,
                               const std::wstring& custRemark, const std::wstring& companyId,
                               const std::wstring& uniqueNumber, bool crmMode) {
  return Send(Row_(kContacterController),
              {realName, custPhone, fixNumber, email, custRemark, companyId, uniqueNumber, L"UniqueID", Flag(crmMode)});
}

bool Self::GetTicketRecent(const std::wstring& sessionId, const std::wstring& clientId) {
  return Send(Row_(kGetTicketRecent), {sessionId, clientId});
}

bool Self::TicketReplyOnStart(const std::wstring& sessionId, const std::wstring& ticketId, const std::wstring& value) {
  // The value is also the result's context: the windows act on the answer to value 1 only.
  return Send(Row_(kTicketReplyOnStart), {sessionId, ticketId, value}, WStrToInt(value));
}

bool Self::TicketReplyOnEnd(const std::wstring& chatLines, const std::wstring& ticketId, const std::wstring& sessionId,
                            const std::wstring& endTime) {
  // These texts go as plain JSON strings and not as base64, so JsonString has to supply both the
  // escaping and the surrounding quotes; the literals here contain none for the values.
  const std::string body =
      "{\"record\":" + webtext::JsonString(chatLines) + ",\"endTime\":" + webtext::JsonString(endTime) + "}";
  // Posted as a unit goes: it must not go with the unit's other requests.
  return SendWithoutResult(Row_(kTicketReplyOnEnd), {sessionId, ticketId}, body, "application/json");
}
