// The web visitor's chat window as the session list drives it, with the real cloudcourier moving
// files to and from the object-storage stand-in and the close notice going to the web API
// stand-in.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"
#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "im/ZTChatSessionItem.h"
#include "session/CZTClient.h"
#include "testing/OssServer.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "webapi/CZTIMWebRequester.h"
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"
#include "ui/webchat/window/tests/web_chat_owner.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/window/CZTWebChatSender.h"
#include "ui/webchat/window/ZTSearchCompanyWindow.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using foundation_test::AppFile;

constexpr const char* kKeyId = "LTAIwebchatkey01";
constexpr const char* kSecret = "webchat-secret-webchat-secret1";

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

using webchat_window_test::RecordingOwner;

class WebChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(AppFile(""));
    std::filesystem::create_directories(AppFile("skin"));
    std::filesystem::create_directories(AppFile("files"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile("ZTOSS"), {"cloudcourier"}));
    std::filesystem::rename(AppFile("ZTOSS/cloudcourier"), AppFile("ZTOSS/cloudcourier.exe"));
    ASSERT_TRUE(m_oss.Start());
    // The chat server's client information of the visitor, its origin in base64.
    Json::Value info;
    info["from"] = WideToUtf8(WStrToBase64(L"百度搜索"));
    info["clientIp"] = "10.1.2.3";
    info["browser"] = "Chrome 120";
    info["system"] = "Windows 10";
    Json::Value route;
    route["path"] = "/api/apiGetChatClientInfo.php";
    route["query"]["userID"] = "visitor42";
    route["reply"] = Json::writeString(Json::StreamWriterBuilder(), info);
    Json::Value scenario;
    scenario["routes"].append(route);
    ASSERT_TRUE(m_web.Start(Json::writeString(Json::StreamWriterBuilder(), scenario)));
    const std::pair<const wchar_t*, const wchar_t*> courier[] = {
        {L"KeyId", L"LTAIwebchatkey01"}, {L"KeySecret", L"webchat-secret-webchat-secret1"}, {L"StallTimeoutSeconds", L"2"}};
    for (const auto& [name, value] : courier) {
      ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, L"Software\\zanthe\\vmt\\cloudcourier", name, value));
    }
    const std::string port = std::to_string(m_oss.port());
    ASSERT_TRUE(testing_support::WriteFile(
        AppFile("config.ini"), "[Main]\r\nmerge_chatdlg=0\r\nWebHost=web.example\r\nChatServer=" + m_web.host() +
                                   "\r\nWebChatServer=" + m_web.host() +
                                   "\r\n[Storage]\r\nEndpoint=http://127.0.0.1:" + port +
                                   "/\r\nUrlBase=http://tolvane.127.0.0.1:" + port + "/\r\n"));
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
    UiDriver::UseRealClock();

    m_agent.login_name = L"agent7";
    m_agent.company_id = L"acme";
    m_agent.client_id = L"77";
    m_agent.m_rights.ticket = true;
    m_entry.user = L"visitor42";
    m_entry.displayName = L"访客42";
    m_window = new CZTSupportChatWithWebDlg(&m_agent, nullptr, L"", &m_entry, &m_owner);
    ASSERT_TRUE(m_window->CreateChatWindow(L"visitor"));
  }

  void TearDown() override {
    if (m_window && m_owner.finals == 0 && IsWindow(m_window->GetHWND())) {
      m_window->Close(1);
      Pump([this] { return m_owner.finals > 0; });
    }
    // Every courier the test started (a second one may have come up while the first was slow
    // to show its window).
    for (int i = 0; i < 8; ++i) {
      HWND courier = FindWindowW(L"DuiCloudcourierDlg", nullptr);
      if (!courier) break;
      DWORD pid = 0;
      GetWindowThreadProcessId(courier, &pid);
      if (pid) ::kill(static_cast<pid_t>(pid), SIGKILL);
      testing_support::WaitFor([courier] { return !IsWindow(courier); }, 10s);
    }
    UiDriver::Pump();
    SetModuleFolderForTest(L"");
  }

  // Runs this thread's messages (the courier's replies among them) until the condition holds.
  static bool Pump(const std::function<bool()>& condition) {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return condition();
        },
        30s);
  }

  std::wstring Display() {
    CZTSupportChatWithWebUI* panel = m_window->GetChatPanel();
    return panel && panel->GetDisplay() ? std::wstring(panel->GetDisplay()->GetText().GetData()) : std::wstring();
  }

  std::wstring Url(const std::string& key) const {
    return Utf8ToWide("http://tolvane.127.0.0.1:" + std::to_string(m_oss.port()) + "/" + key);
  }

  testing_support::TempRoot m_root;
  testing_support::OssServer m_oss{m_root.file("ossvc"), kKeyId, kSecret};
  testing_support::WebApiServer m_web{m_root.file("webapi")};
  CZTClient m_agent;
  ZTChatWindowEntry m_entry;
  RecordingOwner m_owner;
  CZTSupportChatWithWebDlg* m_window = nullptr;
};

