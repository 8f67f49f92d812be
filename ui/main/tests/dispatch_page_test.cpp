// The dispatch window's visit task page in the real browser host under Xvfb, served by webapisvc:
// the page's own script asks for the company search and commits the task, a chosen company with
// a hostile name goes back into the page as data, and a page that commits a thousand times.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "platform/base/utf.h"
#include "session/CZTClient.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/pagekit/page_host.h"
#include "ui/main/CZTDispatchDlg.h"
#include "ui/shell/CZTCEFWrapper.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

using webchat_test::PumpUntil;

struct PageOwner : CZTDispatchDlgCallback {
  CZTDispatchDlg* window = nullptr;
  int tokens = 0;
  int closed = 0;
  std::vector<std::wstring> committed;
  void OnDispatchOrder(ZTOrderInfo, bool) override {}
  void SearchCompanies(const std::wstring&) override {}
  void AddCompany(const std::wstring&, bool, int) override {}
  void RequestServiceEndTime(const std::wstring&) override {}
  void RequestServiceInfo(const std::wstring&) override {}
  void OnDispatchDlgClosed(CZTDispatchDlg* closing) override {
    ++closed;
    delete closing;
    window = nullptr;
  }
  void RequestPageToken() override { ++tokens; }
  void OnTaskCommitted(const std::wstring& json) override { committed.push_back(json); }
};

struct Shared {
  testing_support::WebApiServer web{AppFile("web")};
};

class DispatchPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A main window of an earlier test of this process made the wrapper before its program was
    // installed, and a wrapper is made once per process: these tests then need a process of their
    // own, as ctest gives each test.
    s_hostOfOthers = CZTCEFWrapper::Exists();
    if (s_hostOfOthers) return;
    s_shared = new Shared;
    ASSERT_TRUE(webchat_test::StartPageDisplay()) << "Xvfb did not start";
    // The server keeps the tasks the page saves, for the agent and a colleague.
    ASSERT_TRUE(s_shared->web.Start(R"({"page_token":"T0K","tasks":{"agents":{
        "agent01":{"id":"5001","name":"Agent"},"colleague":{"id":"5002","name":"Colleague"}}}})"));
    ASSERT_TRUE(webchat_test::InstallPageProgram(webchat_test::PageConfig(s_shared->web.port())));
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    // Or an earlier suite of this process released it, and it does not come back.
    if (!wrapper) {
      s_hostOfOthers = true;
      return;
    }
    wrapper->SetCredentials(L"agent01", L"key-of-agent01");
  }
  static void TearDownTestSuite() {
    delete s_shared;
    s_shared = nullptr;
  }
  void SetUp() override {
    if (s_hostOfOthers) GTEST_SKIP() << "the browser host of this process was made or released by an earlier test; run alone";
    UiDriver::UseRealClock();
    ASSERT_TRUE(s_shared && CZTCEFWrapper::Instance());
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
    m_profile.company_id = L"100200";
    m_profile.client_id = L"5001";
    m_profile.login_name = L"agent01";
  }
  void TearDown() override {
    if (m_owner.window && IsWindow(m_owner.window->GetHWND())) DestroyWindow(m_owner.window->GetHWND());
    UiDriver::Pump();
    delete m_owner.window;
    m_owner.window = nullptr;
  }
  UiWindow OpenNewTask(std::function<void(CZTDispatchDlg*)> opener) {
    m_owner.window = new CZTDispatchDlg(&m_owner, &m_profile);
    m_owner.window->SetForNewTask();
    m_owner.window->SetCompanySearchOpener(std::move(opener));
    EXPECT_TRUE(m_owner.window->CreateWithStyle(nullptr, L"CZTDispatchDlg"));
    m_owner.window->ShowWindow(true);
    EXPECT_EQ(m_owner.tokens, 1);
    m_owner.window->LoadDispatchPage(L"T0K");
    UiWindow ui(m_owner.window->GetHWND());
    EXPECT_TRUE(PumpUntil([&] { return m_owner.window && m_owner.window->IsPageLoaded(); }));
    EXPECT_EQ(ui.Control(L"switch").CurSel(), CZTDispatchDlg::kPageItem);
    return ui;
  }
  static Shared* s_shared;
  static bool s_hostOfOthers;
  CZTClient m_profile;
  PageOwner m_owner;
};

