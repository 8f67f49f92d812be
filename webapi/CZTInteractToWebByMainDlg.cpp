/*
 * Builds the main window's web requests from one table and hands their results to virtual result
 * operations. A row joins the description of a request with the member function that takes its
 * result, so sending and answering share one entry. A request method arranges its arguments in the
 * row's parameter order, adds the agent's ids from web_ where the row needs them, and calls the
 * inherited Send. OnWebReply later finds the row by request id and calls its handler. Two paths
 * stay outside this cycle: TicketLoadInfoUnclosed only returns a target, and DownloadPhoto reports
 * to its own callback.
 */
#include "webapi/CZTInteractToWebByMainDlg.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "webapi/web_log.h"

namespace {

using Self = CZTInteractToWebByMainDlg;

// Ties a request to the member function that takes its result. The functions are virtual, so a
// call through the pointer reaches the override of the derived class. A null onResult marks an
// operation that has no result operation.
struct Row {
  ZTWebOperation op;
  void (Self::*onResult)(const ZTWebResult&);
};

// Used as a plain index into Rows(), so an enumerator and its row must be inserted at the same
// position. A slip shifts all later requests onto the wrong page and still compiles. Some requests
// have two enumerators because their parameter names vary, for example kSetVisitorInfo and
// kSetVisitorInfoNoText.
enum Op {
  kAddUserGroup, kDelUserGroup, kRenameUserGroup, kAddUserToGroup, kModifyGroupCustomerInfo, kGetAllGroups,
  kGetUsersByGroup, kGetUntreatedOrderList, kGetSendOrderList, kGetMessageInfo, kReMsgByEmail, kGetUserCompanyInfo,
  kGetRand, kSearchCompanyName, kGetUserServiceEndTime, kGetUserServiceInfo, kAddUserCompanyName, kBindingUser,
  kGetSupportNotice, kAddRecentContacts, kGetClientByCompanyId, kSetVisitorInfo, kSetVisitorInfoNoText,
  kTicketCreateCallCenter, kTicketCreateWebChat, kCreateKnowledgeBase, kSearchCompanyContactor, kSaveContacter,
  kBindingVisitor, kSearchContacter, kShowTimeInfo, kGetAllUserGroup, kGetCompanyInfoByGroupId, kGetCompanyContacts,
  kGetCallCenterRecord, kGetProblemTypeInfo, kGetRecentContacts, kGetSubAccount, kGetSupporterPower, kGetSupportList,
  kLoadTicketList, kNewTicketCount, kRecordUserConcurrent, kSetServiceOnlineStat, kUpdateBusyIdleState,
  kUpdateWaitUser, kTicketLoadInfoUnclosed,
};

#define API "/vmt2016/ztapi/"

// One row per request: id, name, method, path, parameters in the order sent, and the result.
// Ids 56 and above were given to the operations that had none of their own.
const std::vector<Row>& Rows() {
  // Ids 41 and 44 appear twice, once for each parameter list. The reply search stops at the first
  // row with the id, so rows that share an id must also share the handler. The table is built on
  // the first call and then stays in place, so references into it remain valid.
  static const std::vector<Row> rows = {
      {{7, "AddUserGroup", "GET", API "AddUserGroup_v3_3.php", {"UserID", "SupporterAccount", "GroupName", "Language"}},
       &Self::OnAddUserGroup},
      {{8, "DelUserGroup", "GET", API "DelUserGroup.php", {"UserID", "SupporterAccount", "GroupID", "Language"}},
       &Self::OnDelUserGroup},
      {{9, "RenameUserGroup", "GET", API "RenameUserGroup.php",
        {"UserID", "SupporterAccount", "GroupID", "NewGroupName", "Language"}},
       &Self::OnRenameUserGroup},
      {{10, "AddUserToGroup", "GET", API "AddUserToGroup_v3_3.php",
        {"UserID", "SupporterAccount", "oldGroupID", "newGroupID", "ClientID", "Language"}},
       &Self::OnAddUserToGroup},
      {{11, "ModifyGroupCustomerInfo", "GET", API "ModifyGroupCustomerInfo.php",
        {"ClientID", "SupporterAccount", "GroupID", "ComputerName", "Contacter", "ContactPhone", "Language"}},
       &Self::OnModifyGroupCustomerInfo},
      {{12, "GetAllGroups", "GET", API "GetAllGroups.php", {"VendorID", "SupporterAccount", "supportID", "Language"}},
       &Self::OnGetAllGroups},
      {{13, "GetUsersByGroup", "GET", API "GetUsersByGroup_v3_7_1.php",
        {"SupporterAccount", "VendorID", "GroupID", "supportID", "Language", "CrmMode"}},
       &Self::OnGetUsersByGroup},
      {{16, "GetUntreatedOrderList", "GET", API "getUntreatedOrderList.php", {"Type"}}, &Self::OnGetUntreatedOrderList},
      {{17, "GetSendOrderList", "GET", API "getSendOrderList.php", {}}, &Self::OnGetSendOrderList},
      {{19, "GetMessageInfo", "GET", API "GetMessageInfo.php", {"VendorID"}}, &Self::OnGetMessageInfo},
      {{20, "ReMsgByEmail", "POST", API "ReMsgByEmail_v4_0.php", {"msgId", "replyState"}}, &Self::OnReMsgByEmail},
      {{23, "GetUserCompanyInfo", "GET", API "GetUserCompanyInfo.php", {"userName", "VendorID", "ClientID", "userID"}},
       &Self::OnGetUserCompanyInfo},
      {{24, "GetRand", "GET", API "getrand_qzx.php", {}}, &Self::OnGetRand},
      {{25, "SearchCompanyName", "GET", API "searchCompanyName_v3_5.php", {"VendorID", "CompanyName", "CrmMode"}},
       &Self::OnSearchCompanyName},
      {{26, "GetUserServiceEndTime", "GET", API "GetUserServiceEndTime.php", {"VendorID", "companyId"}},
       &Self::OnGetUserServiceEndTime},
      {{27, "GetUserServiceInfo", "GET", API "GetUserServiceInfo.php", {"VendorID", "companyId"}},
       &Self::OnGetUserServiceInfo},
      {{28, "AddUserCompanyName", "GET", API "addUserCompanyName_v4_1.php",
        {"VendorID", "companyName", "showToAll", "CrmMode"}},
       &Self::OnAddUserCompanyName},
      {{29, "BindingUser", "GET", API "bindingUser_v3_8.php", {"UserID", "ClientID", "VendorID"}}, &Self::OnBindingUser},
      {{34, "GetSupportNotice", "GET", API "GetSupportNotice.php", {"UserName"}}, &Self::OnGetSupportNotice},
      {{35, "AddRecentContacts", "GET", API "AddRecentContacts.php",
        {"VendorID", "supportID", "GroupID", "ClientID", "ComputerName", "Contacter", "ContactPhone"}},
       &Self::OnAddRecentContacts},
      {{36, "GetClientByCompanyId", "POST", API "GetClientByCompanyId_v4_3.php", {"supportID", "VendorID", "isCrmMode"}},
       &Self::OnGetClientByCompanyId},
      {{41, "SetVisitorInfo", "GET", API "apiVisitorInfo.php", {"id", "type", "info"}}, &Self::OnSetVisitorInfo},
      {{41, "SetVisitorInfo", "GET", API "apiVisitorInfo.php", {"id", "type"}}, &Self::OnSetVisitorInfo},
      {{44, "TicketCreate", "GET", API "TicketCreate.php", {"CustMobileNumber"}}, &Self::OnTicketCreate},
      {{44, "TicketCreate", "GET", API "TicketCreate.php", {"CustChatID"}}, &Self::OnTicketCreate},
      {{46, "CreateKnowledgeBase", "POST", API "CreateKnowledgeBase.php", {}}, &Self::OnCreateKnowledgeBase},
      {{47, "SearchCompanyContactor", "GET", API "SearchCompanyContactor.php", {"SearchType", "SearchContent", "CrmMode"}},
       &Self::OnSearchCompanyContactor},
      {{49, "SaveContacter", "GET", API "apiContacterController_v4.php",
        {"realName", "CustPhone", "FixNumber", "CustRemark", "uniqueNumber", "companyID", "type"}},
       &Self::OnSaveContacter},
      {{50, "BindingVisitor", "GET", API "bindingUser_v3_8.php", {"UserID", "ClientID", "VendorID", "MobilePhone", "type"}},
       &Self::OnBindingVisitor},
      {{51, "SearchContacter", "GET", API "SearchContacter_v2.php", {"SearchType", "SearchContent", "CrmMode", "ClientID"}},
       &Self::OnSearchContacter},
      {{52, "ShowTimeInfo", "GET", API "showTimeInfo_v3_7.php", {"SupporterAccount", "companyID"}}, &Self::OnShowTimeInfo},
      {{54, "GetAllUserGroup", "GET", API "GetAllUserGroup.php", {}}, &Self::OnGetAllUserGroup},
      {{55, "GetCompanyInfoByGroupId", "GET", API "GetCompanyInfoByGroupId.php", {"groupId", "offset", "isCrmMode"}},
       &Self::OnGetCompanyInfoByGroupId},
      {{56, "GetCompanyContacts", "GET", API "GetCompanyContacts.php", {"supportID", "VendorID", "Position", "Numbers"}},
       &Self::OnGetCompanyContacts},
      {{57, "GetCallCenterRecord", "GET", API "GetCallCenterRecord_v4_0_4.php", {"SupportID"}},
       &Self::OnGetCallCenterRecord},
      {{58, "GetProblemTypeInfo", "GET", API "GetProblemTypeInfo_v3_5.php", {"VendorID"}}, &Self::OnGetProblemTypeInfo},
      {{59, "GetRecentContacts", "GET", API "GetRecentContacts_v3_6_2.php", {"VendorID", "supportID", "CrmMode"}},
       &Self::OnGetRecentContacts},
      {{60, "GetSubAccount", "GET", API "SDK/GetSubAccount_v2.php", {"VendorID"}}, &Self::OnGetSubAccount},
      {{61, "GetSupporterPower", "GET", API "GetSupporterPower.php", {"test"}}, &Self::OnGetSupporterPower},
      {{62, "GetSupportList", "GET", API "GetSupportList_v4_0.php", {"VendorID"}}, &Self::OnGetSupportList},
      {{63, "LoadTicketList", "GET", API "TicketLoadList.php", {"BeginDatetime", "EndDatetime", "FilterValue"}},
       &Self::OnLoadTicketList},
      {{64, "NewTicketCount", "GET", API "apiNewTicketCount.php?", {}}, &Self::OnNewTicketCount},
      {{65, "RecordUserConcurrent", "GET", API "apiRecordUserConcurrent.php", {"customerId", "Vendor", "ClientID", "action"}},
       &Self::OnRecordUserConcurrent},
      {{66, "SetServiceOnlineStat", "GET", API "SetServiceOnlineStat.php", {"State"}}, &Self::OnSetServiceOnlineStat},
      {{67, "UpdateBusyIdleState", "GET", API "updateBusyIdleState.php", {"SupportID", "State"}},
       &Self::OnUpdateBusyIdleState},
      {{68, "UpdateWaitUser", "GET", API "updateWaitUser.php", {"SupportID", "WaitUserCount"}}, &Self::OnUpdateWaitUser},
      {{69, "TicketLoadInfoUnclosed", "GET", API "TicketLoadInfoUnclosed.php", {"CustChatID", "TicketID"}}, nullptr},
  };
  return rows;
}

#undef API

// Gives only the request part of a row. There is no range check; the index is right as long as Op
// and Rows() have the same order.
const ZTWebOperation& Row_(Op op) { return Rows()[op].op; }

// Sent by the requests that fill in the language themselves. GetAllGroups takes its language from
// the caller instead.
const wchar_t* const kLanguage = L"chs";
// The position is the list type the caller passes in and gets back as context, so reordering these
// names changes the meaning of existing calls.
const wchar_t* const kOrderListTypes[] = {L"AllTask", L"UserApply", L"ForMe", L"MyNewCreate"};

// Unique numbers of web visitors are short; longer ones are open ids of other channels.
std::wstring VisitorIdType(const std::wstring& uniqueNumber) {
  // The limit is on the number of characters: 7 give WebID, 8 give OpenID, and an empty number
  // counts as WebID.
  return uniqueNumber.size() < 8 ? L"WebID" : L"OpenID";
}

}  // namespace

