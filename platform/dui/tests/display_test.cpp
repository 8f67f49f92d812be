// Windows on an X display (Xvfb, no window manager), with xdotool as the person: a skinned
// window is shown where it is placed and as its own picture, drawn again when a control changes,
// and clicked and typed into; a plain window gets the mouse, wheel, key, focus, size, minimise
// and close messages a desktop would send it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dui_draw/CairoRenderer.h"
#include "dui_fixture.h"
#include "platform/win32/standin/xdisplay.h"
#include "testing/xdisplay/x_display.h"
#include "testing/xdisplay/x_person.h"

namespace dui_test {
namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using dui_testing::UiWindow;

// What the display shows may differ from the picture by the odd anti-aliased pixel, no more.
constexpr double kScreenTolerance = 0.01;
constexpr int kChannelTolerance = 8;

const char* kForm = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="240,160">
  <Font id="0" name="Sans" size="14" default="true"/>
  <VerticalLayout bkcolor="#FFE8F0FF" inset="10,10,10,10" childpadding="8">
    <Label name="title" height="24" text="你好 display" textcolor="#FF202020"/>
    <Edit name="name" height="28" bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FF808080" textcolor="#FF000000"/>
    <Button name="ok" height="30" text="OK" bkcolor="#FF3070D0" textcolor="#FFFFFFFF"/>
  </VerticalLayout>
</Window>)";

// One display for the process, as a program has one: the first window opens it and keeps it.
// It ends with the process.
e2e::Xvfb& SharedXvfb() {
  static e2e::Xvfb xvfb;
  return xvfb;
}

class DisplayTest : public SkinTest {
 protected:
  static void SetUpTestSuite() {
    s_xvfb = &SharedXvfb();
    if (s_xvfb->display.empty()) {
      ASSERT_TRUE(s_xvfb->start()) << "Xvfb did not start";
    }
    setenv("DISPLAY", s_xvfb->display.c_str(), 1);
    setenv(win32::xdisplay::kEnableVariable, "1", 1);
    dui_draw::PaintWindowsOnDisplay();
  }
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(win32::xdisplay::Active());
    m_person = std::make_unique<e2e::XPerson>(s_xvfb->display);
  }

  // Pumps the thread's messages until cond holds.
  static bool PumpUntil(const std::function<bool()>& cond) {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return cond();
        },
        20s, 5ms);
  }
  // The part of the screen a window covers, as a picture.
  dui_draw::Picture Screen(HWND window) {
    e2e::XGeometry place;
    dui_draw::Picture picture;
    if (!m_person->geometry(win32::xdisplay::XWindowOf(window), &place)) return picture;
    picture.width = place.width;
    picture.height = place.height;
    if (!m_person->screenshot(place.x, place.y, place.width, place.height, &picture.pixels)) picture = {};
    return picture;
  }
  static dui_draw::Picture Own(HWND window) {
    dui_draw::Picture picture;
    dui_draw::RenderWindow(window, &picture, nullptr);
    return picture;
  }
  bool ScreenShowsItsPicture(HWND window) {
    return PumpUntil([&] { return dui_draw::DifferingShare(Screen(window), Own(window), kChannelTolerance) <= kScreenTolerance; });
  }
  UiWindow OpenForm() {
    WriteSkinFile("form.xml", kForm);
    auto* window = new TestWindow(L"form.xml", true);
    m_form = window;
    window->CreateShown();
    MoveWindow(window->GetHWND(), 100, 80, 240, 160, TRUE);
    UiDriver::Pump();
    return UiWindow(window->GetHWND());
  }
  unsigned long XOf(HWND window) {
    PumpUntil([&] { return win32::xdisplay::XWindowOf(window) != 0; });
    return win32::xdisplay::XWindowOf(window);
  }

  static inline e2e::Xvfb* s_xvfb = nullptr;
  std::unique_ptr<e2e::XPerson> m_person;
  TestWindow* m_form = nullptr;  // deletes itself with its window
};

