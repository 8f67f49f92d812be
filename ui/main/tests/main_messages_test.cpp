// The main window's messages and timers: payloads freed whatever becomes of them, pointers from
// other processes refused, idle detection, the notices schedule and the connect time-out.
#include <json/json.h>

#include <chrono>

#include "foundation/CZTExternalConfig.h"
#include "foundation/encoding_helpers.h"
#include "foundation/time_helpers.h"
#include "im/CZTIMMessage.h"
#include "platform/win32/standin/window_census.h"
#include "ui/main/tests/main_fixture.h"
#include "webapi/ZTWebCallbackBase.h"

namespace main_test {
namespace {

using namespace std::chrono_literals;

struct Counts {
  int ran = 0;
  int deleted = 0;
};

class CountingTask : public ZTWebCallbackBase {
 public:
  explicit CountingTask(Counts& counts) : m_counts(counts) {}
  ~CountingTask() override { ++m_counts.deleted; }
  void Invoke() override {
    ++m_counts.ran;
    delete this;
  }
  void OnResult(int, const std::string&, intptr_t) override {}

 private:
  Counts& m_counts;
};

TEST_F(MainWindowTest, MessagePayloadsAreFreedWhetherUsedOrNot) {
  UiWindow ui = Open();
  m_window->SetVisible(false);
  HWND window = m_window->Handle();
  auto* order = new Json::Value(Json::objectValue);
  (*order)["custServeId"] = "77";
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kOrderMessage, reinterpret_cast<WPARAM>(order), 0));
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kLocationMessage, reinterpret_cast<WPARAM>(new Json::Value("x")), 0));
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kAgentStateMessage,
                           reinterpret_cast<WPARAM>(new std::wstring(L"f00000001:3")), 0));
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kAgentStateMessage,
                           reinterpret_cast<WPARAM>(new std::wstring(L"no colon here")), 0));
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kImNotifyMessage, 0,
                           reinterpret_cast<LPARAM>(new gloox::CZTIMMessage(1))));
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kImNotifyMessage, 0, 0));  // a null record is ignored
  UiDriver::Pump();
  EXPECT_TRUE(ui.Visible());  // an order message brings the window up
  EXPECT_NE(Log().find(L"agent state message without one ':' ignored: no colon here"), std::wstring::npos);

  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kCrmFailedMessage, 0,
                           reinterpret_cast<LPARAM>(new std::wstring(L"CRM账号或密码错误"))));
  UiDriver::Pump();
  UiWindow failed = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed.Dump().find(L"CRM账号或密码错误"), std::wstring::npos);
  failed.Close();
  ASSERT_TRUE(PostMessageW(window, CZTMainDlg::kCrmSucceededMessage, 0, 0));
  UiDriver::Pump();
  UiWindow succeeded = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(succeeded);
  EXPECT_NE(succeeded.Dump().find(L"CRM信息验证成功"), std::wstring::npos);
  // What the ASan build's leak check sees at the end tells whether every payload went.
}

TEST_F(MainWindowTest, PostedTasksRunOnTheWindowsThreadAndAreFreedWhenTheWindowGoes) {
  Counts counts;
  Open();
  m_owner.onFinal = nullptr;  // the window object outlives its window here
  m_window->PostTask(new CountingTask(counts));
  EXPECT_EQ(counts.ran, 0);  // not before the window's thread takes it
  UiDriver::Pump();
  EXPECT_EQ(counts.ran, 1);
  EXPECT_EQ(counts.deleted, 1);

  // Still queued when the window closes: freed, not run on a window that is going.
  m_window->PostTask(new CountingTask(counts));
  m_window->CloseWindow(true);
  HWND window = m_window->Handle();
  ASSERT_NE(window, nullptr);
  DestroyWindow(window);  // gone before its queue is read
  EXPECT_EQ(counts.ran, 1);
  EXPECT_EQ(counts.deleted, 2);
  UiDriver::Pump();
  // Posted after the window is gone: freed at once.
  m_window->PostTask(new CountingTask(counts));
  EXPECT_EQ(counts.ran, 1);
  EXPECT_EQ(counts.deleted, 3);
}