// The request methods that add the agent's ids read them through web_ at the moment of the call
// and without a null check, so the client must exist before those are used.
CZTInteractToWebByMainDlg::CZTInteractToWebByMainDlg(CZTInteractToWebInterface* web) : CZTInteractToWebGetData(web) {}

const std::vector<ZTWebOperation>& Self::Operations() {
  // Copies the request part of the rows once, on the first call, and leaves the handlers out. The
  // order of Rows() is kept, and so are the double entries for ids 41 and 44, so the ids in this
  // list are not unique.
  static const std::vector<ZTWebOperation> ops = [] {
    std::vector<ZTWebOperation> out;
    for (const Row& row : Rows()) out.push_back(row.op);
    return out;
  }();
  return ops;
}

// Looks through the rows for the id of the result and stops at the first match. The result is
// passed on whether or not it succeeded, so the handlers have to look at ok themselves.
void Self::OnWebReply(const ZTWebResult& result) {
  for (const Row& row : Rows()) {
    if (row.op.requestId != result.requestId) continue;
    // A known id without a handler ends here quietly. Only an id that is in no row goes to
    // OnUnknownResult.
    if (row.onResult) (this->*row.onResult)(result);
    return;
  }
  OnUnknownResult(result);
}

// Expands to two list elements, not one, and fits only rows whose parameters begin with UserID and
// SupporterAccount. For AddUserGroup the four values become support id, login name, group name and
// language.
#define IDS_USER web_->GetSupportId(), web_->GetUserName()

