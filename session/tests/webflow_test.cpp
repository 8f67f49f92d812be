// A customer session's work on the web API stand-in and on a CRM stand-in (both webapisvc, the
// CRM one answering the CRM's JSON): the service session from CreateSession to the service status,
// the after-service window with the service-view page and the appraisals, the chat lines stamped
// with the server clock and linked to the ticket, the contact posts; and every step again with a
// malformed reply. The customer's program runs in a child process, the windows are recordings.
#include "session/tests/webflow_fixture.h"

namespace session_test {
namespace {

TEST_F(WebFlowTest, ASessionIsRecordedFromCreateSessionToTheSavedAfterServiceForm) {
  SignedIn(false);
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(PumpFor("hub session started 123456789")) << m_journal.Text() << Log();
  EXPECT_TRUE(m_journal.Has("[123456789] start time 2026-12-27 01:00:00"));
  EXPECT_TRUE(m_journal.Has("[123456789] service type enabled"));
  EXPECT_TRUE(Pump([&] { return CustomerOutput().find("<== create_session") != std::string::npos; }));
  ASSERT_TRUE(PumpFor("[123456789] contact 0 Ann Lee")) << m_journal.Text();
  ASSERT_TRUE(PumpFor("[123456789] problem types ok")) << m_journal.Text() << Log();
  // The agent's profile keeps them: the next session of the sign-in asks no more.
  ASSERT_EQ(m_hub->GetSelf().m_problemTypes.size(), 1u);
  EXPECT_EQ(m_hub->GetSelf().m_problemTypes[0].name, L"Net");

  // The client-info timer of 2500 ms asks once.
  EXPECT_EQ(Requests("GetClientInfo_v4_0.php"), 0);
  m_clock.Advance(CZTSupportUnit::kClientInfoTimerMs);
  ASSERT_TRUE(PumpFor("[123456789] client info 3"));
  m_clock.Advance(CZTSupportUnit::kClientInfoTimerMs);

  // Lines before the ticket get its id once it exists; lines after carry it at once. Their
  // times are the server's clock.
  unit->SaveRecord(1, 0, L"agent answer", L"", {});
  unit->SaveRecordLine(3, 0, L"a file went over", {});
  unit->TicketCreate();
  ASSERT_TRUE(PumpFor("[123456789] ticket created ok"));
  unit->SaveRecord(1, 0, L"after the ticket", L"", {});
  const auto rows = StoredLines();
  ASSERT_EQ(rows.size(), 4u);
  for (const ZTChatRecordRow& row : rows) {
    EXPECT_EQ(row.ticketId, L"T-9") << WideToUtf8(row.text);
    EXPECT_GE(row.time, 46000.0);
    EXPECT_LT(row.time, 46000.01);
  }

  // Two appraisals before the save: the first is kept, shown after the save, uploaded once.
  unit->OnAppraisalReceived(Appraisal(5, L"first"));
  unit->OnAppraisalReceived(Appraisal(1, L"second"));
  EXPECT_FALSE(m_journal.Has("appraisal 123456789"));

  // The agent closes the chat window of a password session: status and marks, then the window.
  unit->GetPeer().bWithPassword = true;
  unit->GetChatDialog()->Close();
  ASSERT_TRUE(PumpFor("page without pass")) << m_journal.Text() << Log();
  EXPECT_EQ(m_journal.Count("after-service made 111 ticket "), 1) << m_journal.Text();
  ASSERT_TRUE(PumpForRequest("SetServiceMarks_v3_3.php"));
  ASSERT_TRUE(Pump([&] { return Log().find("create save user info dlg") != std::string::npos; }));
  EXPECT_EQ(m_journal.Count("after-service made 111 ticket "), 1) << "once per unit";
  const std::string page = m_journal.lines[static_cast<size_t>(
      std::find_if(m_journal.lines.begin(), m_journal.lines.end(),
                   [](const std::string& l) { return l.rfind("page http", 0) == 0; }) - m_journal.lines.begin())];
  EXPECT_EQ(page.rfind("page http://127.0.0.1:8080/vmt2016/ztapi/embed/custServesView_v5.php?ComputerName=ANN%2DPC"
                       "&contacter=Ann+Lee&contacterMethod=13800000000&VendorID=7001&SessionID=S-77&ptId=4",
                       0),
            0u)
      << page;
  EXPECT_NE(page.find("&UserName=alice&CrmMode=0&CompanyName=" + WideToUtf8(UrlEncodeW(WStrToBase64(L"Acme")))),
            std::string::npos);
  EXPECT_NE(page.find("&TicketID=T-1&AutoCreateTicket=1&PassPhrase=PP-SECRET"), std::string::npos) << page;

  unit->OnSaveUserInfo(L"kb1");
  ASSERT_TRUE(PumpFor("hub upload appraisal 5 first appraisal:123456789")) << m_journal.Text();
  EXPECT_EQ(m_journal.Count("appraisal 123456789 5 first"), 1);
  EXPECT_FALSE(m_journal.Has("appraisal 123456789 1 second"));
  EXPECT_TRUE(m_journal.Has("hub contact info 123456789 Acme,ANN-PC,Ann Lee,13800000000"));
  // Saved: a later appraisal is shown at once.
  unit->OnAppraisalReceived(Appraisal(3, L"third"));
  EXPECT_EQ(m_journal.Count("appraisal 123456789 3 third"), 1);
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php"));

  // In the order of the session, each once.
  const std::vector<std::string> order = {"CreateSession_v3_6_1.php", "GetClientInfo_v4_0.php", "TicketCreate.php",
                                          "SetServiceStatus_v3_6.php", "UpdateClientInfo_v1_3.php"};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(Requests(order[i]), 1) << order[i];
    if (i > 0) {
      EXPECT_LT(Position(order[i - 1]), Position(order[i])) << order[i];
    }
  }
  // The page token goes with the service status, when the chat window closes.
  EXPECT_EQ(Requests("getrand_qzx.php"), 1);
  EXPECT_LT(Position("TicketCreate.php"), Position("getrand_qzx.php"));
  EXPECT_LT(Position("getrand_qzx.php"), Position("UpdateClientInfo_v1_3.php"));
  EXPECT_EQ(Requests("SetServiceMarks_v3_3.php"), 1);
  for (const Json::Value& request : m_web->Requests()) {
    const std::string path = request["path"].asString();
    if (path == kApi + "SetServiceMarks_v3_3.php") {
      EXPECT_NE(request["query"].asString().find("Marks=5"), std::string::npos);
    }
    // Both client-info requests name the agent's company by its host prefix.
    if (path == kApi + "GetClientInfo_v4_0.php" || path == kApi + "UpdateClientInfo_v1_3.php") {
      EXPECT_EQ(request["query"].asString().rfind("Vendor=acme&VendorID=7001&", 0), 0u) << request["query"];
    }
    if (path != kApi + "UpdateClientInfo_v1_3.php") continue;
    EXPECT_NE(request["query"].asString().find("GroupID=g7"), std::string::npos);
    EXPECT_NE(request["query"].asString().find("SessionID=S%2D77"), std::string::npos);
    Json::Value body;
    std::istringstream in(request["body"].asString());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr)) << request["body"];
    EXPECT_EQ(body["Contactor"].asString(), Base64Encode("Ann Lee"));
    EXPECT_EQ(body["Knowledge"].asString(), Base64Encode("kb1"));
  }
  // The pass phrase, the contact's name and phone never reach the log.
  const std::string log = Log();
  EXPECT_EQ(log.find("PP-SECRET"), std::string::npos);
  EXPECT_EQ(log.find("13800000000"), std::string::npos);
  EXPECT_EQ(log.find("Ann+Lee"), std::string::npos);
  EXPECT_NE(log.find("service view page http://127.0.0.1:8080/"), std::string::npos);

  // The agent closes the after-service window: the unit goes, and with it the session's lines go
  // to the connect request's ticket as its end reply.
  m_dialogs.saveUserInfo.back()->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(PumpFor("hub final 123456789"));
  ASSERT_TRUE(PumpForRequest("apiTicketReplyOnEnd.php")) << Log();
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != kApi + "apiTicketReplyOnEnd.php") continue;
    EXPECT_NE(request["query"].asString().find("SessionId=S%2D77&ticketID=T%2D1"), std::string::npos);
    const std::string body = request["body"].asString();
    // The lines since the chat started (on the server clock), in their order.
    EXPECT_NE(body.find("a file went over"), std::string::npos) << body;
    EXPECT_LT(body.find("agent answer"), body.find("after the ticket")) << body;
  }
  EXPECT_EQ(Requests("apiTicketReplyOnEnd.php"), 1);
}