TEST_F(MainWindowTest, IdleAgentBecomesAwayOnceAndInputBringsHimBack) {
  WriteConfig("[Main]\nIdleTime=5\n");
  // Without the IM link an agent with the ask right shows offline to web visitors.
  m_self->m_rights.ask = false;
  UiWindow ui = Open();
  m_window->OnOnlineStateChanged(1);  // the idle check runs every 3 s from here
  UiDriver::Advance(2000);
  UiDriver::Deliver(ui.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));  // the agent's last touch
  UiDriver::Advance(298000);  // the check at 300 s: 298 s without input
  EXPECT_FALSE(m_window->IsAway());
  UiDriver::Advance(3000);  // the check at 303 s: 301 s without input
  EXPECT_TRUE(m_window->IsAway());
  EXPECT_EQ(m_self->m_onlineState, 3);
  UiDriver::Advance(60000);
  EXPECT_EQ(Occurrences(Log(), L"SetTime=300000,IdleTime="), 1u);

  UiDriver::Deliver(ui.hwnd(), WM_KEYDOWN, 'A', 0);
  UiDriver::Advance(3000);
  EXPECT_FALSE(m_window->IsAway());
  EXPECT_EQ(m_self->m_onlineState, 0);
  ConfirmLastState();
  EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_idle.png");

  // A state the agent chose himself stays.
  m_self->m_onlineState = 11;
  UiDriver::Advance(400000);
  EXPECT_EQ(m_self->m_onlineState, 11);
  EXPECT_FALSE(m_window->IsAway());
  EXPECT_EQ(Occurrences(Log(), L"SetTime=300000,IdleTime="), 1u);
}

TEST_F(MainWindowTest, IdleTimeSettingBoundsTheLimit) {
  struct Case {
    const char* setting;
    bool started;
    DWORD awayAfterMs;
  };
  const Case cases[] = {{"", true, 300000}, {"IdleTime=0\n", false, 0}, {"IdleTime=90\n", true, 3600000},
                        {"IdleTime=-2\n", true, 3600000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    WriteConfig(std::string("[Main]\n") + c.setting);
    UiWindow ui = Open();
    m_window->OnOnlineStateChanged(1);
    UiDriver::Deliver(ui.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    if (!c.started) {
      UiDriver::Advance(7200000);
      EXPECT_FALSE(m_window->IsAway());
    } else {
      UiDriver::Advance(c.awayAfterMs - 3000);
      EXPECT_FALSE(m_window->IsAway());
      UiDriver::Advance(6000);
      EXPECT_TRUE(m_window->IsAway());
    }
    if (std::string(c.setting).empty()) {
      EXPECT_EQ(CZTConfigIni().GetInt(L"Main", L"IdleTime", -1), 5);  // the default is written
    }
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
    m_self->m_onlineState = 0;
  }
}

TEST_F(MainWindowTest, NoticesAreAskedForOnceADayAfterARandomDelayInTheMorning) {
  struct Case {
    SYSTEMTIME now;
    const char* stored;  // [Notice] notice_date
    bool delayed;
    bool atOnce;
  };
  const Case cases[] = {
      {LocalTime(9, 0), "", true, false},                 // first start ever, in the morning
      {LocalTime(10, 0), "2026-12-26", false, true},      // a new day, from 10:00 on
      {LocalTime(7, 59), "2026-12-26", false, true},      // a new day, before 08:00
      {LocalTime(9, 30), "2026-12-27", false, false},     // today's came already
      {LocalTime(8, 0), "", false, true},                 // 08:00:00 itself is not after 08:00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now.wHour << ":" << c.now.wMinute << " stored " << c.stored);
    m_web.specs.clear();
    SetClock(c.now);
    WriteConfig(std::string("[Notice]\nnotice_date=") + c.stored + "\n");
    Open();
    EXPECT_EQ(m_web.Count("GetSupportNotice.php"), c.atOnce ? 1u : 0u);
    const int delay = CZTConfigIni().GetInt(L"Notice", L"rand_min", 0);
    if (c.delayed) {
      ASSERT_GE(delay, 1);
      ASSERT_LE(delay, 120);
      // The drawn value times 60 is the period in milliseconds.
      UiDriver::Advance(static_cast<DWORD>(delay) * 60 - 1);
      EXPECT_EQ(m_web.Count("GetSupportNotice.php"), 0u);
      UiDriver::Advance(1);
      EXPECT_EQ(m_web.Count("GetSupportNotice.php"), 1u);
      UiDriver::Advance(7200000);  // once
      EXPECT_EQ(m_web.Count("GetSupportNotice.php"), 1u);
    } else {
      EXPECT_EQ(delay, 0);
      UiDriver::Advance(7200000);
      EXPECT_EQ(m_web.Count("GetSupportNotice.php"), c.atOnce ? 1u : 0u);
    }
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
}

TEST_F(MainWindowTest, NoticeDelayIsTheCLibrarysFirstDrawOfTheSeed) {
  // state * 214013 + 2531011, bits 16 to 30, modulo 120, plus 1.
  EXPECT_EQ(CZTMainDlg::NoticeDelayMinutes(0), 39);   // 2531011 >> 16 = 38
  EXPECT_EQ(CZTMainDlg::NoticeDelayMinutes(1), 42);   // the first rand() after srand(1) is 41
  for (unsigned seed : {7u, 1766800000u, 0xFFFFFFFFu}) {
    const int delay = CZTMainDlg::NoticeDelayMinutes(seed);
    EXPECT_GE(delay, 1);
    EXPECT_LE(delay, 120);
  }
}

TEST_F(MainWindowTest, StoredNoticeIdsAndTheMenuRequest) {
  WriteConfig("[Notice]\nnotice_date=2026-12-27\ncount=3\nnotice_0=n17\nnotice_1=n18\n");
  Open();
  std::vector<std::wstring> ids;
  m_window->LoadStoredNotices(ids);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"n17", L"n18", L""}));  // a missing id reads empty
  EXPECT_TRUE(CZTMainDlg::ContainsNotice(ids, L"n18"));
  EXPECT_FALSE(CZTMainDlg::ContainsNotice(ids, L"n19"));
  EXPECT_FALSE(m_window->NoticesRequested());
  m_window->RequestNotices();
  EXPECT_TRUE(m_window->NoticesRequested());
  EXPECT_EQ(m_web.Count("GetSupportNotice.php"), 1u);
  EXPECT_NE(Log().find(L"menu: begin get notice"), std::wstring::npos);
}