TEST_F(WebChatWindowTest, AFileGoesEachWayByteForByte) {
  const std::string sent = RandomBytes(2 * 1024 * 1024 + 5, 1);
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/report.v2.pdf"), sent));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\report.v2.pdf"});
  EXPECT_EQ(m_window->GetUploadCount(), 1u);
  EXPECT_TRUE(m_owner.SentContaining(L"visitor42: 正向您发送文件 [report.v2.pdf], 请稍后..."));
  ASSERT_TRUE(Pump([this] { return m_window->GetUploadCount() == 0; })) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"report.v2.pdf上传成功"), std::wstring::npos) << WideToUtf8(Display());

  // The object: "tolvane/<company>/<support id>_<time>_<tick>.pdf" in the bucket "tolvane".
  std::string stored;
  for (const auto& entry : std::filesystem::directory_iterator(m_oss.objectPath("tolvane", "tolvane/acme"))) {
    EXPECT_EQ(entry.path().extension(), ".pdf");
    EXPECT_EQ(entry.path().filename().string().rfind("77_", 0), 0u);
    stored = testing_support::ReadFile(entry.path().string());
  }
  EXPECT_TRUE(stored == sent) << stored.size() << " bytes stored of " << sent.size();
  EXPECT_TRUE(m_owner.SentContaining(L"<a href=\"http://tolvane.127.0.0.1:"));
  EXPECT_EQ(m_window->GetNextTransferId(), 0) << "the list is empty again";

  const std::string received = RandomBytes(700 * 1024, 2);
  ASSERT_TRUE(m_oss.StoreObject("tolvane", "visitor/photo.jpg", received));
  // Addresses of the object store go to cloudcourier even where the IM request worker is at hand.
  CZTIMWebRequester requester;
  m_window->SetIMRequester(&requester);
  m_window->DownloadFile(Url("Visitor/Photo.JPG"), L"photo.jpg", -1);
  EXPECT_EQ(m_window->GetDownloadCount(), 1u);
  ASSERT_TRUE(Pump([this] { return m_window->GetDownloadCount() == 0; })) << WideToUtf8(Display());
  EXPECT_TRUE(testing_support::ReadFile(AppFile("UserData/Download/photo.jpg")) == received);
  EXPECT_NE(Display().find(L"photo.jpg下载成功"), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"打开文件夹"), std::wstring::npos);

  // A picture the visitor says in the chat stands in the conversation while the panel fetches it
  // (the bytes are no picture: the placeholder stays).
  ASSERT_TRUE(m_oss.StoreObject("tolvane", "visitor/shot.png", RandomBytes(40 * 1024, 7)));
  m_window->OnVisitorMessage(L"访客42", L"<img src=\"" + Url("visitor/shot.png") + L"\"/>", L"");
  EXPECT_EQ(Display().find(L"<img"), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_TRUE(Pump([this] { return m_window->GetChatPanel()->PendingFetches() == 0; }));
  m_window->SetIMRequester(nullptr);
}

