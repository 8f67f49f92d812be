// A support session with the web API stand-in and a CRM stand-in (both webapisvc, the CRM one
// answering the CRM's JSON), the agent signed in with the permissions of the session's web flow,
// and the customer's program in a child process chatting.
#pragma once

#include <json/json.h>

#include <functional>
#include <sstream>

#include "foundation/encoding_helpers.h"
#include "platform/win32/standin/window_census.h"
#include "session/ZTServerClock.h"
#include "session/tests/support_fixture.h"
#include "testing/WebApiServer.h"

namespace session_test {


// Runs a support session end to end: MakeHub starts two local web servers from scenario JSON and
// points the hub at the first, SignedIn fills the agent's profile and starts the web client, and
// OpenSession launches the customer's program and returns once its first chat line has arrived.
// SignedIn comes before OpenSession. The scenarios are built once, in MakeHub, so a case changes
// m_replies or m_extraRoutes before the base SetUp, while m_customerScript can still change until
// OpenSession reads it. Checks then read back the requests the servers recorded.
inline const std::string kApi = "/vmt2016/ztapi/";

// What the stand-in answers; a case replaces one reply.
inline std::map<std::string, std::string> NormalReplies() {
  return {
      {"CreateSession_v3_6_1.php", "APIResult;00;S-77;2026-12-27 01:00:00;"},
      {"GetClientInfo_v4_0.php", "APIResult;00;c1;c2;c3;"},
      {"SearchContacter_v2.php", "APIResult;00;0;Ann Lee;2;3;4;5;6;7;"},
      {"GetProblemTypeInfo_v3_5.php", "APIResult;00;types;1:TmV0:0;"},
      {"TicketCreate.php", "APIResult;00;T-9;"},
      {"SetServiceStatus_v3_6.php", "APIResult;00;2026-12-27 01:30:00;"},
      {"getrand_qzx.php", "APIResult;00;PP-SECRET;127.0.0.1;8080;"},
      {"getrand.php", "APIResult;R77;"},
  };
}

// Keys of replies are file names under kApi, while an extra route carries its whole path, so it
// can lie outside kApi (/pics/face.png) or ask for a delay.
inline std::string Scenario(const std::map<std::string, std::string>& replies,
                            const Json::Value& extraRoutes = Json::Value(Json::arrayValue)) {
  return testing_support::ReplyTableScenario(kApi, replies, extraRoutes);
}

inline std::string CrmScenario(const std::string& companyInfoReply) {
  Json::Value routes(Json::arrayValue);
  Json::Value contact;
  contact["path"] = "/crm/contact";
  contact["reply"] = "{\"code\":0,\"msg\":\"ok\"}";
  routes.append(contact);
  Json::Value info;
  info["path"] = "/crm/companyinfo";
  info["reply"] = companyInfoReply;
  routes.append(info);
  Json::Value scenario;
  scenario["default"] = "{}";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

class WebFlowTest : public SupportSessionTest {
 protected:
  std::unique_ptr<WatchedHub> MakeHub() override {
    auto hub = SupportSessionTest::MakeHub();
    CZTConfig::GetInstance().SetApiServer(L"");
    m_web = std::make_unique<ts::WebApiServer>(m_app + "/../web");
    EXPECT_TRUE(m_web->Start(Scenario(m_replies, m_extraRoutes)));
    m_crm = std::make_unique<ts::WebApiServer>(m_app + "/../crm");
    EXPECT_TRUE(m_crm->Start(CrmScenario(m_companyInfoReply)));
    // The cast is unchecked: the hub made by SupportSessionTest must be a CZTSupportContainer. The
    // host is passed on only after Start has run.
    static_cast<CZTSupportContainer*>(hub.get())->SetBuiltInApiHost(Utf8ToWide(m_web->host()));
    return hub;
  }
  void TearDown() override {
    SupportSessionTest::TearDown();
    // The server clock is static and would carry this test's time into the next one.
    ZTServerClock::Clear();
  }
  // The agent signed in: profile, permissions and the web client running.
  void SignedIn(bool crmMode) {
    CZTClient& self = m_hub->GetSelf();
    self.login_name = L"alice";
    self.company_id = L"7001";
    self.client_id = L"f00000001";
    self.m_companyHostPrefix = L"acme";
    self.real_name = L"Alice";
    self.m_permissions[2] = true;    // after-service form
    self.m_permissions[15] = true;   // tickets
    self.m_permissions[16] = true;   // service-view page
    self.m_permissions[18] = true;   // tickets made automatically
    // Decides where contact data goes: set, contacts are posted to the CRM and no SearchContacter
    // request is made.
    self.m_permissions[14] = crmMode;
    // The CRM paths /contact and /companyinfo are appended to this address; the text at index 2
    // goes out as the authcode of the query.
    self.m_crmTexts[0] = Utf8ToWide(m_crm->url("/crm"));
    self.m_crmTexts[2] = L"code-1";
    CZTInteractToWeb* web = m_hub->GetVendorWebClient();
    web->SetCallback(m_hub.get());
    web->SetUserName(L"alice");
    ASSERT_TRUE(web->Start());
    ZTServerClock::Set(46000.0, m_clock.Now());
  }
  // The customer accepts the chat and says hello; the unit with its contact data.
  CZTSupportUnit* OpenSession() {
    StartCustomer(m_customerScript);
    auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
    EXPECT_TRUE(PumpFor("[123456789] chat hello agent")) << m_journal.Text() << CustomerOutput() << Log();
    // Filled in only once the chat runs, so nothing sent earlier carries these values. They come
    // back in later checks: ANN-PC in the page address, T-1 in the end reply, U-5 and C-3 in the
    // CRM posts.
    ZTConnectUserInfo& info = unit->ConnectUserInfo();
    info.contactPerson = L"Ann Lee";
    info.contactPhone = L"13800000000";
    info.computerName = L"ANN-PC";
    info.companyName = L"Acme";
    info.ptId = L"4";
    info.ticketId = L"T-1";
    info.userCrmId = L"U-5";
    info.companyCrmId = L"C-3";
    return unit;
  }
  static int LiveWindowsOf(const std::wstring& className) {
    int count = 0;
    for (const auto& window : win32::census::LiveWindows()) count += window.className == className;
    return count;
  }
  int Requests(const std::string& path) const {
    int count = 0;
    // Compares whole paths, so a fetch of /pics/face.png is never counted.
    for (const Json::Value& request : m_web->Requests()) count += request["path"].asString() == kApi + path;
    return count;
  }
  // Position of the first request of path among all, or -1.
  int Position(const std::string& path) const {
    const auto all = m_web->Requests();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i]["path"].asString() == kApi + path) return static_cast<int>(i);
    return -1;
  }
  bool PumpForRequest(const std::string& path, int count = 1) {
    // At least count: a duplicate request passes here, so a test that means "once" compares
    // Requests afterwards.
    return Pump([&] { return Requests(path) >= count; });
  }
  std::vector<ZTChatRecordRow> StoredLines() {
    std::vector<ZTChatRecordRow> rows;
    std::wstring error;
    EXPECT_TRUE(m_hub->GetChatRecord()->QueryNewerThan(Utf8ToWide(kAgent), L"123456789", 0, rows, error));
    return rows;
  }
  static ZTAppraisal Appraisal(int score, const wchar_t* comment) {
    ZTAppraisal a;
    a.account = L"123456789";
    a.title = L"customersim";
    a.score = score;
    a.comment = comment;
    return a;
  }

  std::map<std::string, std::string> m_replies = NormalReplies();
  Json::Value m_extraRoutes{Json::arrayValue};
  std::string m_customerScript = "answer-chat accept\naccept\nwait chat?\nsay hello agent\nwait disconnect\n";
  std::string m_companyInfoReply = "{\"name\":\"\\u5f20\\u4e09\",\"mobile\":\"13800000000\"}";
  std::unique_ptr<ts::WebApiServer> m_web;
  std::unique_ptr<ts::WebApiServer> m_crm;
};

}  // namespace session_test