// The notices of a reply: each shows once unless it repeats or the agent asked from the menu; the
// ids of the latest reply are kept by position, and a malformed line is skipped.
TEST_F(MainWindowTest, NoticesOfAReplyShowOnceUnlessTheyRepeatOrWereAskedFor) {
  auto line = [](const std::wstring& id, const std::wstring& title, const std::wstring& repeat) {
    std::wstring text;
    for (const std::wstring& part : {id, title, std::wstring(L"the text"), std::wstring(L"2026-12-27 09:00"),
                                     std::wstring(L""), repeat}) {
      text += (text.empty() ? L"" : L":") + WStrToBase64(part);
    }
    return text;
  };
  auto shown = [] {
    int count = 0;
    for (const auto& window : win32::census::LiveWindows()) count += window.className == L"CZTNotifyWindow";
    return count;
  };
  WriteConfig("[Notice]\nnotice_date=2026-12-20\ncount=2\nnotice_0=n1\nnotice_1=n2\n");
  Open();
  const int before = shown();
  const ZTWebResult reply =
      Reply(true, {line(L"n1", L"seen", L"0"), L"not:a:notice", line(L"n3", L"new", L"0"), line(L"n2", L"again", L"1")});
  m_window->OnGetSupportNotice(reply);
  UiDriver::Pump();
  EXPECT_EQ(shown() - before, 2) << "the new one and the repeating one";
  UiWindow newest = UiDriver::FindWindow(L"CZTNotifyWindow");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest.Control(L"btn_title").Text(), L"again");
  EXPECT_EQ(newest.Control(L"text_content").RawText(), L"the text\r2026-12-27 09:00");  // the rich edit keeps CR for LF
  CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Notice", L"notice_date"), GetNowText(true).substr(0, 10));
  EXPECT_EQ(ini.GetInt(L"Notice", L"count", 0), 4);
  EXPECT_EQ(ini.GetString(L"Notice", L"notice_0"), L"n1");
  EXPECT_EQ(ini.GetString(L"Notice", L"notice_2"), L"n3");
  EXPECT_EQ(ini.GetString(L"Notice", L"notice_3"), L"n2");
  // Asked for from the menu: every notice shows, once more.
  m_window->RequestNotices();
  m_window->OnGetSupportNotice(reply);
  UiDriver::Pump();
  EXPECT_EQ(shown() - before, 5);
  EXPECT_FALSE(m_window->NoticesRequested());
  // One empty line is no reply: nothing is written.
  ini.WriteInt(L"Notice", L"count", 9);
  m_window->OnGetSupportNotice(Reply(true, {L""}));
  EXPECT_EQ(ini.GetInt(L"Notice", L"count", 0), 9);
}