TEST_F(WebFlowTest, ContactsGoToTheCrmWithTheirNamesAndNumbersMaskedInTheLog) {
  m_companyInfoReply = "{\"name\":\"\\u5f20\\u4e09\",\"mobile\":\"13800000000\"}";
  SignedIn(true);
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(unit->HasCrmClient());
  // One post at a time: the CRM client may run posts side by side.
  unit->SaveContact(L"Ann Lee", L"13800000000", L"", L"", L"a remark", false);
  ASSERT_TRUE(Pump([&] { return m_crm->Requests().size() == 1; }));
  unit->QueryMobile(L"13800000000");
  ASSERT_TRUE(PumpFor("[123456789] crm contact ok")) << m_journal.Text() << Log();
  EXPECT_TRUE(m_journal.Has("crm contact ok {\"name\":\"张三\""));
  unit->BindCrmContact(L"C-3", L"Bo", L"13900000000", L"r");
  ASSERT_TRUE(PumpFor("[123456789] crm bind ok")) << m_journal.Text();
  unit->QueryMobile(L"");  // nothing

  const auto crm = m_crm->Requests();
  ASSERT_EQ(crm.size(), 3u);
  EXPECT_EQ(crm[0]["path"].asString(), "/crm/contact");
  EXPECT_EQ(crm[0]["body"].asString(),
            "{\"companyid\":\"C-3\",\"cid\":\"U-5\",\"contactname\":\"Ann Lee\",\"contactmobile\":\"13800000000\","
            "\"contactremark\":\"a remark\",\"uniquenumber\":\"123456789\"}");
  EXPECT_NE(crm[0]["query"].asString().find("authcode=code%2D1"), std::string::npos);
  EXPECT_EQ(crm[1]["path"].asString(), "/crm/companyinfo");
  EXPECT_EQ(crm[1]["body"].asString(), "{\"type\":\"querymobile\",\"querycontent\":\"13800000000\"}");
  EXPECT_NE(crm[2]["body"].asString().find("\"cid\":\"\""), std::string::npos);
  // In CRM mode the web API's contact is the CRM user.
  ASSERT_TRUE(PumpForRequest("apiContacterController_v4.php"));
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != kApi + "apiContacterController_v4.php") continue;
    EXPECT_NE(request["query"].asString().find("realName=U%2D5"), std::string::npos);
    EXPECT_NE(request["query"].asString().find("CrmMode=1"), std::string::npos);
  }
  EXPECT_EQ(Requests("SearchContacter_v2.php"), 0) << "no contact search in CRM mode";
  // The after-service window binds through the CRM contact; the chat window still binds here.
  static_cast<CZTSaveUserInfoDlgCallback&>(*unit).BindingUser(0, L"u1", L"13800000000");
  static_cast<CZTSupportChatDlgCallback&>(*unit).BindingUser(0, L"u2", L"13800000000");
  ASSERT_TRUE(PumpForRequest("bindingUser_v3_8.php"));
  ASSERT_TRUE(PumpFor("[123456789] bind ok")) << m_journal.Text();
  EXPECT_EQ(Requests("bindingUser_v3_8.php"), 1);
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != kApi + "bindingUser_v3_8.php") continue;
    EXPECT_EQ(request["query"].asString().rfind("UserID=u2&", 0), 0u) << request["query"];
  }
  const std::string log = Log();
  EXPECT_EQ(log.find("13800000000"), std::string::npos) << log;
  EXPECT_EQ(log.find("Ann Lee"), std::string::npos);
  EXPECT_EQ(log.find("code-1"), std::string::npos);
  EXPECT_NE(log.find("crm post /contact"), std::string::npos);
  ASSERT_EQ(LiveWindowsOf(L"AgentdeskCrmMailbox"), 1);
  unit->TryDelete(false);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  // What the session made goes with it: a day of sessions must not pile up windows.
  ASSERT_TRUE(Pump([&] { return !m_dialogs.saveUserInfo.empty(); })) << m_journal.Text() << Log();
  m_dialogs.saveUserInfo.back()->Close();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_EQ(LiveWindowsOf(L"AgentdeskCrmMailbox"), 0);
}