TEST_F(WebChatWindowTest, ACancelledUploadLeavesNothingBehind) {
  const std::string second = RandomBytes(64 * 1024, 4);
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/first.bin"), RandomBytes(64 * 1024, 3)));
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/second.bin"), second));
  // The service never answers: the first transfer hangs, so the second is still waiting when
  // cancelled.
  ASSERT_TRUE(m_oss.SetMode("stall"));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\first.bin", L"C:\\app\\files\\second.bin"});
  ASSERT_EQ(m_window->GetUploadCount(), 2u);
  m_window->CancelTransfer(2);
  EXPECT_FALSE(m_window->IsTransferRunning(2));
  EXPECT_TRUE(m_owner.SentContaining(L"文件 [second.bin] 被取消"));
  // The first fails once the service has been silent too long; the second never starts.
  ASSERT_TRUE(Pump([this] { return m_window->GetUploadCount() == 0; })) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"first.bin上传失败 错误码："), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_EQ(Display().find(L"second.bin上传"), std::wstring::npos) << WideToUtf8(Display());
  const std::string folder = m_oss.objectPath("tolvane", "tolvane/acme");
  if (std::filesystem::exists(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_FALSE(testing_support::ReadFile(entry.path().string()) == second) << entry.path();
    }
  }
  EXPECT_EQ(m_window->GetNextTransferId(), 0);
  ASSERT_TRUE(m_oss.SetMode("normal"));
}

TEST_F(WebChatWindowTest, ACourierThatDiesIsStartedAgainForTheNextTransfer) {
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/lost.bin"), RandomBytes(32 * 1024, 5)));
  ASSERT_TRUE(m_oss.SetMode("stall"));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\lost.bin"});
  const HWND first = m_window->GetCourierWindow();
  ASSERT_NE(first, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(first, &pid);
  ASSERT_NE(pid, 0u);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(testing_support::WaitFor([first] { return !IsWindow(first); }, 10s));
  ASSERT_TRUE(m_oss.SetMode("normal"));
  // The agent gives up on the stuck transfer and sends the file again.
  m_window->CancelTransfer(1);
  EXPECT_EQ(m_window->GetUploadCount(), 0u);
  const std::string bytes = RandomBytes(100 * 1024, 6);
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/again.txt"), bytes));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\again.txt"});
  EXPECT_NE(m_window->GetCourierWindow(), first);
  ASSERT_TRUE(Pump([this] { return m_window->GetUploadCount() == 0; })) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"again.txt上传成功"), std::wstring::npos) << WideToUtf8(Display());
  std::string stored;
  for (const auto& entry : std::filesystem::directory_iterator(m_oss.objectPath("tolvane", "tolvane/acme"))) {
    if (entry.path().extension() == ".txt") stored = testing_support::ReadFile(entry.path().string());
  }
  EXPECT_TRUE(stored == bytes) << stored.size() << " bytes stored of " << bytes.size();
}

TEST_F(WebChatWindowTest, BadRepliesAndNamesChangeNothing) {
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/a.txt"), "abc"));
  ASSERT_TRUE(m_oss.SetMode("stall"));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\a.txt"});
  ASSERT_EQ(m_window->GetUploadCount(), 1u);
  const HWND courier = m_window->GetCourierWindow();
  const HWND window = m_window->GetHWND();
  auto send = [&](HWND sender, ULONG_PTR kind, ZTCourierReply reply, DWORD size) {
    COPYDATASTRUCT data{kind, size, &reply};
    return SendMessageW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
  };
  ZTCourierReply finished{};
  finished.transferId = 1;
  finished.direction = 1;
  finished.progressFlag = -1;
  SetCourierText(finished.fileName, "a.txt");
  // A reply that does not come from the courier, a cut one, and one for a job nobody knows.
  send(nullptr, kCourierSucceededKind, finished, sizeof finished + 1);
  send(window, kCourierSucceededKind, finished, sizeof finished + 1);
  send(courier, kCourierSucceededKind, finished, 100);
  ZTCourierReply unknown = finished;
  unknown.transferId = 9;
  send(courier, kCourierSucceededKind, unknown, sizeof unknown + 1);
  // Counts no transfer can have.
  ZTCourierReply huge = finished;
  huge.totalBytes = 0xFFFFFFFFu;
  huge.doneBytes = 0x90000000u;
  send(courier, kCourierProgressKind, huge, sizeof huge + 1);
  EXPECT_EQ(m_window->GetUploadCount(), 1u);
  EXPECT_EQ(Display().find(L"上传成功"), std::wstring::npos);

  // A declared size of 2 GB or more is not sent at all.
  std::wstring path = L"C:\\app\\files\\a.txt", url, name = L"a.txt";
  EXPECT_FALSE(m_window->UploadFile(path, url, name, 0x80000000u, 0, true));
  EXPECT_EQ(m_window->GetUploadCount(), 1u);

  // A visitor's name that climbs out of the download folder fetches nothing.
  const size_t downloads = m_window->GetDownloadCount();
  m_window->DownloadFile(Url("x/evil"), L"folder\\..", -1);
  m_window->DownloadFile(Url("x/evil"), L"..", -1);
  EXPECT_EQ(m_window->GetDownloadCount(), downloads);
  EXPECT_NE(Display().find(L"失败"), std::wstring::npos);
  ASSERT_TRUE(m_oss.SetMode("normal"));
}