// Call-centre and ticket notices by IM: each shows and stays pending until the agent views it;
// malformed content is logged and shows nothing; a visitor chat without a client kind is logged.
TEST_F(MainWindowTest, IMCallAndTicketNoticesShowAndStayPendingUntilViewed) {
  Open();
  auto record = [](const char* type, const char* content) {
    gloox::CZTIMChatMessage message(1);
    message.SetSender("kf_visitor");
    message.customType = type;
    message.customContent = content;
    message.customContentW = Utf8ToWide(content);
    return message;
  };
  auto shown = [] { return UiDriver::FindWindow(L"CZTNotifyWindow"); };
  m_window->OnIMNotifyMessage(record("call", R"({"from":"13800000000","username":"Ann"})"));
  UiWindow callNotice = shown();
  ASSERT_TRUE(callNotice);
  EXPECT_EQ(callNotice.Control(L"btn_title").Text(), L"呼叫中心提醒");
  EXPECT_EQ(callNotice.Control(L"text_content").RawText(), L"用户名:Ann; 电话:13800000000");
  m_window->OnIMNotifyMessage(record("ticket", R"({"id":"T-7","title":"printer"})"));
  EXPECT_EQ(shown().Control(L"btn_title").Text(), L"工单提醒");
  EXPECT_EQ(shown().Control(L"text_content").RawText(), L"printer");
  m_window->OnIMNotifyMessage(record("call", R"({"from":"13800000000","username":"Ann"})"));
  EXPECT_EQ(m_window->PendingIMNoticeCount(), 3u) << "two calls from one number are two notices";

  const HWND newest = shown().hwnd();
  for (const char* bad : {R"({"from":"1"})", "not json", R"(["from","username"])"}) {
    m_window->OnIMNotifyMessage(record("call", bad));
    EXPECT_NE(Log().find(L"IM Notify Message format error:" + Utf8ToWide(bad)), std::wstring::npos) << bad;
  }
  EXPECT_EQ(m_window->PendingIMNoticeCount(), 3u);
  EXPECT_EQ(shown().hwnd(), newest) << "no window for a malformed notice";

  m_window->OnNotifyView(L"13800000000", 0);
  EXPECT_EQ(m_window->PendingIMNoticeCount(), 2u) << "one view takes one notice";
  m_window->OnNotifyView(L"13800000000", 0);
  m_window->OnNotifyView(L"T-7", 0);
  EXPECT_EQ(m_window->PendingIMNoticeCount(), 0u);

  gloox::CZTIMChatMessage visitor = record("", "");
  visitor.userName = "web1";
  visitor.bodyW = L"hello";
  m_window->OnIMNotifyMessage(visitor);
  EXPECT_NE(Log().find(L"IM Chat Message: From=visitor, web1; msg=hello; CustomType=; Custom="), std::wstring::npos);
}

// A question notice (message 2042): its link is kept for the question tip, and a new question is
// remembered in the settings; a text of another shape is dropped.
TEST_F(MainWindowTest, AQuestionNoticeKeepsItsLinkAndRemembersANewQuestion) {
  Open();
  auto send = [&](const std::wstring& text) {
    const std::string ansi = WideToAnsi(text);
    SendMessageW(m_window->GetHWND(), CZTMainDlg::kQuestionMessage, reinterpret_cast<WPARAM>(ansi.c_str()), 0);
  };
  send(WStrToBase64(L"q1") + L":" + WStrToBase64(L"only two"));
  EXPECT_TRUE(m_window->GetQuestionLink().id.empty());
  send(WStrToBase64(L"q7") + L":" + WStrToBase64(L"How to print?") + L":" + WStrToBase64(L"http://help.test/q7"));
  EXPECT_EQ(m_window->GetQuestionLink().id, L"q7");
  EXPECT_EQ(m_window->GetQuestionLink().text, L"How to print?");
  EXPECT_EQ(m_window->GetQuestionLink().address, L"http://help.test/q7");
  EXPECT_EQ(CZTConfigIni().GetString(L"Main", L"question_id"), L"q7");
  EXPECT_EQ(m_owner.messageIcons, 1);
  send(WStrToBase64(L"q7") + L":" + WStrToBase64(L"How to print?") + L":" + WStrToBase64(L"http://help.test/q7"));
  EXPECT_EQ(m_owner.messageIcons, 1) << "the same question starts the icon once";
  ASSERT_TRUE(m_window->ShowQATip());
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));
}

