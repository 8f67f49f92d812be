// Windows built from layouts: geometry and hit tests, notifications, keys, timers on the
// virtual clock, closing and self-deletion, and bad layouts.
#include <gtest/gtest.h>

#include <shellapi.h>

#include <thread>

#include "dui_fixture.h"

namespace dui_test {
namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;

// The bare Control in the top row takes the spare width and so pushes closebtn to the right edge.
// The list is the one child of root in the flow without a height, so it absorbs what is left over.
// Many numbers in the tests below follow from these sizes, so a change here moves them.
const char* kDialog = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" mininfo="200,100" caption="0,0,0,30" sizebox="4,4,4,4" roundcorner="4,4">
  <Font id="0" name="Sans" size="12" default="true"/>
  <VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
    <HorizontalLayout height="30">
      <Label name="title" text="Title" width="100"/>
      <Control/>
      <Button name="closebtn" width="20" height="20" padding="0,5,0,5"/>
    </HorizontalLayout>
    <Edit name="edit" height="24" maxchar="5"/>
    <Option name="opt_a" group="g" height="20" selected="true"/>
    <Option name="opt_b" group="g" height="20"/>
    <List name="list" header="hidden">
      <ListLabelElement name="row0" text="zero" height="20"/>
      <ListLabelElement name="row1" text="one" height="20"/>
    </List>
    <Button name="ok" text="OK" height="25"/>
    <Label name="badge" float="true" pos="250,2,270,22"/>
  </VerticalLayout>
</Window>)";

class WindowTest : public SkinTest {
 protected:
  // The skin file must exist before the window is created, since the layout is read from it then.
  // The window deletes itself, so the pointer given through out is valid only until the window
  // closes. Pumping here lets messages queued by the creation arrive before the test begins.
  UiWindow Open(const std::string& layout, TestWindow** out = nullptr) {
    WriteSkinFile("dialog.xml", layout);
    auto* window = new TestWindow(L"dialog.xml", true);
    window->CreateShown();
    UiDriver::Pump();
    if (out) *out = window;
    return UiWindow(window->GetHWND());
  }
};

TEST_F(WindowTest, SizeAndGeometryComeFromTheSkin) {
  UiWindow window = Open(kDialog);
  RECT rc = window.Rect();
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 200);
  auto pos = [&](const wchar_t* name) { return window.Control(name).Pos(); };
  // The inset of 10 starts the title at 10, and its width of 100 ends it at 110. The close button
  // ends at 300 - 10 = 290 and is 20 wide, hence 270; its top is 10 plus its own padding of 5. The
  // edit follows the 30 high row and a gap of 5: 10 + 30 + 5 = 45, and 45 + 24 = 69.
  EXPECT_EQ(pos(L"title").left, 10);
  EXPECT_EQ(pos(L"title").right, 110);
  EXPECT_EQ(pos(L"closebtn").left, 270);
  EXPECT_EQ(pos(L"closebtn").top, 15);
  EXPECT_EQ(pos(L"edit").top, 45);
  EXPECT_EQ(pos(L"edit").bottom, 69);
  // The list takes what the fixed children leave: 180 - 30 - 24 - 20 - 20 - 25 - 5 * 5 = 36.
  EXPECT_EQ(pos(L"list").bottom - pos(L"list").top, 36);
  EXPECT_EQ(pos(L"ok").bottom, 190);
  EXPECT_EQ(pos(L"badge").left, 250);  // float: relative to its parent's corner, not its inset
  // Hit tests find the topmost control at a point.
  EXPECT_EQ(window.ControlAt(POINT{255, 12}).Name(), L"badge");
  // The badge ends at x = 270, so this point is past it and inside the button, which spans 270 to
  // 290 and 15 to 35.
  EXPECT_EQ(window.ControlAt(POINT{280, 20}).Name(), L"closebtn");
  EXPECT_EQ(window.Manager()->GetCaptionRect().bottom, 30);
  EXPECT_EQ(window.Manager()->GetMinInfo().cx, 200);
  window.Close();
}