bool Self::AddUserGroup(const std::wstring& groupName) {
  return Send(Row_(kAddUserGroup), {IDS_USER, groupName, kLanguage});
}

bool Self::DelUserGroup(const std::wstring& groupId) {
  return Send(Row_(kDelUserGroup), {IDS_USER, groupId, kLanguage});
}

bool Self::RenameUserGroup(const std::wstring& groupId, const std::wstring& newName) {
  return Send(Row_(kRenameUserGroup), {IDS_USER, groupId, newName, kLanguage});
}

// The old group comes before the new one, here and in the row. Both are plain strings, so swapped
// arguments would compile and ask for the opposite move.
bool Self::AddUserToGroup(const std::wstring& oldGroupId, const std::wstring& newGroupId,
                          const std::wstring& customerId) {
  return Send(Row_(kAddUserToGroup), {IDS_USER, oldGroupId, newGroupId, customerId, kLanguage});
}

#undef IDS_USER

// The customer id comes first in this row and the agent's support id is not sent, so the shared
// pair of agent values cannot be used here.
bool Self::ModifyGroupCustomerInfo(const std::wstring& customerId, const std::wstring& groupId,
                                   const std::wstring& computerName, const std::wstring& contactName,
                                   const std::wstring& phone) {
  return Send(Row_(kModifyGroupCustomerInfo),
              {customerId, web_->GetUserName(), groupId, computerName, contactName, phone, kLanguage});
}

