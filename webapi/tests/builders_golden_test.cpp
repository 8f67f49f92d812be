// The exact request of every builder operation, as the server stand-in recorded it: one row
// per operation. Values with blanks, "&", "=" and non-ASCII text show that every value is
// form-encoded and cannot change the shape of a request.
#include <gtest/gtest.h>

#include <functional>

#include "testing/WebApiServer.h"
#include "web_test_support.h"
#include "webapi/CZTInteractToCustomWebByContainer.h"
#include "webapi/CZTInteractToWebByConnection.h"
#include "webapi/CZTInteractToWebByContainer.h"
#include "webapi/CZTInteractToWebByMainDlg.h"
#include "webapi/CZTInteractToWebByOEM.h"

namespace {

// The test looks only at outgoing requests, so the upload result is discarded.
struct NullCustomCallback : CZTInteractToCustomWebByContainerCallback {
  void OnUploadResult(int) override {}
};

// Fills the callback slot of the OEM builder; the data of a reply plays no part in these checks.
struct NullOemCallback : CZTInteractToWebByOEMCallback {
  void OnOEMData(bool, const ZTWebItems&) override {}
};

// One expected request. The loop in the test calls send, waits until the server has recorded the
// request, and compares the recording with line and body.
struct Golden {
  const char* operation;
  // Calls one builder method and returns its result, which is true when the request was queued.
  // Being a callable, it delays the sending until the loop reaches the row.
  std::function<bool()> send;
  // Parameter order is part of the expectation. RecordUserConcurrent, for example, puts action
  // before ClientID in the session builder and after it in the main window builder, and each row
  // fixes its own order.
  std::string line;  // method, blank, target
  // Empty for every GET row, which also proves that such a request carries no body. POST bodies
  // come in two shapes: plain JSON, as for TicketReplyOnEnd, and form text, as for ReMsgByEmail,
  // where "ok & thanks" becomes "ok+%26+thanks".
  std::string body;
};

// A macro and not a constant, because adjacent string literals join at compile time: "GET " Z
// "GetRand.php" style rows need a literal in the middle. Rows whose path starts elsewhere, such as
// the customer-server uploads and the picture download, spell it out.
#define Z "/vmt2016/ztapi/"

// Requests go out one at a time through a real client to a local server, so the comparison covers
// what arrives on the connection and not just what a builder returns. ProcessResults is never
// called here, so replies are not examined. None of the expected targets contains PassPhrase.
TEST(BuildersGoldenTest, EveryOperationSendsItsExactRequest) {
  testing_support::WebApiServer server(DriveFolder("golden"));
  ASSERT_TRUE(server.Start());
  // Shows up in the CreateSession and Login rows as "5%2E0%2E2%2E0": the encoder escapes dots too.
  // It must be set before those rows are sent.
  webtext::SetAppVersion(L"5.0.2.0");
  CZTInteractToWeb web(Wide(server.host()), true);
  // Many main window operations take the account from the client and not from the caller.
  // AddUserGroup(L"vip") passes only a group name, yet its target has SupporterAccount=agent01.
  web.SetUserName(L"agent01");
  // These come back in targets whose callers did not pass them: AddUserGroup sends UserID=s7, and
  // GetUsersByGroup sends VendorID=v9 and supportID=s7. Changing either value means changing all
  // those rows.
  web.SetVendorAndSupportId(L"v9", L"s7");
  // AddRequest refuses requests while the client is not running, so without this every send in the
  // table would return false.
  ASSERT_TRUE(web.Start());
  // The builders are declared after the client and are therefore destroyed before it. That order
  // matters, because the base destructor calls CancelRequests on the client.
  CZTInteractToWebByConnection conn(&web);
  CZTInteractToWebByMainDlg main(&web);
  // Callbacks are declared before the builder that keeps a pointer to them, so they outlive it.
  NullContainerCallback containerCallback;
  CZTInteractToWebByContainer container(&web, &containerCallback);
  NullCustomCallback customCallback;
  // Uses the same client and server as the others; only its paths differ, beginning with
  // "/onlineedu/api/record/".
  CZTInteractToCustomWebByContainer custom(&web, &customCallback);
  NullOemCallback oemCallback;
  CZTInteractToWebByOEM oem(&web, &oemCallback);
  // Input of the UpdateClientInfo row. Text fields travel as Base64 inside a JSON body: "c1"
  // becomes "YzE=" and "a&b" becomes "YSZi". Fields left unset are still present in the body, as
  // empty strings.
  ZTClientInfoRecord record;
  record.companyId = L"c1";
  record.problemDesc = L"a&b";
  // The first text of a pair becomes the suffix of a query parameter name and the second its
  // value, giving File0=f%2Etxt in the target. The number of files appears separately in the JSON
  // as FileCount "1", a string and unencoded.
  record.files = {{L"0", L"f.txt"}};
  // Paired with the file by the same "0", which yields FileState0=1 right after File0.
  record.fileStates = {{L"0", L"1"}};
  const std::string download = server.url("/pics/p 1.png");
  // Only the texts reach the body, joined by a line feed: "hi" and "ok" give "ChatRecord=hi%0Aok".
  // The times are not sent; the last one is what the upload hands back through lastRecordTime.
  const std::vector<ZTUploadChatLine> chatLines = {{45292.25, L"hi"}, {45292.5, L"ok"}};
  // Filled when the loop sends the customer upload row, so it can be checked only after the loop.
  // The lambda holds it by reference.
  std::wstring lastRecordTime;

  // Rows are sent in the order listed. The lambdas capture by reference, so the builders, the
  // record and the chat lines must live until the loop ends. "A&B Co" is expected as "A%26B+Co",
  // so a value cannot start a new parameter. The character U+5F20 is expected as "%D5%C5", its two
  // bytes in code page 936; UTF-8 would give three bytes, so this row depends on the system code
  // page. Some arguments must leave no trace in the target, such as the text "ignored" or the
  // final 3 of ShowTimeInfo.
  const Golden rows[] = {
      // Session builder.
      {"CreateSession", [&] { return conn.CreateSession(L"agent01", L"f00000001", true); },
       "GET " Z "CreateSession_v3_6_1.php?UserName=agent01&ClientID=f00000001&Version=5%2E0%2E2%2E0&isSuperior=1", ""},
      {"RecordUserConcurrent", [&] { return conn.RecordUserConcurrent(L"f1", L"ven", L"cu", false); },
       "GET " Z "apiRecordUserConcurrent.php?customerId=cu&Vendor=ven&action=0&ClientID=f1", ""},
      {"GetClientInfo", [&] { return conn.GetClientInfo(L"ven", L"v9", L"agent01", L"s7", L"f1", L"S1"); },
       "GET " Z "GetClientInfo_v4_0.php?Vendor=ven&VendorID=v9&SupporterAccount=agent01&SupportID=s7&ClientID=f1&SessionID=S1", ""},
      {"UpdateClientInfo", [&] { return conn.UpdateClientInfo(L"ven", L"v9", L"s7", L"f1", L"g1", L"S1", true, record); },
       "POST " Z "UpdateClientInfo_v1_3.php?Vendor=ven&VendorID=v9&SupportID=s7&ClientID=f1&GroupID=g1&SessionID=S1&CrmMode=1&File0=f%2Etxt&FileState0=1",
       "{\"CompanyID\":\"YzE=\",\"ComputerName\":\"\",\"Contactor\":\"\",\"Phone\":\"\",\"TelePhone\":\"\",\"childId\":\"\","
       "\"problemID\":\"\",\"ptThirdId\":\"\",\"problemDesc\":\"YSZi\",\"ChatRecord\":\"\",\"Remote\":\"\",\"TransferFile\":\"\","
       "\"FileCount\":\"1\",\"ProblemSolution\":\"\",\"Knowledge\":\"\",\"email\":\"\"}"},
      {"ShowTimeInfo", [&] { return conn.ShowTimeInfo(L"agent01", L"c1", 3); },
       "GET " Z "showTimeInfo_v3_7.php?SupporterAccount=agent01&companyID=c1", ""},
      {"SetServiceStatus", [&] { return conn.SetServiceStatus(L"agent01", L"S1", L"f1"); },
       "GET " Z "SetServiceStatus_v3_6.php?UserName=agent01&SessionID=S1&ClientID=f1&SessionStatus=closed", ""},
      {"SetServiceMarks", [&] { return conn.SetServiceMarks(L"agent01", L"v9", L"tech", L"S1", L"f1", L"5"); },
       "GET " Z "SetServiceMarks_v3_3.php?UserName=agent01&VendorID=v9&TechSupportor=tech&SessionID=S1&ClientID=f1&Marks=5", ""},
      {"SearchCompanyName", [&] { return conn.SearchCompanyName(L"v9", L"A&B Co", false, 1); },
       "GET " Z "searchCompanyName_v3_5.php?VendorID=v9&CompanyName=A%26B+Co&CrmMode=0", ""},
      {"AddUserCompanyName", [&] { return conn.AddUserCompanyName(L"v9", L"co", true, L"agent01", true, 1); },
       "GET " Z "addUserCompanyName_v4_1.php?VendorID=v9&companyName=co&showToAll=1&CrmMode=1", ""},
      {"AddUserCompanyName (private)", [&] { return conn.AddUserCompanyName(L"v9", L"co", false, L"agent01", false, 1); },
       "GET " Z "addUserCompanyName_v4_1.php?VendorID=v9&companyName=co&showToAll=0&CrmMode=0", ""},
      {"BindingUser", [&] { return conn.BindingUser(L"v9", L"u1", L"f1", L"139 0000", 1); },
       "GET " Z "bindingUser_v3_8.php?UserID=u1&ClientID=f1&VendorID=v9&MobilePhone=139+0000", ""},
      {"GetProblemTypeInfo", [&] { return conn.GetProblemTypeInfo(L"agent01", L"v9"); },
       "GET " Z "GetProblemTypeInfo_v3_5.php?UserName=agent01&VendorID=v9", ""},
      {"Download", [&] { return conn.Download(Wide(server.url("/pics/p1.png"))); }, "GET /pics/p1.png", ""},
      {"GetPayStatus", [&] { return conn.GetPayStatus(L"S1"); }, "GET " Z "GetPayStatus.php?SessionID=S1", ""},
      {"DeductFee", [&] { return conn.DeductFee(L"agent01", L"S1", L"v9", L"f1", L"1.5"); },
       "GET " Z "DeductFee_v3_6.php?UserName=agent01&SessionID=S1&VendorID=v9&ClientID=f1&Price=1%2E5", ""},
      {"DeductUserService", [&] { return conn.DeductUserService(L"u1", L"2", L"x y"); },
       "GET " Z "DeductUserService.php?UserID=u1&Type=2&Content=x+y", ""},
      {"GetRand", [&] { return conn.GetRand(4); }, "GET " Z "getrand_qzx.php", ""},
      {"TicketCreate", [&] { return conn.TicketCreate(L"f1"); }, "GET " Z "TicketCreate.php?CustClientID=f1", ""},
      {"SearchContacter", [&] { return conn.SearchContacter(L"f1", L"1", L"\u5f20", L"0", 2); },
       "GET " Z "SearchContacter_v2.php?SearchType=1&SearchContent=%D5%C5&CrmMode=0&ClientID=f1", ""},
      {"ContacterController",
       [&] { return conn.ContacterController(L"Li", L"139", L"010", L"a@b.c", L"r", L"c1", L"u9", true); },
       "GET " Z "apiContacterController_v4.php?realName=Li&CustPhone=139&FixNumber=010&email=a%40b%2Ec&CustRemark=r"
       "&companyID=c1&uniqueNumber=u9&type=UniqueID&CrmMode=1", ""},
      {"GetTicketRecent", [&] { return conn.GetTicketRecent(L"S1", L"f1"); },
       "GET " Z "apiGetTicketRecent.php?SessionID=S1&ClientID=f1", ""},
      {"TicketReplyOnStart", [&] { return conn.TicketReplyOnStart(L"S1", L"T1", L"v"); },
       "GET " Z "apiTicketReplyOnStart.php?SessionId=S1&ticketID=T1&Value=v", ""},
      {"TicketReplyOnEnd", [&] { return conn.TicketReplyOnEnd(L"say \"hi\"", L"T1", L"S1", L"12:00"); },
       "POST " Z "apiTicketReplyOnEnd.php?SessionId=S1&ticketID=T1", "{\"record\":\"say \\\"hi\\\"\",\"endTime\":\"12:00\"}"},
      // Main window builder.
      {"AddUserGroup", [&] { return main.AddUserGroup(L"vip"); },
       "GET " Z "AddUserGroup_v3_3.php?UserID=s7&SupporterAccount=agent01&GroupName=vip&Language=chs", ""},
      {"DelUserGroup", [&] { return main.DelUserGroup(L"g1"); },
       "GET " Z "DelUserGroup.php?UserID=s7&SupporterAccount=agent01&GroupID=g1&Language=chs", ""},
      {"RenameUserGroup", [&] { return main.RenameUserGroup(L"g1", L"new"); },
       "GET " Z "RenameUserGroup.php?UserID=s7&SupporterAccount=agent01&GroupID=g1&NewGroupName=new&Language=chs", ""},
      {"AddUserToGroup", [&] { return main.AddUserToGroup(L"g1", L"g2", L"f1"); },
       "GET " Z "AddUserToGroup_v3_3.php?UserID=s7&SupporterAccount=agent01&oldGroupID=g1&newGroupID=g2&ClientID=f1&Language=chs", ""},
      {"ModifyGroupCustomerInfo", [&] { return main.ModifyGroupCustomerInfo(L"f1", L"g1", L"pc", L"Li", L"139"); },
       "GET " Z "ModifyGroupCustomerInfo.php?ClientID=f1&SupporterAccount=agent01&GroupID=g1&ComputerName=pc&Contacter=Li"
       "&ContactPhone=139&Language=chs", ""},
      {"GetAllGroups", [&] { return main.GetAllGroups(L"agent01", L"v9", L"s7", L"chs"); },
       "GET " Z "GetAllGroups.php?VendorID=v9&SupporterAccount=agent01&supportID=s7&Language=chs", ""},
      {"GetUsersByGroup", [&] { return main.GetUsersByGroup(L"g1", true); },
       "GET " Z "GetUsersByGroup_v3_7_1.php?SupporterAccount=agent01&VendorID=v9&GroupID=g1&supportID=s7&Language=chs&CrmMode=1", ""},
      {"GetUntreatedOrderList", [&] { return main.GetUntreatedOrderList(2); },
       "GET " Z "getUntreatedOrderList.php?Type=ForMe", ""},
      {"GetSendOrderList", [&] { return main.GetSendOrderList(); }, "GET " Z "getSendOrderList.php", ""},
      {"GetMessageInfo", [&] { return main.GetMessageInfo(L"v9"); }, "GET " Z "GetMessageInfo.php?VendorID=v9", ""},
      {"ReMsgByEmail", [&] { return main.ReMsgByEmail(L"m1", L"ok & thanks", 1); },
       "POST " Z "ReMsgByEmail_v4_0.php?msgId=m1&replyState=1", "msganswer=ok+%26+thanks"},
      {"GetUserCompanyInfo", [&] { return main.GetUserCompanyInfo(L"agent01", L"v9", L"f1", L"u1", 2); },
       "GET " Z "GetUserCompanyInfo.php?userName=agent01&VendorID=v9&ClientID=f1&userID=u1", ""},
      {"GetRand (main)", [&] { return main.GetRand(5, 1); }, "GET " Z "getrand_qzx.php", ""},
      {"SearchCompanyName (main)", [&] { return main.SearchCompanyName(L"v9", L"co", L"ignored", true, 1); },
       "GET " Z "searchCompanyName_v3_5.php?VendorID=v9&CompanyName=co&CrmMode=1", ""},
      {"GetUserServiceEndTime", [&] { return main.GetUserServiceEndTime(L"v9", L"c1"); },
       "GET " Z "GetUserServiceEndTime.php?VendorID=v9&companyId=c1", ""},
      {"GetUserServiceInfo", [&] { return main.GetUserServiceInfo(L"v9", L"c1"); },
       "GET " Z "GetUserServiceInfo.php?VendorID=v9&companyId=c1", ""},
      {"AddUserCompanyName (main)", [&] { return main.AddUserCompanyName(L"v9", L"co", true, L"x", false, 1); },
       "GET " Z "addUserCompanyName_v4_1.php?VendorID=v9&companyName=co&showToAll=0&CrmMode=0", ""},
      {"BindingUser (main)", [&] { return main.BindingUser(L"v9", L"u1", L"f1", 1); },
       "GET " Z "bindingUser_v3_8.php?UserID=u1&ClientID=f1&VendorID=v9", ""},
      {"GetSupportNotice", [&] { return main.GetSupportNotice(L"agent01"); },
       "GET " Z "GetSupportNotice.php?UserName=agent01", ""},
      {"AddRecentContacts", [&] { return main.AddRecentContacts(L"g1", L"f1", L"pc", L"Li", L"139"); },
       "GET " Z "AddRecentContacts.php?VendorID=v9&supportID=s7&GroupID=g1&ClientID=f1&ComputerName=pc&Contacter=Li&ContactPhone=139", ""},
      {"GetClientByCompanyId", [&] { return main.GetClientByCompanyId(L"1,2", 5, true); },
       "POST " Z "GetClientByCompanyId_v4_3.php?supportID=s7&VendorID=v9&isCrmMode=1", "CompanyID=1%2C2"},
      {"SetVisitorInfo", [&] { return main.SetVisitorInfo(L"w1", L"name=x", 1); },
       "GET " Z "apiVisitorInfo.php?id=w1&type=1&info=name%3Dx", ""},
      {"SetVisitorInfo (type 4)", [&] { return main.SetVisitorInfo(L"w1", L"ignored", 4); },
       "GET " Z "apiVisitorInfo.php?id=w1&type=4", ""},
      {"TicketCreate (callcenter)", [&] { return main.TicketCreate(L"callcenter", L"139", 1); },
       "GET " Z "TicketCreate.php?CustMobileNumber=139", ""},
      {"TicketCreate (webchat)", [&] { return main.TicketCreate(L"webchat", L"c9", 1); },
       "GET " Z "TicketCreate.php?CustChatID=c9", ""},
      {"CreateKnowledgeBase", [&] { return main.CreateKnowledgeBase(L"q\"", L"a&b"); },
       "POST " Z "CreateKnowledgeBase.php", "knowledge=%7B%22question%22%3A%22q%5C%22%22%2C%22answer%22%3A%22a%26b%22%7D"},
      {"SearchCompanyContactor (phone)", [&] { return main.SearchCompanyContactor(3, L"139", false); },
       "GET " Z "SearchCompanyContactor.php?SearchType=CustPhone&SearchContent=139&CrmMode=0", ""},
      {"SearchCompanyContactor (company)", [&] { return main.SearchCompanyContactor(0, L"A&B", true); },
       "GET " Z "SearchCompanyContactor.php?SearchType=CompanyName&SearchContent=A%26B&CrmMode=1", ""},
      {"SearchCompanyContactor (lookup by phone)", [&] { return main.SearchCompanyContactor(7, L"139", false); },
       "GET " Z "SearchCompanyContactor.php?SearchType=CustPhone&SearchContent=139&CrmMode=0", ""},
      {"SearchCompanyContactor (lookup by CRM id)", [&] { return main.SearchCompanyContactor(8, L"7,9", true); },
       "GET " Z "SearchCompanyContactor.php?SearchType=CompanyCrmID&SearchContent=7%2C9&CrmMode=1", ""},
      {"SaveContacter", [&] { return main.SaveContacter(1, L"Li", L"139", L"010", L"r", L"c1", L"1234567"); },
       "GET " Z "apiContacterController_v4.php?realName=Li&CustPhone=139&FixNumber=010&CustRemark=r&uniqueNumber=1234567"
       "&companyID=c1&type=WebID", ""},
      {"BindingVisitor", [&] { return main.BindingVisitor(L"v9", L"u1", L"oABCDEFGH", L"139", 1); },
       "GET " Z "bindingUser_v3_8.php?UserID=u1&ClientID=oABCDEFGH&VendorID=v9&MobilePhone=139&type=OpenID", ""},
      {"SearchContacter (main)", [&] { return main.SearchContacter(L"f1", L"2", L"x", L"1", 1); },
       "GET " Z "SearchContacter_v2.php?SearchType=2&SearchContent=x&CrmMode=1&ClientID=f1", ""},
      {"ShowTimeInfo (main)", [&] { return main.ShowTimeInfo(L"agent01", L"c1", 1); },
       "GET " Z "showTimeInfo_v3_7.php?SupporterAccount=agent01&companyID=c1", ""},
      {"GetAllUserGroup", [&] { return main.GetAllUserGroup(); }, "GET " Z "GetAllUserGroup.php", ""},
      {"GetCompanyInfoByGroupId", [&] { return main.GetCompanyInfoByGroupId(L"g1", L"20", false); },
       "GET " Z "GetCompanyInfoByGroupId.php?groupId=g1&offset=20&isCrmMode=0", ""},
      {"GetCompanyContacts", [&] { return main.GetCompanyContacts(40, 20); },
       "GET " Z "GetCompanyContacts.php?supportID=s7&VendorID=v9&Position=40&Numbers=20", ""},
      {"GetCallCenterRecord", [&] { return main.GetCallCenterRecord(L"s7"); },
       "GET " Z "GetCallCenterRecord_v4_0_4.php?SupportID=s7", ""},
      {"GetProblemTypeInfo (main)", [&] { return main.GetProblemTypeInfo(L"v9"); },
       "GET " Z "GetProblemTypeInfo_v3_5.php?VendorID=v9", ""},
      {"GetRecentContacts", [&] { return main.GetRecentContacts(L"v9", L"s7", true); },
       "GET " Z "GetRecentContacts_v3_6_2.php?VendorID=v9&supportID=s7&CrmMode=1", ""},
      {"GetSubAccount", [&] { return main.GetSubAccount(L"v9"); }, "GET " Z "SDK/GetSubAccount_v2.php?VendorID=v9", ""},
      {"GetSupporterPower", [&] { return main.GetSupporterPower(); }, "GET " Z "GetSupporterPower.php?test=1", ""},
      {"GetSupportList", [&] { return main.GetSupportList(L"v9"); }, "GET " Z "GetSupportList_v4_0.php?VendorID=v9", ""},
      {"LoadTicketList", [&] { return main.LoadTicketList(L"open", L"2024-01-01 00:00", L"2024-02-01 00:00"); },
       "GET " Z "TicketLoadList.php?BeginDatetime=2024%2D01%2D01+00%3A00&EndDatetime=2024%2D02%2D01+00%3A00&FilterValue=open", ""},
      {"NewTicketCount", [&] { return main.NewTicketCount(); }, "GET " Z "apiNewTicketCount.php?", ""},
      {"RecordUserConcurrent (main)", [&] { return main.RecordUserConcurrent(L"cu", L"ven", L"f1", true); },
       "GET " Z "apiRecordUserConcurrent.php?customerId=cu&Vendor=ven&ClientID=f1&action=1", ""},
      {"SetServiceOnlineStat", [&] { return main.SetServiceOnlineStat(L"1"); }, "GET " Z "SetServiceOnlineStat.php?State=1", ""},
      {"UpdateBusyIdleState", [&] { return main.UpdateBusyIdleState(L"s7", L"2"); },
       "GET " Z "updateBusyIdleState.php?SupportID=s7&State=2", ""},
      {"UpdateWaitUser", [&] { return main.UpdateWaitUser(L"s7", 3); },
       "GET " Z "updateWaitUser.php?SupportID=s7&WaitUserCount=3", ""},
      // Hub builders.
      {"Login", [&] { return container.Login(1, L"agent01", L"p@ss word"); },
       "GET " Z "login_v3_7_2.php?UserName=agent01&PassWord=p%40ss+word&Version=5%2E0%2E2%2E0", ""},
      {"GetSupportSetting", [&] { return container.GetSupportSetting(1, L"agent01", L"pw"); },
       "GET " Z "getSupportSetting_v5_1.php?UserName=agent01&PassWord=pw", ""},
      {"GetFreeColumnExist", [&] { return container.GetFreeColumnExist(L"c1"); },
       "GET " Z "GetFreeColumnExist.php?CompanyID=c1", ""},
      {"Logout", [&] { return container.Logout(L"agent01"); }, "GET " Z "OnSupportorQuit.php?UserName=agent01", ""},
      {"GetTechServiceInfo", [&] { return container.GetTechServiceInfo(1, L"acme", L"agent01"); },
       "GET " Z "GetTechServiceInfo_v3_3.php?Vendor=acme&UserName=agent01", ""},
      {"UploadChatRecord", [&] { return container.UploadChatRecord(3, L"agent01", L"[1,2]"); },
       "POST " Z "UploadChatRecord.php?UserName=agent01", "ChatRecord=%5B1%2C2%5D"},
      {"GetRand (hub)", [&] { return container.GetRand(); }, "GET " Z "getrand_qzx.php", ""},
      {"GetParentCompany", [&] { return container.GetParentCompany(L"v9"); }, "GET " Z "GetParentCompany.php?VendorID=v9", ""},
      {"GetRecordB", [&] { return container.GetRecordB(L"c1"); }, "GET " Z "getrecord_b_v4.php?CompanyID=c1", ""},
      {"GetAPIServer", [&] { return container.GetAPIServer(L"agentdesk", L"5.0", L"acme", L"v9"); },
       "GET " Z "getAPIServer.php?ClientName=agentdesk&Version=5%2E0&Vendor=acme&VendorID=v9", ""},
      {"UploadChatRecord (customer)",
       [&] { return custom.UploadChatRecord(3, L"123456789", L"u&1", L"agent01", chatLines, lastRecordTime); },
       "POST /onlineedu/api/record/m_uploadChatRecord.html?PeerId=123456789&UserCustomInfo=u%261&Account=agent01",
       "ChatRecord=hi%0Aok"},
      {"UploadPrombleRecord",
       [&] { return custom.UploadPrombleRecord(L"u1", L"2024-01-01 10:00:00", L"2024-01-01 10:30:00", L"d", L"S1"); },
       "GET /onlineedu/api/record/m_uploadPrombleRecord.html?UserCustomInfo=u1&StartTime=2024%2D01%2D01+10%3A00%3A00"
       "&EndTime=2024%2D01%2D01+10%3A30%3A00&ProblemDesc=d&SessionId=S1", ""},
      {"UploadAppraiseRecord", [&] { return custom.UploadAppraiseRecord(L"5", L"very good", L"S1"); },
       "GET /onlineedu/api/record/m_uploadAppraiseRecord.html?Mark=5&Comment=very+good&SessionId=S1", ""},
      {"GetOEM", [&] { return oem.GetOEM(L"v9", L"2024-01-01"); },
       "GET " Z "GetOEM.php?VendorID=v9&LastModifyTime=2024%2D01%2D01", ""},
  };
  // Total of requests queued so far, not an index: the server keeps its recordings, so each wait
  // is for the grown total.
  size_t sent = 0;
  for (const auto& row : rows) {
    // Names the row in a failure message. Several rows exercise the same operation with other
    // arguments, which is why the names carry additions such as "(private)".
    SCOPED_TRACE(row.operation);
    // Stops the test on a refusal, because later rows would then wait for a request count that is
    // one too high.
    ASSERT_TRUE(row.send());
    ++sent;
    // Sending happens on the client's own thread, so the request may not have arrived when send
    // returns. Reading the last recording without this wait could yield the previous row's
    // request, or find no recording at all for the first row.
    ASSERT_TRUE(server.WaitForRequests(sent));
    // The last recording belongs to this row only because the next row is not sent until this one
    // has been checked.
    const Json::Value r = server.Requests().back();
    // Compared as raw text, without decoding, so that a change in escaping, such as "%20" in place
    // of "+", fails just as a missing parameter would.
    EXPECT_EQ(r["method"].asString() + " " + r["target"].asString(), row.line);
    // An EXPECT, like its neighbours, so one run reports a wrong target, body and version together
    // and still goes on to the next row.
    EXPECT_EQ(r["body"].asString(), row.body);
    // The reply parser refuses any transfer encoding except identity, which fits requests made as
    // HTTP/1.0.
    EXPECT_EQ(r["version"].asString(), "HTTP/1.0");
  }
  // The customer-server upload gives back the time of its last line.
  EXPECT_EQ(lastRecordTime, L"45292.500000");
  // Returns the target as text and sends nothing, so it has no row in the table. The blank in "T
  // 1" is encoded as "+", and the final 0 does not appear. Had it queued a request, the count at
  // the end would be too high.
  EXPECT_EQ(main.TicketLoadInfoUnclosed(L"c9", L"T 1", 0), Z "TicketLoadInfoUnclosed.php?CustChatID=c9&TicketID=T+1");
  // Unknown kinds and list types send nothing.
  EXPECT_FALSE(main.TicketCreate(L"fax", L"1", 0));
  // List type 2 is sent as Type=ForMe in the table; 4 has no such text and is refused.
  EXPECT_FALSE(main.GetUntreatedOrderList(4));
  // The table covers search types 0, 3, 7 and 8, where 3 and 7 both become CustPhone. Type 10 is
  // refused even though the search text is valid.
  EXPECT_FALSE(main.SearchCompanyContactor(10, L"x", false));
  // The table's download row takes a full web address and requests only its path; an address with
  // the file scheme is turned down before anything is queued.
  EXPECT_FALSE(conn.Download(L"file:///etc/passwd"));
  // A request queued by mistake would arrive a little later, so an immediate count could miss it.
  // The pause gives it time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Exactly one request per table row: neither the refused calls above nor a repeated sending may
  // add to the recordings.
  EXPECT_EQ(server.Requests().size(), sent);
}

#undef Z

}  // namespace