TEST_F(WebChatWindowTest, ClosingTwiceSendsOneCloseNoticeAndCancelsTransfers) {
  ASSERT_TRUE(testing_support::WriteFile(AppFile("files/b.txt"), "bytes"));
  ASSERT_TRUE(m_oss.SetMode("stall"));
  m_window->UploadDroppedFiles({L"C:\\app\\files\\b.txt"});
  m_entry.roomName = L"visitor42@conference.example";
  const HWND window = m_window->GetHWND();
  PostMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Pump([this] { return m_owner.finals > 0; }));
  m_window = nullptr;
  EXPECT_EQ(m_owner.finals, 1);
  EXPECT_EQ(m_owner.ended, std::vector<std::wstring>{L"visitor42@conference.example"});
  ASSERT_TRUE(m_web.WaitForRequests(1, 20000));
  ASSERT_TRUE(testing_support::WaitFor([] { return CZTWebChatSender::QueuedForTest() == 0; }, 20s));
  size_t notices = 0;
  for (const Json::Value& request : m_web.Requests()) {
    if (request["path"].asString() != "/api/send.php") continue;
    ++notices;
    const std::string query = request["target"].asString();
    EXPECT_NE(query.find("uid2=visitor42&text=%5F%5FClose%5FBy%5FSupport%5F%5F&uid=agent7&aid=acme&rand="),
              std::string::npos)
        << query;
  }
  EXPECT_EQ(notices, 1u);
  ASSERT_TRUE(m_oss.SetMode("normal"));
}

TEST_F(WebChatWindowTest, TheVisitorsInformationAndTheTicketPageWithAFreshToken) {
  auto text = [this](const wchar_t* name) { return std::wstring(m_window->FindControl(name)->GetText().GetData()); };
  EXPECT_EQ(text(L"text_source"), L"百度搜索");
  EXPECT_EQ(text(L"text_ipaddress"), L"10.1.2.3");
  EXPECT_EQ(text(L"text_webbrows"), L"Chrome 120");
  EXPECT_EQ(text(L"text_system"), L"Windows 10");
  EXPECT_EQ(text(L"label_title"), L"访客42(visitor42)");

  std::vector<win32::testshell::ShellCall> calls;
  UiDriver::RecordShellCalls(&calls);
  m_window->Show(true, false);
  dui_testing::UiWindow window = UiDriver::FindWindow(L"CZTSupportChatWithWebDlg");
  // At its start the window asked for the tokens of its browsing trail and smart query.
  const std::vector<int> sidePages = {CZTSupportChatWithWebDlg::kBrowsingTrailToken,
                                      CZTSupportChatWithWebDlg::kSmartQueryToken};
  EXPECT_EQ(m_owner.tokenKinds, sidePages);
  window.Control(L"btn_openticket").Click();
  EXPECT_EQ(m_owner.tokenKinds, sidePages) << "no ticket yet";
  m_window->OnTicketCreated({L"T100"});
  EXPECT_EQ(text(L"btn_openticket"), L"当前工单: #T100");
  UiDriver::Pump();
  EXPECT_TRUE(window.Control(L"btn_openticket").Click());
  EXPECT_EQ(m_owner.tokenKinds, (std::vector<int>{sidePages[0], sidePages[1], 1}));
  m_window->LoadSidePages(1, L"fresh-token", L"");
  UiDriver::RecordShellCalls(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parameters, L"\"http://web.example/vmt2016/ztapi/AutoLogin.php?UserName=agent7&PassPhrase=fresh-token&url=" +
                                     WStrToBase64(L"/vmt2016/agent/ticketView.php?tId=T100") + L"\"");
}

