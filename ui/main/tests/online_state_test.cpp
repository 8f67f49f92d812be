// The main window's online state: the status display and what the server hears, the IM link
// through a real XMPP server, and the agent's photo cache against the web API stand-in.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "testing/ProsodyServer.h"
#include "testing/WebApiServer.h"
#include "ui/main/ZTPhotoCache.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

// The state code of the online-state requests, in order.
std::vector<std::string> OnlineStates(const RecordingWeb& web) {
  std::vector<std::string> states;
  for (const ZTWebRequestSpec& spec : web.specs) {
    if (RecordingWeb::Page(spec) != "SetServiceOnlineStat.php") continue;
    const size_t at = spec.target.find("State=");
    states.push_back(at == std::string::npos ? "?" : spec.target.substr(at + 6, 1));
  }
  return states;
}

TEST_F(MainWindowTest, TheStatusShowsTheStateAndTheServerHearsIt) {
  struct Case {
    int state;
    const wchar_t* ball;
    const wchar_t* button;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {1, L"ball_green.png", nullptr, {"1"}},
      {0, L"ball_grey.png", L"btn_offline.png", {"0"}},
      {-1, L"ball_grey.png", L"btn_offline.png", {"0"}},  // kicked out counts as offline
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    UiWindow ui = Open();
    m_web.specs.clear();
    m_window->OnOnlineStateChanged(c.state);
    EXPECT_EQ(m_window->IsOnline(), c.state > 0);
    EXPECT_EQ(ui.Control(L"control_status1").Image(), c.ball);
    EXPECT_EQ(OnlineStates(m_web), c.told);
    // Online, the agent's own state goes to the server, whose answer sets the button.
    if (c.button) {
      EXPECT_EQ(ui.Control(L"btn_status").Image(), c.button);
    }
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
  // A refused state is logged item by item.
  Open();
  ZTWebResult refused;
  refused.items = {L"07", L"busy"};
  m_window->OnSetServiceOnlineStat(refused);
  EXPECT_NE(Log().find(L"SetOnlineState Fail:07"), std::wstring::npos);
  EXPECT_NE(Log().find(L"SetOnlineState Fail:busy"), std::wstring::npos);
}

TEST_F(MainWindowTest, MainWindowProcessesTheImLinkStaysThroughOnlineAndOfflineAndDropsWhenKickedOut) {
  ts::ProsodyServer server;
  ASSERT_TRUE(server.Register("kf_agent01", "im-pw"));
  ASSERT_TRUE(server.Start());
  Open();
  CZTIMClient& im = m_window->GetIMClient();
  ZTIMSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.caFile = server.certificate();
  im.SetSettings(settings);
  ASSERT_TRUE(im.Connect(L"test.local", server.port(), L"agent01", L"im-pw", L"100200", L"5001"));
  ASSERT_TRUE(PumpUntil([&] { return im.GetState() == CZTIMClient::kConnected; }));
  // Online and offline only change the presence; a kick-out (logged in elsewhere) ends the link.
  m_window->OnOnlineStateChanged(1);
  m_window->OnOnlineStateChanged(0);
  EXPECT_EQ(im.GetState(), CZTIMClient::kConnected);
  m_window->OnOnlineStateChanged(-1);
  EXPECT_NE(im.GetState(), CZTIMClient::kConnected);
  EXPECT_FALSE(m_window->IsOnline());
}

class PhotoCacheTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_server = std::make_unique<ts::WebApiServer>(AppFile("web"));
    ASSERT_TRUE(m_server->Start(R"({"routes":[
        {"path":"/photo/a.png","reply":"PICTURE-A"},
        {"path":"/photo/big.png","reply":{"body":"","fill":3145728}},
        {"path":"/photo/missing.png","reply":{"status":404,"body":"no"}}]})"));
    m_self->SetAccount(L"f00000001");
  }
  void TearDown() override {
    WaitForHttpDownloads(20000);
    UiDriver::Pump();
    MainWindowTest::TearDown();
    m_server.reset();
  }
  size_t Served(const std::string& path) const {
    size_t count = 0;
    for (const Json::Value& request : m_server->Requests()) count += request["path"].asString() == path ? 1 : 0;
    return count;
  }
  // Online again with the photo reset, so that what it shows now is what this change showed.
  void GoOnline(const UiWindow& ui, const std::wstring& url, const std::wstring& date) {
    m_self->picture_url = url;
    m_self->picture_date = date;
    ui.Control(L"support_photo").get()->SetBkImage(L"");
    m_window->OnOnlineStateChanged(0);
    m_window->OnOnlineStateChanged(1);
  }
  std::string CacheFile(const std::string& date) const { return AppFile("skin/photo_f00000001_" + date + ".png"); }

  std::unique_ptr<ts::WebApiServer> m_server;
};