TEST_F(WindowTest, OptionClickComesBeforeItsStateFlips) {
  TestWindow* raw = nullptr;
  UiWindow window = Open(kDialog, &raw);
  // Starts as true so that the check below also fails if the click never reaches the hook.
  bool selectedAtClick = true;
  raw->onNotify = [&](DuiLib::TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender->GetName() == L"opt_b") {
      selectedAtClick = static_cast<DuiLib::COptionUI*>(msg.pSender)->IsSelected();
    }
  };
  // Drops what the opening of the window has recorded, so the comparison below covers the click
  // alone.
  raw->m_notes.clear();
  ASSERT_TRUE(window.Control(L"opt_b").Click());
  EXPECT_FALSE(selectedAtClick);
  EXPECT_TRUE(window.Control(L"opt_b").Selected());
  EXPECT_FALSE(window.Control(L"opt_a").Selected());
  // The option that loses the selection reports before the one that gains it.
  std::vector<std::wstring> expected = {L"click:opt_b", L"selectchanged:opt_a", L"selectchanged:opt_b"};
  EXPECT_EQ(raw->m_notes, expected);
  window.Close();
}

TEST_F(WindowTest, NotificationsOfListAndEditArriveInOrder) {
  TestWindow* raw = nullptr;
  UiWindow window = Open(kDialog, &raw);
  ASSERT_FALSE(raw->m_notes.empty());
  EXPECT_EQ(raw->m_notes.front(), L"windowinit:root");
  raw->m_notes.clear();
  ASSERT_TRUE(window.Control(L"list").Select(1));
  ASSERT_TRUE(window.Control(L"row1").DoubleClick());
  // Seven letters are typed but maxchar is 5, so five textchanged notes are expected and none for
  // f and g. The newline arrives as return and adds no text.
  ASSERT_TRUE(window.Control(L"edit").Type(L"abcdefg\n"));
  EXPECT_EQ(window.Control(L"edit").RawText(), L"abcde");  // maxchar
  // itemselect stands here once although row1 is also double-clicked: by then it is the selected
  // row already.
  std::vector<std::wstring> expected = {L"itemselect:list", L"itemclick:row1", L"itemclick:row1",
                                        L"itemactivate:row1", L"setfocus:edit", L"textchanged:edit",
                                        L"textchanged:edit", L"textchanged:edit", L"textchanged:edit",
                                        L"textchanged:edit", L"return:edit"};
  EXPECT_EQ(raw->m_notes, expected);
  EXPECT_EQ(window.Control(L"list").Rows(), (std::vector<std::wstring>{L"zero", L"one"}));
  window.Close();
}

// Builds the window without Open because it needs the deletion counter. After the key the object
// is gone, so the checks use just the handle and the counter, never the window pointer.
TEST_F(WindowTest, EscapeClosesAndDeleteSelfWindowIsFreedOnce) {
  int deletions = 0;
  WriteSkinFile("dialog.xml", kDialog);
  auto* window = new TestWindow(L"dialog.xml", true, &deletions);
  HWND hwnd = window->CreateShown();
  UiWindow(hwnd).Key(VK_ESCAPE);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(deletions, 1);
}

TEST_F(WindowTest, CloseButtonClosesAWindowTheOwnerDeletes) {
  int deletions = 0;
  WriteSkinFile("dialog.xml", kDialog);
  // The window lives on the stack, so its members can still be read after it has closed. The
  // counter is declared first and therefore outlives it: the destructor raises it at the end of
  // the scope, after the check for 0.
  TestWindow window(L"dialog.xml", false, &deletions);
  HWND hwnd = window.CreateShown();
  ASSERT_TRUE(UiWindow(hwnd).Control(L"closebtn").Click());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(window.m_finalSeen);
  EXPECT_EQ(deletions, 0);
}