// Takes all its values from the caller and reads nothing from web_. The login name is the first
// argument but the second value, because the row starts with VendorID.
bool Self::GetAllGroups(const std::wstring& loginName, const std::wstring& vendorId, const std::wstring& supportId,
                        const std::wstring& language) {
  return Send(Row_(kGetAllGroups), {vendorId, loginName, supportId, language});
}

bool Self::GetUsersByGroup(const std::wstring& groupId, bool crmMode) {
  return Send(Row_(kGetUsersByGroup),
              {web_->GetUserName(), web_->GetVendorId(), groupId, web_->GetSupportId(), kLanguage, Flag(crmMode)});
}

bool Self::GetUntreatedOrderList(int typeIndex) {
  // The check must come before the array access below, and its upper bound follows from the four
  // entries of kOrderListTypes; a fifth type needs both changed. Type 2, for example, sends ForMe
  // and returns 2 as context. On false nothing was sent, so no result will follow.
  if (typeIndex < 0 || typeIndex > 3) {
    WebLog(L"order list request not sent, unknown list type " + std::to_wstring(typeIndex));
    return false;
  }
  return Send(Row_(kGetUntreatedOrderList), {kOrderListTypes[typeIndex]}, typeIndex);
}

bool Self::GetSendOrderList() { return Send(Row_(kGetSendOrderList), {}); }