// The conversation is the hosted web chat panel: the visitor's lines show in it, and what the agent
// types there goes to the visitor, or to the room once the chat has one.
TEST_F(WebChatWindowTest, TheHostedPanelShowsTheVisitorAndSendsTheAgentsAnswer) {
  CZTSupportChatWithWebUI* panel = m_window->GetChatPanel();
  ASSERT_NE(panel, nullptr);
  m_window->Show(true, false);
  dui_testing::UiWindow window = UiDriver::FindWindow(L"CZTSupportChatWithWebDlg");
  ASSERT_TRUE(window);
  // The window's display and input are the panel's, inside "container_web".
  EXPECT_EQ(window.Control(L"richedit_show").get(), panel->GetDisplay());
  EXPECT_EQ(window.Control(L"richedit_input").get(), panel->GetInput());
  EXPECT_EQ(panel->GetParent(), window.Control(L"container_web").get());

  m_window->OnVisitorMessage(L"访客42", L"你好<b>在吗</b>", L"2026-12-28 10:11:12");
  EXPECT_NE(Display().find(L"访客42"), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"10:11:12"), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_NE(Display().find(L"你好"), std::wstring::npos) << WideToUtf8(Display());

  window.Paint();
  ASSERT_TRUE(window.Control(L"richedit_input").Type(L"您好，请讲"));
  ASSERT_TRUE(window.Control(L"btn_send").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.sent, std::vector<std::wstring>{L"visitor42: 您好，请讲"});
  EXPECT_NE(Display().find(L"您好，请讲"), std::wstring::npos) << WideToUtf8(Display());
  EXPECT_EQ(std::wstring(panel->GetInput()->GetText().GetData()), L"");

  m_entry.roomName = L"visitor42@conference.example";
  ASSERT_TRUE(window.Control(L"richedit_input").Type(L"第二句"));
  ASSERT_TRUE(window.Control(L"btn_send").Click());
  UiDriver::Pump();
  ASSERT_EQ(m_owner.sent.size(), 2u);
  EXPECT_EQ(m_owner.sent[1], L"visitor42@conference.example> 第二句");
}

// The agent's screenshot: the tool's picture goes into the input, and sending it uploads it
// through cloudcourier; the visitor is sent the picture's address in the object store.
TEST_F(WebChatWindowTest, TheAgentsScreenshotGoesIntoTheInputAndUpToTheObjectStore) {
  ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"grabshot", "tracepost"}));
  m_window->Show(true, false);
  dui_testing::UiWindow window = UiDriver::FindWindow(L"CZTSupportChatWithWebDlg");
  window.Paint();
  ASSERT_TRUE(window.Control(L"btn_screenshots").Click());
  CZTInputRichEditUI* input = m_window->GetChatPanel()->GetInput();
  ASSERT_TRUE(Pump([input] { return input->GetObjectCount() == 1; }));
  ASSERT_TRUE(window.Control(L"btn_send").Click());
  ASSERT_TRUE(Pump([this] { return m_owner.SentContaining(L"<img src=\"" + Url("tolvane/acme/77_")); }));
  std::string stored;
  for (const auto& entry : std::filesystem::directory_iterator(m_oss.objectPath("tolvane", "tolvane/acme"))) {
    EXPECT_EQ(entry.path().extension(), ".jpg");
    stored = testing_support::ReadFile(entry.path().string());
  }
  EXPECT_GT(stored.size(), 100u);
  // The sent picture itself is kept in the download folder under its key name.
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(AppFile("UserData/Download"))) {
    kept = kept || testing_support::ReadFile(entry.path().string()) == stored;
  }
  EXPECT_TRUE(kept);
}