Shared* DispatchPageTest::s_shared = nullptr;
bool DispatchPageTest::s_hostOfOthers = false;

TEST_F(DispatchPageTest, ThePagesOwnScriptSearchesACompanyAndCommitsTheTask) {
  int searches = 0;
  OpenNewTask([&](CZTDispatchDlg*) { ++searches; });
  CZTDispatchUI* page = m_owner.window->GetPage();
  // The page's own button asks the window for the company search.
  page->CallScript(L"clickButton", {L"search"});
  ASSERT_TRUE(PumpUntil([&] { return searches == 1; }));
  // The chosen company goes into the page as data, quotes and script-looking text included.
  // (The host's page-call channel separates arguments with ';', so the name holds none.)
  const std::wstring hostile = L"Acme \"East\" \\ '), hostCall('JS_CommitDataCloseDlg', '{}'), ('</script> 中文";
  m_owner.window->OnCompanyChosen(0, hostile, L"C1", false);
  // The task is the colleague's; the page saves it to the server before it commits.
  page->CallScript(L"setServicer", {L"5002"});
  page->CallScript(L"clickButton", {L"save"});
  ASSERT_TRUE(PumpUntil([&] { return m_owner.closed == 1; }));
  ASSERT_EQ(m_owner.committed.size(), 1u);
  Json::Value task;
  ASSERT_TRUE(Json::Reader().parse(utf::Utf8FromWide(m_owner.committed[0]), task)) << utf::Utf8FromWide(m_owner.committed[0]);
  EXPECT_EQ(task["companyName"].asString(), utf::Utf8FromWide(hostile));
  EXPECT_EQ(task["taskState"].asString(), "待接收");
  EXPECT_EQ(task["custServeId"].asString(), "7001") << "the id the server gave the saved task";
  bool saved = false;
  for (const auto& request : s_shared->web.Requests()) {
    if (request["path"].asString() != "/vmt2016/ztapi/embed/saveOrderServe.php") continue;
    const std::string body = request["body"].asString();
    saved = body.find("servicerID=5002") != std::string::npos && body.find("UserName=agent01") != std::string::npos &&
            body.find("PassPhrase=T0K") != std::string::npos;
  }
  EXPECT_TRUE(saved);
  // The page was asked for with the agent and the token.
  bool asked = false;
  for (const auto& request : s_shared->web.Requests()) {
    if (request["path"].asString() != "/vmt2016/ztapi/embed/sendOrderServesView.php") continue;
    const std::string query = request["query"].asString();
    asked = query.find("VendorID=100200") != std::string::npos && query.find("PassPhrase=T0K") != std::string::npos;
  }
  EXPECT_TRUE(asked);
}

TEST_F(DispatchPageTest, APageThatCommitsAThousandTimesUnderWayKeepsOneWindowAndComesBack) {
  UiWindow ui = OpenNewTask(nullptr);
  // The state "已到达" keeps the window: the page is reloaded after each commit.
  m_owner.window->GetPage()->CallScript(L"commitTimes", {L"1000", L"已到达"});
  ASSERT_TRUE(PumpUntil([&] { return m_owner.committed.size() == 1000; }));
  ASSERT_NE(m_owner.window, nullptr);
  EXPECT_EQ(m_owner.closed, 0);
  ASSERT_TRUE(PumpUntil([&] { return ui.Control(L"switch").CurSel() == CZTDispatchDlg::kPageItem &&
                                     m_owner.window->GetPage()->GetLoadState() == CCEFControlUI::kLoaded; }));
  Json::Value task;
  ASSERT_TRUE(Json::Reader().parse(utf::Utf8FromWide(m_owner.committed.back()), task));
  EXPECT_EQ(task["taskState"].asString(), "已到达");
}

}  // namespace