bool Self::GetMessageInfo(const std::wstring& vendorId) { return Send(Row_(kGetMessageInfo), {vendorId}); }

// The answer goes into the body as the form field msganswer, converted to ANSI before it is
// form-encoded. The message id and the reply state are the row's own parameters. The 0 between
// them is the context, needed only to reach the body argument.
bool Self::ReMsgByEmail(const std::wstring& messageId, const std::wstring& answer, int replyState) {
  return Send(Row_(kReMsgByEmail), {messageId, std::to_wstring(replyState)}, 0, "msganswer=" + UrlEncode(WideToAnsi(answer)));
}

bool Self::GetUserCompanyInfo(const std::wstring& loginName, const std::wstring& vendorId,
                              const std::wstring& customerId, const std::wstring& userId, int context) {
  return Send(Row_(kGetUserCompanyInfo), {loginName, vendorId, customerId, userId}, context);
}

// The purpose takes the place of the context, so the caller's own context has to travel as text in
// the last argument. GetRand(3, 42) sends context 3 and the text 42, which the receiver must turn
// back into a number.
bool Self::GetRand(int purpose, int context) {
  return Send(Row_(kGetRand), {}, purpose, {}, {}, {}, std::to_wstring(context));
}

// The unnamed string is accepted but not sent. The context lets the handler tell which search a
// reply belongs to.
bool Self::SearchCompanyName(const std::wstring& vendorId, const std::wstring& companyName, const std::wstring&,
                             bool crmMode, int context) {
  return Send(Row_(kSearchCompanyName), {vendorId, companyName, Flag(crmMode)}, context);
}

bool Self::GetUserServiceEndTime(const std::wstring& vendorId, const std::wstring& companyId) {
  return Send(Row_(kGetUserServiceEndTime), {vendorId, companyId});
}

bool Self::GetUserServiceInfo(const std::wstring& vendorId, const std::wstring& companyId) {
  return Send(Row_(kGetUserServiceInfo), {vendorId, companyId});
}

// The server's flag has the opposite sense of the argument: showToAll is set from !isPrivate, so a
// private company is sent with Flag(false).
bool Self::AddUserCompanyName(const std::wstring& vendorId, const std::wstring& companyName, bool isPrivate,
                              const std::wstring&, bool crmMode, int context) {
  return Send(Row_(kAddUserCompanyName), {vendorId, companyName, Flag(!isPrivate), Flag(crmMode)}, context);
}

// The vendor id is the first argument but the last value, as the row lists UserID, ClientID,
// VendorID. All three are strings, so the compiler would not notice a wrong order.
bool Self::BindingUser(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId,
                       int context) {
  return Send(Row_(kBindingUser), {userId, clientId, vendorId}, context);
}

bool Self::GetSupportNotice(const std::wstring& loginName) { return Send(Row_(kGetSupportNotice), {loginName}); }

// Here the vendor id precedes the support id, the reverse of GetClientByCompanyId. The values
// follow each row's own order, so the lists cannot be copied from one method to another.
bool Self::AddRecentContacts(const std::wstring& groupId, const std::wstring& customerId,
                             const std::wstring& computerName, const std::wstring& contactName,
                             const std::wstring& phone) {
  return Send(Row_(kAddRecentContacts),
              {web_->GetVendorId(), web_->GetSupportId(), groupId, customerId, computerName, contactName, phone});
}

// The company id list goes into the body as one form-encoded field, so separators inside it cannot
// be taken for further fields. The agent's ids and the mode remain ordinary parameters.
bool Self::GetClientByCompanyId(const std::wstring& companyIdList, int context, bool crmMode) {
  return Send(Row_(kGetClientByCompanyId), {web_->GetSupportId(), web_->GetVendorId(), Flag(crmMode)}, context,
              "CompanyID=" + UrlEncode(WideToAnsi(companyIdList)));
}

// The type is sent to the server and also used as context. Both forms of the request share id 41
// and one handler, so the context is what tells the handler which type was answered.
bool Self::SetVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) {
  const std::wstring type = std::to_wstring(infoType);
  // Type 4 asks for the visitor's record, so it carries no text.
  if (infoType == 4) return Send(Row_(kSetVisitorInfoNoText), {visitorId, type}, infoType);
  return Send(Row_(kSetVisitorInfo), {visitorId, type, info}, infoType);
}