// The contact panel of the visitor's page binds the visitor to a company chosen in the company
// search dialog, and starts the ticket; the requests go to the window's owner.
TEST_F(WebChatWindowTest, TheContactPanelBindsACompanyFromTheSearchDialogAndStartsTheTicket) {
  ZTSearchCompanyWindow::Install();
  CZTWebContactPanel* contact = m_window->GetContactPanel();
  ASSERT_NE(contact, nullptr);
  m_window->Show(true, false);
  dui_testing::UiWindow window = UiDriver::FindWindow(L"CZTSupportChatWithWebDlg");
  window.Paint();
  ASSERT_TRUE(window.Control(L"btn_bind").Click());
  UiDriver::Pump();
  dui_testing::UiWindow search = UiDriver::FindWindow(L"CZTSearchCompanyDlg");
  ASSERT_TRUE(search);
  EXPECT_TRUE(contact->HasSearchWindow());
  EXPECT_EQ(m_owner.searched, std::vector<std::wstring>{L""});
  EXPECT_EQ(m_owner.searchWindows, std::vector<HWND>{m_window->GetHWND()});

  m_window->OnCompanySearchResult(true, {WStrToBase64(L"9") + L":" + WStrToBase64(L"甲公司")});
  UiDriver::Pump();
  EXPECT_EQ(search.Control(L"_company_list").Rows(), std::vector<std::wstring>{L"甲公司"});
  search.Paint();
  auto* list = search.Control(L"_company_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(dui_testing::UiControl(list->GetItemAt(0), search.hwnd()).Click());
  ASSERT_TRUE(search.Control(L"btn_ok").Click());
  ASSERT_TRUE(Pump([contact] { return !contact->HasSearchWindow(); }));
  EXPECT_FALSE(search.Exists());
  EXPECT_EQ(m_owner.bound, std::vector<std::wstring>{L"visitor42->9"});
  m_window->OnBindingResult(true, L"");
  EXPECT_EQ(window.Control(L"text_company").RawText(), L"甲公司");

  ASSERT_TRUE(window.Control(L"layout_ticketinfo").Visible());
  ASSERT_TRUE(window.Control(L"btn_createticket").Click());
  EXPECT_EQ(m_owner.tickets, std::vector<std::wstring>{L"visitor42"});
  EXPECT_TRUE(window.Control(L"label_loadingticket").Visible());
  m_window->OnTicketCreated({L"T7"});
  EXPECT_TRUE(contact->HasTicket());
  EXPECT_EQ(window.Control(L"btn_openticket").RawText(), L"当前工单: #T7");
  CZTWebContactPanel::SetSearchWindowFactory(nullptr);
}

// The screenshot tool's report: its picture on the clipboard goes into the chat panel's input.
TEST_F(WebChatWindowTest, TheScreenshotToolsPictureIsPastedIntoTheInput) {
  CZTSupportChatWithWebUI* panel = m_window->GetChatPanel();
  ASSERT_NE(panel, nullptr);
  m_window->Show(true, false);
  const int width = 4, height = 3;
  HGLOBAL dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + width * height * 4);
  ASSERT_NE(dib, nullptr);
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  std::memset(header + 1, 0x80, width * height * 4);
  GlobalUnlock(dib);
  ASSERT_TRUE(OpenClipboard(m_window->GetHWND()));
  EmptyClipboard();
  ASSERT_NE(SetClipboardData(CF_DIB, dib), nullptr);
  CloseClipboard();
  SendMessageW(m_window->GetHWND(), CZTSupportChatWithWebDlg::kScreenshotDone, 0, 0);
  UiDriver::Pump();
  EXPECT_EQ(panel->GetInput()->GetObjectCount(), 1);
}