TEST_F(DisplayTest, ASkinnedWindowShowsWhereItIsAsItsPictureAndAgainWhenAControlChanges) {
  UiWindow form = OpenForm();
  const unsigned long xid = XOf(form.hwnd());
  ASSERT_NE(xid, 0u);
  e2e::XGeometry place;
  ASSERT_TRUE(PumpUntil([&] { return m_person->geometry(xid, &place) && place.viewable; }));
  EXPECT_EQ(place.x, 100);
  EXPECT_EQ(place.y, 80);
  EXPECT_EQ(place.width, 240);
  EXPECT_EQ(place.height, 160);
  EXPECT_TRUE(ScreenShowsItsPicture(form.hwnd()));

  // A label's new text reaches the screen without anything but the control's own change.
  const dui_draw::Picture before = Own(form.hwnd());
  form.Control(L"title").get()->SetText(L"再见 changed");
  ASSERT_GT(dui_draw::DifferingShare(before, Own(form.hwnd()), kChannelTolerance), 0.0);
  EXPECT_TRUE(ScreenShowsItsPicture(form.hwnd()));

  // Hidden, the window leaves the screen; shown, it is back.
  ShowWindow(form.hwnd(), SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return m_person->geometry(xid, &place) && !place.viewable; }));
  ShowWindow(form.hwnd(), SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return m_person->geometry(xid, &place) && place.viewable; }));
  EXPECT_TRUE(ScreenShowsItsPicture(form.hwnd()));
  DestroyWindow(form.hwnd());
  // Its own X window goes (other tests of the program may have windows of the class).
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<unsigned long> left = m_person->windowsOfClass("DuiTestWnd");
    return std::find(left.begin(), left.end(), xid) == left.end();
  }));
}

TEST_F(DisplayTest, APersonClicksAndTypesIntoASkinnedWindow) {
  UiWindow form = OpenForm();
  const unsigned long xid = XOf(form.hwnd());
  ASSERT_NE(xid, 0u);
  TestWindow* window = m_form;
  auto centre = [&](const wchar_t* name) {
    const RECT rc = form.Control(name).Pos();
    return std::make_pair((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  };
  auto [editX, editY] = centre(L"name");
  ASSERT_TRUE(m_person->click(xid, editX, editY));
  ASSERT_TRUE(PumpUntil([&] { return form.Control(L"name").get()->IsFocused(); }));
  ASSERT_TRUE(m_person->type("Anna 7"));
  EXPECT_TRUE(PumpUntil([&] { return form.Control(L"name").Text() == L"Anna 7"; })) << Utf8(form.Control(L"name").Text());
  EXPECT_TRUE(ScreenShowsItsPicture(form.hwnd())) << "the typed text is on the screen";

  auto [okX, okY] = centre(L"ok");
  ASSERT_TRUE(m_person->click(xid, okX, okY));
  EXPECT_TRUE(PumpUntil([&] {
    for (const std::wstring& note : window->m_notes) {
      if (note == L"click:ok") return true;
    }
    return false;
  }));
  DestroyWindow(form.hwnd());
}

// A plain window that keeps every message a person's input makes.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen>* g_seen = nullptr;
// When set, the window's left half shows the hand and its right half the text cursor.
bool g_setsCursors = false;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_seen) g_seen->push_back({message, wParam, lParam});
  if (message == WM_SETCURSOR && g_setsCursors) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    SetCursor(LoadCursorW(nullptr, cursor.x < 100 ? IDC_HAND : IDC_IBEAM));
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class PlainWindowOnDisplayTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    g_seen = &m_seen;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = L"PlainOnDisplay";
    RegisterClassExW(&windowClass);
    m_window = CreateWindowExW(0, L"PlainOnDisplay", L"plain", WS_OVERLAPPEDWINDOW, 50, 60, 200, 120, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    ShowWindow(m_window, SW_SHOW);
    m_xid = XOf(m_window);
    ASSERT_NE(m_xid, 0u);
    e2e::XGeometry place;
    ASSERT_TRUE(PumpUntil([&] { return m_person->geometry(m_xid, &place) && place.viewable; }));
  }
  void TearDown() override {
    if (IsWindow(m_window)) DestroyWindow(m_window);
    UiDriver::Pump();
    g_seen = nullptr;
    g_setsCursors = false;
    DisplayTest::TearDown();
  }
  bool Saw(UINT message, const std::function<bool(const Seen&)>& match = nullptr) {
    return PumpUntil([&] {
      for (const Seen& seen : m_seen) {
        if (seen.message == message && (!match || match(seen))) return true;
      }
      return false;
    });
  }
  std::vector<wchar_t> Chars() const {
    std::vector<wchar_t> chars;
    for (const Seen& seen : m_seen) {
      if (seen.message == WM_CHAR) chars.push_back(static_cast<wchar_t>(seen.wParam));
    }
    return chars;
  }

  std::vector<Seen> m_seen;
  HWND m_window = nullptr;
  unsigned long m_xid = 0;
};