TEST_F(WindowTest, ControlTimersRunOnTheVirtualClock) {
  // Comes before the window opens, so that the window's whole life runs on the virtual clock.
  UiDriver::UseVirtualClock();
  TestWindow* raw = nullptr;
  UiWindow window = Open(kDialog, &raw);
  UiDriver::Pump();
  DuiLib::CPaintManagerUI* manager = window.Manager();
  DuiLib::CControlUI* ok = window.Control(L"ok").get();
  DuiLib::CControlUI* edit = window.Control(L"edit").get();
  raw->m_notes.clear();
  // Checks the due time to the millisecond: nothing after 44999, the note after one more.
  manager->RestartTimer(ok, 7, 45000);
  UiDriver::Advance(44999);
  EXPECT_TRUE(raw->m_notes.empty());
  UiDriver::Advance(1);
  EXPECT_EQ(raw->m_notes, std::vector<std::wstring>{L"timer:ok"});
  // Timers repeat until killed, and this one would otherwise add notes to the steps below.
  manager->KillTimer(ok, 7);

  // Two ways of starting a running timer: a restart counts again, the other keeps its due time.
  raw->m_notes.clear();
  // Counted from here, both timers are due at 1000. At 600 the restart moves ok to 1600, while
  // edit stays at 1000. So the step to 1000 brings edit alone, and the step to 1600 brings ok.
  manager->RestartTimer(ok, 1, 1000);
  manager->StartTimerUnlessRunning(edit, 2, 1000);
  UiDriver::Advance(600);
  manager->RestartTimer(ok, 1, 1000);
  manager->StartTimerUnlessRunning(edit, 2, 1000);
  UiDriver::Advance(400);
  EXPECT_EQ(raw->m_notes, std::vector<std::wstring>{L"timer:edit"});
  UiDriver::Advance(600);
  EXPECT_EQ(raw->m_notes, (std::vector<std::wstring>{L"timer:edit", L"timer:ok"}));
  // A periodic timer fires once per period while time moves on.
  raw->m_notes.clear();
  // Without an id the call names just the control, and ok stays silent afterwards. The clock
  // stands at 1600 and goes to 4600, which takes in edit's periods at 2000, 3000 and 4000: three
  // notes.
  manager->KillTimer(ok);
  UiDriver::Advance(3000);
  EXPECT_EQ(raw->m_notes, (std::vector<std::wstring>{L"timer:edit", L"timer:edit", L"timer:edit"}));
  window.Close();
}

// A quit message waiting in the queue stops the pump before a due timer: the clock still moves
// on to where it was asked to, and the timer comes once the quit is taken.
TEST_F(WindowTest, AWaitingQuitDoesNotStopTheVirtualClock) {
  UiDriver::UseVirtualClock();
  TestWindow* raw = nullptr;
  UiWindow window = Open(kDialog, &raw);
  UiDriver::Pump();
  raw->m_notes.clear();
  window.Manager()->RestartTimer(window.Control(L"ok").get(), 7, 100);
  PostQuitMessage(3);
  // GetTickCount follows the virtual clock here. The unsigned difference stays right even if the
  // counter wraps.
  const DWORD before = GetTickCount();
  UiDriver::Advance(500);
  EXPECT_EQ(GetTickCount() - before, 500u);
  EXPECT_TRUE(raw->m_notes.empty());
  MSG msg;
  // The filter takes the quit message and nothing else, which leaves other messages queued. Its
  // wParam is the exit code given to PostQuitMessage.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // Moves no time, but pumps again, so the timer overdue since 100 is delivered. It comes once,
  // although several periods of 100 have gone by.
  UiDriver::Advance(0);
  EXPECT_EQ(raw->m_notes, std::vector<std::wstring>{L"timer:ok"});
  window.Manager()->KillTimer(window.Control(L"ok").get(), 7);
  window.Close();
}

TEST_F(WindowTest, ABrokenLayoutGivesAnEmptyWindowAndALogLine) {
  // The Button tag has no closing bracket and Window is not closed, so the XML is not well formed.
  // The window itself must still be created, just without controls.
  UiWindow window = Open("<Window size=\"100,100\"><VerticalLayout><Button name=\"b\"</VerticalLayout>");
  ASSERT_TRUE(window.Exists());
  EXPECT_FALSE(window.Control(L"b"));
  EXPECT_TRUE(LogHas(L"does not parse"));
  window.Close();
}