// The contact panel asks the main window's contact list through the owner, with the window as the
// watcher; the list's answers come back to the panel through the window, until the window goes.
TEST_F(WebChatWindowTest, TheContactPanelsContactListRequestsGoThroughTheOwnerAndTheAnswersComeBack) {
  CZTWebContactPanel* contact = m_window->GetContactPanel();
  ASSERT_NE(contact, nullptr);
  m_window->Show(true, false);
  auto* watcher = static_cast<CZTUserListUIDateChange*>(m_window);
  // The visitor's contact record names a mobile and no company.
  m_window->OnCompanyResult(true,
                            {WStrToBase64(L"王先生"), WStrToBase64(L"13800000000"), L"", L"", L"", L"", L""}, nullptr);
  ASSERT_EQ(contact->GetFields().mobile, L"13800000000");

  CZTGroup company;
  company.customCompanyId = L"C9";
  company.groupId = L"501";
  company.groupName = L"星河科技";
  auto* person = new ZTCustomerInfo;  // the group's
  person->crmContactId = L"77";
  person->contactName = L"王先生";
  person->phone = L"13800000000";
  company.customers.push_back(person);
  // Kind 1: the contact of the visitor's mobile gives its CRM id, and, with no company bound
  // yet, the record's key; the panel then asks for the company of that key.
  m_window->OnCompanyFound(&company, 1);
  EXPECT_EQ(contact->GetFields().crmContactId, L"77");
  EXPECT_EQ(contact->GetFields().crmKey, L"C9");
  ASSERT_EQ(m_owner.queries, std::vector<std::wstring>{L"C9,|1|2"});
  ASSERT_EQ(m_owner.watchers, std::vector<CZTUserListUIDateChange*>{watcher});
  // Kind 2, the answer: the company of the key is bound.
  m_window->OnCompanyFound(&company, 2);
  EXPECT_EQ(contact->GetFields().companyId, L"501");
  ASSERT_FALSE(m_owner.bound.empty());
  EXPECT_EQ(m_owner.bound.back(), L"visitor42->501");

  // A changed CRM contact is told to the list; the contact id it saved comes back.
  m_window->NotifyContactChange(L"C9", L"77", L"王先生", L"13800000000");
  EXPECT_EQ(m_owner.changes, std::vector<std::wstring>{L"C9|77|王先生|13800000000"});
  m_window->OnContactSaved(L"88");
  EXPECT_EQ(contact->GetFields().crmContactId, L"88");

  // The window that goes is no watcher any more.
  m_window->Close(1);
  ASSERT_TRUE(Pump([this] { return m_owner.finals > 0; }));
  m_window = nullptr;
  ASSERT_FALSE(m_owner.removed.empty());
  EXPECT_EQ(m_owner.removed.front(), watcher);
}

// The parts of a transfer's names and addresses.
TEST(WebChatNamesTest, KeyNamesAddressesAndVisitorNames) {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDayOfWeek = 2;
  t.wDay = 5;
  t.wHour = 9;
  t.wMinute = 7;
  t.wSecond = 8;
  t.wMilliseconds = 45;
  EXPECT_EQ(CZTSupportChatWithWebDlg::MakeKeyName(L"77", t, 0x1A2B, L"a.b.txt"), L"77_202432597845_1A2B.txt");
  EXPECT_EQ(CZTSupportChatWithWebDlg::MakeKeyName(L"77", t, 0x1A2B, L"README"), L"77_202432597845_1A2B");

  std::wstring bucket, endpoint, key;
  ASSERT_TRUE(CZTSupportChatWithWebDlg::SplitObjectUrl(L"https://tolvane.oss.example.com/tolvane/acme/x/y.png",
                                                        bucket, endpoint, key));
  EXPECT_EQ(bucket, L"tolvane");
  EXPECT_EQ(endpoint, L"oss.example.com/");
  EXPECT_EQ(key, L"tolvane/acme/x/y.png");
  for (const wchar_t* bad : {L"no-scheme.example/x", L"https://nodot/x", L"https://b.host-without-slash"}) {
    EXPECT_FALSE(CZTSupportChatWithWebDlg::SplitObjectUrl(bad, bucket, endpoint, key)) << WideToUtf8(bad);
  }

  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"photo.jpg", L"photo.jpg"}, {L"C:\\x\\photo.jpg", L"photo.jpg"}, {L"..", L""},
      {L"a..b", L""},               {L"a:b", L""},                       {L"name. ", L"name"}};
  for (const auto& [given, safe] : names) {
    EXPECT_EQ(CZTSupportChatWithWebDlg::SafeFileName(given), safe) << WideToUtf8(given);
  }
}

TEST(WebChatSenderTest, TheNoticeIsPercentEncodedFromItsUtf8Bytes) {
  ZTWebChatSendItem item{L"访客 1", L"name", L"__Close_By_Support__"};
  EXPECT_EQ(CZTWebChatSender::MakeSendUrl(L"chat.example", item, L"agent7", L"acme", L"123"),
            L"http://chat.example/api/send.php?uid2=%E8%AE%BF%E5%AE%A2+1&text=%5F%5FClose%5FBy%5FSupport%5F%5F"
            L"&uid=agent7&aid=acme&rand=123");
}

}  // namespace