TEST_F(PlainWindowOnDisplayTest, PointerButtonsAndWheelBecomeMouseMessagesAtTheirPlace) {
  auto at = [](int x, int y) { return [x, y](const Seen& s) { return LOWORD(s.lParam) == x && HIWORD(s.lParam) == y; }; };
  ASSERT_TRUE(m_person->click(m_xid, 30, 40, 1));
  EXPECT_TRUE(Saw(WM_MOUSEMOVE, at(30, 40)));
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN, [](const Seen& s) { return (s.wParam & MK_LBUTTON) && LOWORD(s.lParam) == 30; }));
  EXPECT_TRUE(Saw(WM_LBUTTONUP, at(30, 40)));
  m_seen.clear();
  ASSERT_TRUE(m_person->click(m_xid, 31, 41, 1, 2));
  EXPECT_TRUE(Saw(WM_LBUTTONDBLCLK, at(31, 41))) << "a second press at once is a double click";
  ASSERT_TRUE(m_person->click(m_xid, 60, 50, 3));
  EXPECT_TRUE(Saw(WM_RBUTTONDOWN, at(60, 50)));
  EXPECT_TRUE(Saw(WM_RBUTTONUP, at(60, 50)));
  ASSERT_TRUE(m_person->click(m_xid, 60, 50, 4));
  ASSERT_TRUE(m_person->click(m_xid, 60, 50, 5));
  // The wheel's place is on the screen, as on Windows: the window is at 50,60.
  EXPECT_TRUE(Saw(WM_MOUSEWHEEL, [](const Seen& s) {
    return GET_WHEEL_DELTA_WPARAM(s.wParam) == WHEEL_DELTA && LOWORD(s.lParam) == 110 && HIWORD(s.lParam) == 110;
  }));
  EXPECT_TRUE(Saw(WM_MOUSEWHEEL, [](const Seen& s) { return GET_WHEEL_DELTA_WPARAM(s.wParam) == -WHEEL_DELTA; }));
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 110);
  EXPECT_EQ(cursor.y, 110);
}

TEST_F(PlainWindowOnDisplayTest, TheCursorTheWindowSetsIsTheCursorOverIt) {
  g_setsCursors = true;
  auto moveTo = [&](int x) {
    m_seen.clear();
    EXPECT_TRUE(m_person->xdotool({"mousemove", "--window", std::to_string(m_xid), std::to_string(x), "50"}));
    EXPECT_TRUE(Saw(WM_SETCURSOR));
  };
  const unsigned long outside = m_person->cursorSerial();
  moveTo(30);
  unsigned long hand = 0;
  EXPECT_TRUE(PumpUntil([&] { return (hand = m_person->cursorSerial()) != outside; })) << "the hand over the left half";
  moveTo(160);
  EXPECT_TRUE(PumpUntil([&] { return m_person->cursorSerial() != hand; })) << "another shape over the right half";
  moveTo(40);
  EXPECT_TRUE(PumpUntil([&] { return m_person->cursorSerial() == hand; })) << "the hand again over the left half";
}