// The kind selects the parameter name under which the id is sent: CustMobileNumber for callcenter,
// CustChatID for webchat. The comparison is exact, including case. Both kinds answer through
// OnTicketCreate with the same id, so only the caller's context can tell them apart.
bool Self::TicketCreate(const std::wstring& kind, const std::wstring& id, int context) {
  if (kind == L"callcenter") return Send(Row_(kTicketCreateCallCenter), {id}, context);
  if (kind == L"webchat") return Send(Row_(kTicketCreateWebChat), {id}, context);
  WebLog(L"ticket request not sent, unknown kind " + kind);
  return false;
}

bool Self::CreateKnowledgeBase(const std::wstring& question, const std::wstring& answer) {
  // The texts are JSON-escaped and the whole value form-encoded, so no text can break either.
  const std::string json =
      "{\"question\":" + webtext::JsonString(question) + ",\"answer\":" + webtext::JsonString(answer) + "}";
  // The JSON must be complete before it is form-encoded; encoding the texts first would leave the
  // JSON's own quotes and braces raw in the body. The literals above put no quotes around the two
  // texts, so JsonString has to supply them.
  return Send(Row_(kCreateKnowledgeBase), {}, 0, "knowledge=" + UrlEncode(json));
}

bool Self::SearchCompanyContactor(int searchKind, const std::wstring& text, bool crmMode) {
  // The server searches by the kind's name: kinds 0 to 5 are the agent's searches, 6 to 9 the
  // lookups of the contact lists.
  static const wchar_t* const kSearchTypes[] = {L"CompanyName", L"UniqueID",  L"CustName",     L"CustPhone",
                                                L"CustRemark",  L"CompanyCrmID", L"UniqueID", L"CustPhone",
                                                L"CompanyCrmID", L"CompanyID"};
  // The negative test is needed as well as the upper one, since the kind is used directly as an
  // index. The cast keeps the comparison signed; compared with an unsigned size, a negative kind
  // would turn into a huge number.
  if (searchKind < 0 || searchKind >= static_cast<int>(std::size(kSearchTypes))) {
    WebLog(L"company search of the unknown kind " + std::to_wstring(searchKind) + L" not sent");
    return false;
  }
  // Several kinds send the same name: 1 and 6 both search by UniqueID, 3 and 7 by CustPhone, 5 and
  // 8 by CompanyCrmID. The kind is therefore returned as context, so the handler can tell an
  // agent's search from a list lookup.
  return Send(Row_(kSearchCompanyContactor), {kSearchTypes[searchKind], text, Flag(crmMode)}, searchKind);
}

// The unique number is the last argument but is sent before the company id, and it also decides
// the type value. A seven-character number is sent as WebID.
bool Self::SaveContacter(int context, const std::wstring& contactName, const std::wstring& phone,
                         const std::wstring& fixedNumber, const std::wstring& remark, const std::wstring& companyId,
                         const std::wstring& uniqueNumber) {
  return Send(Row_(kSaveContacter),
              {contactName, phone, fixedNumber, remark, uniqueNumber, companyId, VisitorIdType(uniqueNumber)}, context);
}

// Uses the same page as BindingUser with two more parameters, the mobile number and the id type
// derived from clientId. Its own request id, 50 instead of 29, is what brings the reply to
// OnBindingVisitor.
bool Self::BindingVisitor(const std::wstring& vendorId, const std::wstring& userId, const std::wstring& clientId,
                          const std::wstring& mobile, int context) {
  return Send(Row_(kBindingVisitor), {userId, clientId, vendorId, mobile, VisitorIdType(clientId)}, context);
}

// The mode is already text here and is sent unchanged, while the other searches pass a bool
// through Flag. The client id moves from first argument to last value.
bool Self::SearchContacter(const std::wstring& clientId, const std::wstring& searchType,
                           const std::wstring& searchContent, const std::wstring& crmMode, int context) {
  return Send(Row_(kSearchContacter), {searchType, searchContent, crmMode, clientId}, context);
}

