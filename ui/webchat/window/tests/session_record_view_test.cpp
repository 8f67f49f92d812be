// The session page's chat-record viewer as the program's factory makes it for the visitor session
// list: placed hidden in "hor_record", shown with the stored lines of the visitor chosen in the
// list of earlier sessions (only that visitor's, only this agent's), paged by its own buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/window/CZTWebChatWindows.h"

namespace {

using dui_testing::PageElement;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

constexpr double kDec27 = 46383.0;  // 2026-12-27 00:00 as a date value

// The parts of the main window's session page that the list works on.
class SessionPage : public CZTWindowImplBase {
 public:
  SessionPage(CZTChatRecord* store, CZTClient* agent) : CZTWindowImplBase(true), m_store(store), m_agent(agent) {}
  ~SessionPage() override { delete list; }
  CZTChatListUI* list = nullptr;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"SessionPageTest"; }
  DuiLib::CDuiString GetSkinFile() override {
    return L"<Window size=\"700,600\"><VerticalLayout>"
           L"<List name=\"chat_cur_list\" height=\"60\"/><List name=\"chat_old_list\" height=\"90\"/>"
           L"<List name=\"_message_list\" height=\"30\"/><HorizontalLayout name=\"hor_record\"/>"
           L"</VerticalLayout></Window>";
  }
  void OnInitWindow() override {
    list = new CZTChatListUI(m_hWnd, &m_PaintManager, m_store, m_agent, nullptr, nullptr);
    list->Init();
  }
  void OnNotify(DuiLib::TNotifyUI& msg) override {
    if (list) list->Notify(msg);
  }

 private:
  CZTChatRecord* m_store;
  CZTClient* m_agent;
};

class SessionRecordViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::WaitFor([] {
      std::error_code ec;
      std::filesystem::remove_all(AppFile(""), ec);
      return !ec;
    }, std::chrono::seconds(10)));
    std::filesystem::create_directories(AppFile("skin"));
    std::filesystem::create_directories(AppFile("log"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    SetModuleFolderForTest(L"C:\\app\\");
    CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
    DuiLib::CResourceStore::Instance().Reset();
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
    UiDriver::RecordShellCalls(&m_shell);
    std::wstring error;
    ASSERT_TRUE(m_store.Open(error)) << WideToUtf8(error);
    m_agent.login_name = L"agent7";
    m_agent.m_rights.ask = true;
    SetWebChatWindowFactory(&m_factory);
  }
  void TearDown() override {
    if (m_page && IsWindow(m_page->GetHWND())) DestroyWindow(m_page->GetHWND());
    UiDriver::Pump();
    SetWebChatWindowFactory(nullptr);
    UiDriver::RecordShellCalls(nullptr);
    SetModuleFolderForTest(L"");
  }

  void Add(const std::wstring& visitor, int type, double time, const std::wstring& text,
           const std::wstring& own = L"agent7") {
    ASSERT_TRUE(m_store.AddRecord(own, visitor, type, time, text, L"", {}, visitor + L" 的昵称", L""));
  }

  UiWindow Open() {
    m_page = new SessionPage(&m_store, &m_agent);
    m_page->CreateWithStyle(nullptr, L"sessions");
    ShowWindow(m_page->GetHWND(), SW_SHOW);
    UiDriver::Pump();
    return UiWindow(m_page->GetHWND());
  }

  static DuiLib::CListUI* ListOf(UiWindow& ui, const wchar_t* name) {
    return ui.Control(name).as<DuiLib::CListUI>(L"List");
  }
  static int Lines(UiWindow& ui) {
    const std::vector<PageElement> page = ui.Control(L"webbrowser").PageElements();
    return static_cast<int>(std::count_if(page.begin(), page.end(), [](const PageElement& e) {
      return e.tag == L"td" && e.Attribute(L"id") == L"tn";
    }));
  }

  std::vector<win32::testshell::ShellCall> m_shell;
  CZTChatRecord m_store;
  CZTClient m_agent;
  CZTWebChatWindows m_factory;
  SessionPage* m_page = nullptr;
};

TEST_F(SessionRecordViewTest, TheChosenEarlierVisitorsLinesShowInTheHiddenViewerAndPageThere) {
  ASSERT_TRUE(m_store.Begin());
  for (int i = 0; i < 35; ++i) Add(L"u2_alice", 1 + i % 2, kDec27 + i / 86400.0, L"alice line " + std::to_wstring(i));
  Add(L"u3_wxbob", 2, kDec27 + 1, L"bob says <b>hi</b>");
  Add(L"u2_alice", 2, kDec27 + 2, L"another agent's line", L"agent9");
  ASSERT_TRUE(m_store.Commit());

  UiWindow ui = Open();
  // Made, placed in its host and hidden; the earlier visitors are listed newest first.
  DuiLib::CControlUI* host = ui.Control(L"hor_record").get();
  ASSERT_NE(host, nullptr);
  auto* hostBox = static_cast<DuiLib::CContainerUI*>(host->GetInterface(L"Container"));
  ASSERT_EQ(hostBox->GetCount(), 1);
  auto* viewer = dynamic_cast<CZTSessionRecordUI*>(hostBox->GetItemAt(0));
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->IsShown());
  DuiLib::CListUI* old = ListOf(ui, L"chat_old_list");
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->GetCount(), 2);

  // Choosing alice (the second row) shows her last page: 35 lines of this agent, 2 pages.
  old->SelectItem(1, false, true);
  UiDriver::Pump();
  EXPECT_TRUE(viewer->IsShown());
  EXPECT_EQ(viewer->GetRecordCount(), 35);
  EXPECT_EQ(viewer->GetPageCount(), 2);
  EXPECT_EQ(Lines(ui), 5);
  std::wstring page = ui.Control(L"webbrowser").PageSource();
  EXPECT_NE(page.find(L"alice&nbsp;line&nbsp;34<"), std::wstring::npos);
  EXPECT_EQ(page.find(L"another"), std::wstring::npos);
  // Its own page buttons reach it through the list's notifications.
  ASSERT_TRUE(ui.Control(L"btn_firstpage").Click());
  EXPECT_EQ(viewer->GetCurrentPage(), 0);
  EXPECT_EQ(Lines(ui), 30);

  // Choosing bob: his one line, his markup as text.
  old->SelectItem(0, false, true);
  UiDriver::Pump();
  EXPECT_EQ(viewer->GetRecordCount(), 1);
  page = ui.Control(L"webbrowser").PageSource();
  EXPECT_NE(page.find(L"&lt;b&gt;hi"), std::wstring::npos);
  EXPECT_EQ(page.find(L"alice"), std::wstring::npos);
}

// Without the web-chat right the list makes no viewer at all.
TEST_F(SessionRecordViewTest, NoViewerWithoutTheWebChatRight) {
  m_agent.m_rights.ask = false;
  UiWindow ui = Open();
  auto* hostBox = static_cast<DuiLib::CContainerUI*>(ui.Control(L"hor_record").get()->GetInterface(L"Container"));
  EXPECT_EQ(hostBox->GetCount(), 0);
  EXPECT_EQ(m_factory.NewRecordView(nullptr, m_page->GetHWND(), nullptr), nullptr);
}

}  // namespace