TEST_F(PlainWindowOnDisplayTest, KeysBecomeVirtualKeysAndCharactersOfTheLayout) {
  ASSERT_TRUE(m_person->click(m_xid, 10, 10));
  struct Case {
    const char* keys;
    UINT virtualKey;
    std::vector<wchar_t> chars;
  };
  const Case cases[] = {
      {"a", 'A', {L'a'}},
      {"shift+a", 'A', {L'A'}},
      {"7", '7', {L'7'}},
      {"shift+7", '7', {L'&'}},
      {"Return", VK_RETURN, {L'\r'}},
      {"Left", VK_LEFT, {}},
      {"BackSpace", VK_BACK, {L'\b'}},
      {"semicolon", VK_OEM_1, {L';'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    m_seen.clear();
    ASSERT_TRUE(m_person->key(c.keys));
    EXPECT_TRUE(Saw(WM_KEYDOWN, [&](const Seen& s) { return s.wParam == c.virtualKey; }));
    EXPECT_TRUE(Saw(WM_KEYUP, [&](const Seen& s) { return s.wParam == c.virtualKey; }));
    EXPECT_EQ(Chars(), c.chars);
  }
}

TEST_F(PlainWindowOnDisplayTest, FocusSizeMinimiseAndCloseComeFromTheDisplay) {
  // Shown, the window has the display's keyboard: it is the active window with the focus.
  EXPECT_TRUE(Saw(WM_ACTIVATE, [](const Seen& s) { return LOWORD(s.wParam) == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == m_window; }));

  ASSERT_TRUE(m_person->xdotool({"windowsize", std::to_string(m_xid), "260", "150"}));
  EXPECT_TRUE(Saw(WM_SIZE, [](const Seen& s) { return LOWORD(s.lParam) == 260 && HIWORD(s.lParam) == 150; }));
  RECT rect{};
  GetWindowRect(m_window, &rect);
  EXPECT_EQ(rect.right - rect.left, 260);
  EXPECT_EQ(rect.bottom - rect.top, 150);

  // A window manager minimises by taking the window off the screen, and restores by mapping it.
  ASSERT_TRUE(m_person->xdotool({"windowunmap", std::to_string(m_xid)}));
  EXPECT_TRUE(Saw(WM_SYSCOMMAND, [](const Seen& s) { return (s.wParam & 0xFFF0) == SC_MINIMIZE; }));
  EXPECT_TRUE(IsIconic(m_window));
  ASSERT_TRUE(m_person->xdotool({"windowmap", std::to_string(m_xid)}));
  EXPECT_TRUE(Saw(WM_SYSCOMMAND, [](const Seen& s) { return (s.wParam & 0xFFF0) == SC_RESTORE; }));
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(m_window); }));

  ASSERT_TRUE(m_person->askToClose(m_xid));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_window); })) << "closed as its close box closes it";
  EXPECT_TRUE(PumpUntil([&] { return m_person->windowsOfClass("PlainOnDisplay").empty(); }));
}

TEST_F(DisplayTest, APopupStaysWhereItIsPlaced) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.lpszClassName = L"PopupOnDisplay";
  RegisterClassExW(&windowClass);
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"PopupOnDisplay", L"", WS_POPUP, 300, 200, 80, 40,
                               nullptr, nullptr, nullptr, nullptr);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  const unsigned long xid = XOf(popup);
  ASSERT_NE(xid, 0u);
  e2e::XGeometry place;
  ASSERT_TRUE(PumpUntil([&] { return m_person->geometry(xid, &place) && place.viewable; }));
  EXPECT_TRUE(place.overrideRedirect) << "no window manager moves it";
  MoveWindow(popup, 320, 210, 90, 50, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return m_person->geometry(xid, &place) && place.x == 320 && place.y == 210; }));
  EXPECT_EQ(place.width, 90);
  EXPECT_EQ(place.height, 50);
  DestroyWindow(popup);
}

// Once the display is gone, the process has none (it does not reconnect): the loss runs in a
// process of its own, started afresh for it with a display of its own, so that the other tests
// of this program keep theirs in whatever order they run.
class DisplayLossTest : public DisplayTest {
 protected:
  void LoseTheDisplay() {
    UiWindow form = OpenForm();
    ASSERT_NE(XOf(form.hwnd()), 0u);
    s_xvfb->stop();
    // The window keeps being used meanwhile, as the program would.
    EXPECT_TRUE(PumpUntil([&] {
      form.Control(L"title").get()->SetText(L"still here");
      MoveWindow(form.hwnd(), 110, 90, 240, 160, TRUE);
      return !win32::xdisplay::Active();
    }));
    EXPECT_EQ(form.Control(L"title").Text(), L"still here");
    EXPECT_TRUE(form.Control(L"ok").Click());
    DestroyWindow(form.hwnd());
    UiDriver::Pump();
  }
};

TEST_F(DisplayLossTest, WhenTheDisplayGoesAwayTheWindowsGoOnHeadless) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LoseTheDisplay();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dui_test