// The form saved and closed in one go ends its unit at once: the save still goes out, also when
// every connection of the web client is busy and the save has to wait its turn.
class SaveAtTheEndTest : public WebFlowTest {
 protected:
  void SetUp() override {
    Json::Value slow;
    slow["path"] = kApi + "GetPayStatus.php";
    slow["reply"]["delay_ms"] = 6000;
    slow["reply"]["body"] = "APIResult;00;";
    m_extraRoutes.append(slow);
    WebFlowTest::SetUp();
  }
};

TEST_F(SaveAtTheEndTest, TheSaveOfAFormThatEndsItsUnitStillGoesOut) {
  SignedIn(false);
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(PumpFor("hub session started 123456789")) << m_journal.Text() << Log();
  unit->GetChatDialog()->Close();
  ASSERT_TRUE(Pump([&] { return !m_dialogs.saveUserInfo.empty(); })) << m_journal.Text() << Log();
  CZTInteractToWebByConnection busy(m_hub->GetWebClient());
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(busy.GetPayStatus(L"S-" + std::to_wstring(i)));
  ASSERT_TRUE(PumpForRequest("GetPayStatus.php", 8));
  unit->OnSaveUserInfo(L"");
  static_cast<CZTSaveUserInfoDlgCallback&>(*unit).OnSaveUserInfoDlgFinalMessage();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php")) << Log();
}