TEST_F(PhotoCacheTest, MainWindowProcessesThePhotoIsDownloadedOnceAndShownFromTheCache) {
  UiWindow ui = Open();
  const std::wstring url = Utf8ToWide(m_server->url("/photo/a.png"));
  const std::wstring path = L"C:\\app\\skin\\photo_f00000001_20261227093000.png";
  ASSERT_EQ(ZTPhotoCache::CachePath(L"f00000001", L"20261227093000"), path);

  GoOnline(ui, url, L"20261227093000");
  ASSERT_TRUE(PumpUntil([&] { return ui.Control(L"support_photo").Image() == path; }));
  EXPECT_EQ(ts::ReadFile(CacheFile("20261227093000")), "PICTURE-A");
  EXPECT_NE(Config().find("photo_f00000001_datetime=20261227093000"), std::string::npos) << Config();
  EXPECT_EQ(Served("/photo/a.png"), 1u);

  // The cached date and file: shown at once, nothing fetched.
  GoOnline(ui, url, L"20261227093000");
  EXPECT_EQ(ui.Control(L"support_photo").Image(), path);

  // The file is gone: fetched again.
  std::filesystem::remove(CacheFile("20261227093000"));
  GoOnline(ui, url, L"20261227093000");
  EXPECT_EQ(ui.Control(L"support_photo").Image(), L"");
  ASSERT_TRUE(PumpUntil([&] { return ui.Control(L"support_photo").Image() == path; }));
  EXPECT_EQ(Served("/photo/a.png"), 2u);

  // A new picture date: the new picture, under its own name.
  GoOnline(ui, url, L"20261228");
  ASSERT_TRUE(PumpUntil([&] { return ui.Control(L"support_photo").Image() == L"C:\\app\\skin\\photo_f00000001_20261228.png"; }));
  EXPECT_NE(Config().find("photo_f00000001_datetime=20261228"), std::string::npos);
  EXPECT_EQ(Served("/photo/a.png"), 3u);
}

TEST_F(PhotoCacheTest, MainWindowProcessesAServerDateThatIsNoPlainNameOrAnOverSizePictureLeavesThePhoto) {
  UiWindow ui = Open();
  const std::wstring url = Utf8ToWide(m_server->url("/photo/a.png"));
  for (const std::wstring& date : {std::wstring(L"..\\..\\..\\evil"), std::wstring(L"x/../../evil"),
                                   std::wstring(L"2026:12:27"), std::wstring(L"2026 12 27"), std::wstring(L"名"),
                                   std::wstring(L""), std::wstring(65, L'1')}) {
    SCOPED_TRACE(WideToUtf8(date));
    GoOnline(ui, url, date);
    EXPECT_EQ(ui.Control(L"support_photo").Image(), L"");
    EXPECT_EQ(ZTPhotoCache::CachePath(L"f00000001", date), L"");
  }
  EXPECT_NE(Log().find(L"agent photo not cached: account \"f00000001\" or picture date"), std::wstring::npos);

  // A good date afterwards is the only picture fetched, and nothing was written beside the cache.
  GoOnline(ui, url, L"1");
  ASSERT_TRUE(PumpUntil([&] { return !ui.Control(L"support_photo").Image().empty(); }));
  EXPECT_EQ(Served("/photo/a.png"), 1u);
  EXPECT_FALSE(std::filesystem::exists(AppFile("evil.png")));
  EXPECT_FALSE(std::filesystem::exists(AppFile("../evil.png")));
  const std::wstring shown = ui.Control(L"support_photo").Image();

  // Too large, or not there: the photo shown so far stays, no file is left, the date is not stored.
  for (const char* picture : {"/photo/big.png", "/photo/missing.png"}) {
    SCOPED_TRACE(picture);
    const size_t failures = Occurrences(Log(), L"agent photo download failed");
    GoOnline(ui, Utf8ToWide(m_server->url(picture)), L"2");
    ui.Control(L"support_photo").get()->SetBkImage(shown.c_str());
    ASSERT_TRUE(PumpUntil([&] { return Occurrences(Log(), L"agent photo download failed") > failures; }));
    EXPECT_EQ(ui.Control(L"support_photo").Image(), shown);
    EXPECT_FALSE(std::filesystem::exists(CacheFile("2")));
    EXPECT_EQ(CZTConfigIni().GetString(L"Main", L"photo_f00000001_datetime"), L"1");
  }
}

}  // namespace
}  // namespace main_test