TEST_F(MainWindowTest, ConnectByEnterTimesOutWhenTheCustomerNeverAnswers) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"opt_remote").Click());
  ASSERT_TRUE(ui.Control(L"edit_id").Click());
  ASSERT_TRUE(ui.Control(L"edit_id").Type(L"123456789"));
  ASSERT_TRUE(ui.Key(VK_RETURN));  // offline: nothing
  EXPECT_TRUE(m_owner.calls.empty());
  m_window->OnOnlineStateChanged(1);
  EXPECT_TRUE(ui.Control(L"btn_connect").Enabled());
  ASSERT_TRUE(ui.Key(VK_RETURN));
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"connect 123456789"});
  EXPECT_FALSE(ui.Control(L"btn_connect").Enabled());
  UiDriver::Advance(10000);
  EXPECT_TRUE(ui.Control(L"btn_cancel").Enabled());
  UiDriver::Advance(35000);
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"connect 123456789", L"cancel 123456789 7",
                                                       L"failed 123456789 7"}));
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，对方不在线！");
  EXPECT_NE(CZTConfig::GetInstance().GetExternalConfig().GetValue("ConnectionStatus").find("\"123456789\":\"2\""),
            std::string::npos);
  UiDriver::Advance(3000);
  EXPECT_FALSE(ui.Control(L"text_notify").Visible());
  EXPECT_TRUE(ui.Control(L"btn_connect").Enabled());

  // A customer who was reached and is being asked does not time out; the bar stops at each step.
  m_owner.calls.clear();
  ASSERT_TRUE(ui.Key(VK_RETURN));
  UiDriver::Advance(30000);
  EXPECT_EQ(ui.Control(L"progress_connect").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 33);
  m_window->ShowCreatingSession();
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"正在建立会话");
  EXPECT_EQ(ui.Control(L"control_lock1").Image(), L"lock_enable.png");
  UiDriver::Advance(12000);
  EXPECT_EQ(ui.Control(L"progress_connect").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 73);
  m_window->ShowWaitConnect(L"");
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"正在等待对方接受连接");
  EXPECT_EQ(ui.Control(L"control_lock2").Image(), L"lock_enable.png");
  UiDriver::Advance(1000);
  EXPECT_EQ(ui.Control(L"progress_connect").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 93);
  UiDriver::Advance(20000);  // past the 45 s
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"connect 123456789"});
  m_window->OnConnectFailed();
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，对方拒绝连接!");
  UiDriver::Advance(3000);
  EXPECT_EQ(ui.Control(L"control_lock1").Image(), L"lock_disable.png");
  EXPECT_EQ(ui.Control(L"control_lock2").Image(), L"lock_disable.png");
}

// ---- another process ----

// Posts every pointer-carrying message to the newest main window with numbers that are no
// pointers of the receiver.
TEST_CHILD_MODE(post_pointers_to_main_window) {
  HWND target = nullptr;
  testing_support::WaitFor([&] { return (target = FindWindowW(L"CZTMainDlg", nullptr)) != nullptr; }, 20s);
  if (!target) return 3;
  const UINT messages[] = {CZTMainDlg::kQuestionMessage, CZTMainDlg::kOrderMessage, CZTMainDlg::kLocationMessage,
                           CZTMainDlg::kAgentStateMessage, CZTMainDlg::kCrmFailedMessage, CZTMainDlg::kTaskMessage,
                           CZTMainDlg::kImNotifyMessage};
  for (UINT message : messages) {
    if (!PostMessageW(target, message, 0xDEAD0000, 0xBEEF0000)) return 4;
  }
  return 0;
}

TEST_F(MainWindowTest, MainWindowProcessesPointersFromAnotherProcessAreDropped) {
  UiWindow ui = Open();
  testing_support::ChildProcess child;
  ASSERT_TRUE(child.startChild("post_pointers_to_main_window"));
  const std::wstring dropped = L"from another process dropped";
  EXPECT_TRUE(testing_support::WaitFor(
      [&] {
        UiDriver::Pump();
        return Occurrences(Log(), dropped) >= 7;
      },
      20s));
  EXPECT_EQ(child.wait(20s), 0);
  for (UINT message : {2042u, 2046u, 2047u, 7025u, 8425u, 2049u, 2040u}) {
    EXPECT_NE(Log().find(L"main window message " + std::to_wstring(message) + L" from another process dropped"),
              std::wstring::npos)
        << message;
  }
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));  // 8425's "text" was never read
  EXPECT_TRUE(ui.Exists());
}

}  // namespace
}  // namespace main_test