// One malformed reply at a time: the session goes on, says so in the log, sends nothing twice.
struct BadReply {
  const char* name;
  const char* path;
  const char* reply;
  bool sessionStarts;   // the session id came, so the session is told to the customer
  const char* expect;   // a journal line, or "log:" and a log line
};

class BadReplyTest : public WebFlowTest, public ::testing::WithParamInterface<BadReply> {
 protected:
  void SetUp() override {
    m_replies[GetParam().path] = GetParam().reply;
    WebFlowTest::SetUp();
  }
};

TEST_P(BadReplyTest, TheSessionGoesOnWithALogLineAndNothingSentTwice) {
  const BadReply& c = GetParam();
  SignedIn(false);
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(Pump([&] {
    return m_journal.Has("hub session started") || m_journal.Has("box ");
  })) << m_journal.Text() << Log();
  if (c.sessionStarts) {
    m_clock.Advance(CZTSupportUnit::kClientInfoTimerMs);
    ASSERT_TRUE(PumpFor("[123456789] client info")) << m_journal.Text();
  }
  unit->TicketCreate();
  ASSERT_TRUE(PumpFor("[123456789] ticket created")) << m_journal.Text();
  unit->GetChatDialog()->Close();
  ASSERT_TRUE(PumpForRequest("getrand_qzx.php"));
  ASSERT_TRUE(PumpForRequest("SetServiceStatus_v3_6.php"));
  unit->OnSaveUserInfo(L"kb");
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php"));
  const std::string expect = c.expect;
  if (expect.rfind("log:", 0) == 0) {
    ASSERT_TRUE(Pump([&] { return Log().find(expect.substr(4)) != std::string::npos; })) << Log();
  } else {
    ASSERT_TRUE(PumpFor(expect)) << m_journal.Text();
  }
  for (const char* path : {"CreateSession_v3_6_1.php", "GetClientInfo_v4_0.php", "TicketCreate.php",
                           "SetServiceStatus_v3_6.php", "getrand_qzx.php", "UpdateClientInfo_v1_3.php"}) {
    EXPECT_LE(Requests(path), 1) << path;
  }
  EXPECT_EQ(m_journal.Count("after-service made 111 ticket "), 1);
  const std::string out = CustomerOutput();
  size_t sessions = 0;
  for (size_t at = out.find("<== create_session"); at != std::string::npos; at = out.find("<== create_session", at + 1))
    ++sessions;
  EXPECT_EQ(sessions, c.sessionStarts || std::string(c.name) == "CreateSessionNotAnApiReply" ? 1u : 0u);
  m_dialogs.saveUserInfo.back()->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    ::testing::Values(
        BadReply{"CreateSessionNotAnApiReply", "CreateSession_v3_6_1.php", "<html>busy</html>", false,
                 "box 创建会话失败，建议重新连接，如若继续使用，您本次服务将无法保存到后台"},
        BadReply{"CreateSessionWithoutId", "CreateSession_v3_6_1.php", "APIResult;00;;", false,
                 "box 服务器返回的会话(Session)为空，不能发送远程服务请求，请重新连接"},
        BadReply{"ClientInfoRefused", "GetClientInfo_v4_0.php", "APIResult;01;", true, "log:client info failed"},
        BadReply{"TicketRefused", "TicketCreate.php", "APIResult;09;no;", true, "[123456789] ticket created failed"},
        BadReply{"TicketWithoutId", "TicketCreate.php", "APIResult;00;", true, "log:ticket not created"},
        BadReply{"ServiceStatusNotAnApiReply", "SetServiceStatus_v3_6.php", "\x01\x02garbage", true,
                 "log:service status not set"},
        BadReply{"PageTokenShort", "getrand_qzx.php", "APIResult;00;PP;127.0.0.1;", true,
                 "log:service-view page token: a reply of 2 items, no page"},
        BadReply{"PageHostNotPlain", "getrand_qzx.php", "APIResult;00;PP;evil.example/x?a=;80;", true,
                 "log:the host or port of the reply is not plain, no page"},
        BadReply{"ContactSearchShort", "SearchContacter_v2.php", "APIResult;00;1;2;", true,
                 "log:contact search 0: no contact in a reply of 2 items"}),
    [](const ::testing::TestParamInfo<BadReply>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace session_test