TEST_F(WindowTest, UnknownClassesAndMissingImagesAreLeftOutWithALogLine) {
  TestWindow* raw = nullptr;
  WriteSkinFile("dialog.xml",
                "<Window size=\"100,100\"><VerticalLayout><Gadget name=\"g\"><Button name=\"inner\"/></Gadget>"
                "<Mine name=\"mine\"/><Button name=\"b\" bkimage=\"missing.png\"/></VerticalLayout></Window>");
  raw = new TestWindow(L"dialog.xml", true);
  // The hook has to be in place before CreateShown, because controls are made while the window is
  // created. That is why this test does not use Open, which returns a finished window.
  raw->createControl = [](LPCTSTR name) -> DuiLib::CControlUI* {
    return std::wstring(name) == L"Mine" ? new DuiLib::CLabelUI : nullptr;
  };
  raw->CreateShown();
  UiWindow window(raw->GetHWND());
  EXPECT_FALSE(window.Control(L"g"));
  EXPECT_FALSE(window.Control(L"inner"));
  EXPECT_TRUE(window.Control(L"mine"));
  EXPECT_TRUE(window.Control(L"b"));
  EXPECT_TRUE(LogHas(L"no control of class \"Gadget\""));
  EXPECT_TRUE(LogHas(L"image not found: missing.png"));
  window.Close();
}

TEST_F(WindowTest, DroppedFilesReachTheWindow) {
  struct DropWindow : TestWindow {
    using TestWindow::TestWindow;
    std::vector<std::wstring> dropped;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
      // Messages other than the drop are left unhandled, so they keep their usual treatment.
      bHandled = FALSE;
      if (uMsg != WM_DROPFILES) return 0;
      auto drop = reinterpret_cast<HDROP>(wParam);
      // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
      UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        wchar_t name[MAX_PATH];
        DragQueryFileW(drop, i, name, MAX_PATH);
        dropped.push_back(name);
      }
      // Frees the memory behind the drop handle, so it has to follow the last name query.
      DragFinish(drop);
      bHandled = TRUE;
      return 0;
    }
  };
  WriteSkinFile("dialog.xml", kDialog);
  DropWindow window(L"dialog.xml", false);
  window.CreateShown();
  UiWindow ui(window.GetHWND());
  ASSERT_TRUE(ui.DropFiles({L"C:\\a.txt", L"C:\\b c.txt"}));
  EXPECT_EQ(window.dropped, (std::vector<std::wstring>{L"C:\\a.txt", L"C:\\b c.txt"}));
  ui.Close();
}

}  // namespace
}  // namespace dui_test

namespace dui_test {
namespace {

TEST_F(WindowTest, OtherThreadsPostAndTheWindowsThreadHandles) {
  struct Posted : TestWindow {
    using TestWindow::TestWindow;
    std::vector<std::pair<WPARAM, DWORD>> received;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
      // Handles one private message and notes the thread it runs on, which the test compares with
      // its own.
      bHandled = uMsg == WM_APP + 7;
      if (bHandled) received.emplace_back(wParam, GetCurrentThreadId());
      return 0;
    }
  };
  WriteSkinFile("dialog.xml", kDialog);
  Posted window(L"dialog.xml", false);
  window.CreateShown();
  HWND hwnd = window.GetHWND();
  std::thread worker([hwnd] {
    for (WPARAM i = 1; i <= 3; ++i) PostMessageW(hwnd, WM_APP + 7, i, 0);
  });
  // Joining first means all three messages are queued before the pump starts. Posted messages go
  // to the thread that created the window, so the handler runs here and not in the worker, and one
  // sender's messages keep their order: 1, 2, 3.
  worker.join();
  UiDriver::Pump();
  ASSERT_EQ(window.received.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(window.received[i].first, i + 1);
    EXPECT_EQ(window.received[i].second, GetCurrentThreadId());
  }
  UiWindow(hwnd).Close();
}

TEST_F(WindowTest, AModalLoopEndsWithItsWindowAndGivesTheCloseResult) {
  WriteSkinFile("dialog.xml", kDialog);
  TestWindow window(L"dialog.xml", false);
  window.CreateShown();
  // The close is asked for before the loop starts, since ShowModal holds this thread until the
  // window is gone and no later line could end it. The code given here is what ShowModal returns.
  window.Close(IDCANCEL);
  EXPECT_EQ(window.ShowModal(), static_cast<UINT>(IDCANCEL));
  EXPECT_FALSE(IsWindow(window.GetHWND()));
}

}  // namespace
}  // namespace dui_test