bool Self::ShowTimeInfo(const std::wstring& loginName, const std::wstring& companyId, int context) {
  return Send(Row_(kShowTimeInfo), {loginName, companyId}, context);
}

bool Self::GetAllUserGroup() { return Send(Row_(kGetAllUserGroup), {}); }

// The offset is sent as given and is not repeated as context, so a caller that loads page by page
// has to remember which offset it asked for.
bool Self::GetCompanyInfoByGroupId(const std::wstring& groupId, const std::wstring& offset, bool crmMode) {
  return Send(Row_(kGetCompanyInfoByGroupId), {groupId, offset, Flag(crmMode)});
}

// The start position doubles as the context, so the handler knows where a block belongs.
// GetCompanyContacts(100, 50) sends Position 100 and Numbers 50, and the result carries context
// 100.
bool Self::GetCompanyContacts(int position, int count) {
  return Send(Row_(kGetCompanyContacts),
              {web_->GetSupportId(), web_->GetVendorId(), std::to_wstring(position), std::to_wstring(count)}, position);
}

bool Self::GetCallCenterRecord(const std::wstring& supportId) { return Send(Row_(kGetCallCenterRecord), {supportId}); }

bool Self::GetProblemTypeInfo(const std::wstring& vendorId) { return Send(Row_(kGetProblemTypeInfo), {vendorId}); }

// The caller supplies both ids, unlike AddRecentContacts, which reads them from web_.
bool Self::GetRecentContacts(const std::wstring& vendorId, const std::wstring& supportId, bool crmMode) {
  return Send(Row_(kGetRecentContacts), {vendorId, supportId, Flag(crmMode)});
}

bool Self::GetSubAccount(const std::wstring& vendorId) { return Send(Row_(kGetSubAccount), {vendorId}); }

// The row's only parameter always gets the same fixed text, so the request depends on no argument.
bool Self::GetSupporterPower() { return Send(Row_(kGetSupporterPower), {L"1"}); }

bool Self::GetSupportList(const std::wstring& vendorId) { return Send(Row_(kGetSupportList), {vendorId}); }

// The filter is the first argument but the last value; the row begins with the two times. All are
// strings, so a mix-up would go unnoticed.
bool Self::LoadTicketList(const std::wstring& filterValue, const std::wstring& beginTime,
                          const std::wstring& endTime) {
  return Send(Row_(kLoadTicketList), {beginTime, endTime, filterValue});
}

bool Self::NewTicketCount() { return Send(Row_(kNewTicketCount), {}); }

bool Self::RecordUserConcurrent(const std::wstring& customerId, const std::wstring& vendor,
                                const std::wstring& clientId, bool action) {
  return Send(Row_(kRecordUserConcurrent), {customerId, vendor, clientId, Flag(action)});
}

bool Self::SetServiceOnlineStat(const std::wstring& state) { return Send(Row_(kSetServiceOnlineStat), {state}); }

bool Self::UpdateBusyIdleState(const std::wstring& supportId, const std::wstring& state) {
  return Send(Row_(kUpdateBusyIdleState), {supportId, state});
}

// The count is written as a decimal number without a range check, so a negative count would be
// sent as it is.
bool Self::UpdateWaitUser(const std::wstring& supportId, int count) {
  return Send(Row_(kUpdateWaitUser), {supportId, std::to_wstring(count)});
}

// Uses the table only for the path and the parameter names. Since no request is made, no reply can
// come, which is why the row has no handler. The unnamed int has no effect on the target.
std::string Self::TicketLoadInfoUnclosed(const std::wstring& chatId, const std::wstring& ticketId, int) {
  return BuildTarget(Row_(kTicketLoadInfoUnclosed), {chatId, ticketId});
}

bool Self::DownloadPhoto(const std::wstring& url, const std::wstring& filePath, CZTDownloadFileCallback* callback,
                         void* userData, size_t maxBytes) {
  // A limit of 0 means no limit, not an empty file, and selects the plain download. Neither branch
  // goes through Send, so the outcome reaches the given callback and never OnWebReply.
  if (maxBytes != 0) return HttpGetAsyncBounded(url, filePath, maxBytes, callback, userData);
  return HttpGetAsync(url, filePath, callback, 0, userData);
}
