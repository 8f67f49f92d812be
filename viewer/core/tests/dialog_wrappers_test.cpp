// The dialog and control wrappers over the Win32 stand-in's dialogs and common controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/standin/dialogs.h"
#include "platform/win32/standin/resources.h"
#include "platform/win32/standin/testcontrols.h"
#include "viewer/core/BaseDialog.h"
#include "viewer/core/Controls.h"
#include "viewer/core/ListView.h"
#include "viewer/core/Menu.h"
#include "viewer/core/ScrollBar.h"
#include "viewer/core/ToolBar.h"

namespace {

namespace tc = win32::testcontrols;

constexpr WORD kDialog = 901;
// The ids double as the numbers in the recorded events: "command10/256" is the edit box's
// notification 256, "command11/0" a click on the check box. Renumbering them breaks the expected
// string of the modal test.
enum : int { kEdit = 10, kCheck = 11, kCombo = 12, kList = 13 };

// The template goes in under the same id that Probe hands to BaseDialog, so it has to be
// registered before a Probe is shown. Item order matters: the edit box is the first WS_TABSTOP
// item, which makes it the one that gets the initial focus.
void RegisterDialog() {
  win32::DialogTemplate d;
  d.caption = L"Wrapped";
  d.cx = 200;
  d.cy = 100;
  d.items = {
      {WC_EDITW, L"", kEdit, WS_TABSTOP, 5, 5, 100, 12},
      {WC_BUTTONW, L"Check", kCheck, BS_AUTO3STATE | WS_TABSTOP, 5, 20, 100, 10},
      {WC_COMBOBOXW, L"", kCombo, CBS_DROPDOWN, 5, 35, 80, 60},
      {WC_LISTVIEWW, L"", kList, LVS_REPORT, 100, 5, 90, 60},
      {WC_BUTTONW, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 80, 40, 14},
      {WC_BUTTONW, L"Cancel", IDCANCEL, BS_PUSHBUTTON, 150, 80, 40, 14},
  };
  win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(kDialog), d);
}

// Writes each callback into one string in the order it arrives, so a test can compare the whole
// life of the dialog at once. The control wrappers are members so that tests can use them while
// the dialog is open.
class Probe : public BaseDialog {
 public:
  Probe() : BaseDialog(kDialog) {}
  // Each entry ends with a space, so an expected string ends with one too.
  std::string events;
  CheckBox check;
  ComboBox combo;
  TextBox edit;

 protected:
  // The child windows exist by the time of this callback, and the wrappers must be attached to
  // them before combo.addItem() has a window to talk to. The combo ends up with item 0 "25" and
  // item 1 "Auto".
  INT_PTR onInitDialog() override {
    events += "init ";
    setControlById(check, kCheck);
    setControlById(combo, kCombo);
    setControlById(edit, kEdit);
    combo.addItem(L"25");
    combo.addItem(L"Auto");
    return TRUE;
  }
  INT_PTR onCommand(UINT id, UINT code) override {
    // Recorded ahead of kill(), which keeps the closing command before "destroy " in the string
    // even when kill() takes the window down at once.
    events += "command" + std::to_string(id) + "/" + std::to_string(code) + " ";
    // The button's id becomes the dialog's result, which is how showModal() comes to return IDOK.
    if (id == IDOK || id == IDCANCEL) kill(static_cast<int>(id));
    return TRUE;
  }
  INT_PTR onDestroy() override {
    events += "destroy ";
    return 0;
  }
};

class ViewerDialogs : public ::testing::Test {
 protected:
  void SetUp() override { RegisterDialog(); }
  // The modal handler captures locals of the test body by reference. Left installed, it could be
  // called by a later test's showModal() after those locals are gone.
  void TearDown() override { tc::SetModalHandler(nullptr); }
};

TEST_F(ViewerDialogs, ModalDialogRunsItsOperationsAndEndsWithTheCode) {
  Probe dialog;
  std::wstring second;
  bool indeterminateCounts = false;
  // showModal() does not return while the dialog is open, so the handler plays the user from
  // inside it. Values to be checked after closing are copied to locals, since the control windows
  // no longer exist by then.
  tc::SetModalHandler([&](HWND window) {
    EXPECT_EQ(window, dialog.getHWnd());
    EXPECT_EQ(dialog.showModal(), 0);  // already open: brought forward at once
    // BS_AUTO3STATE cycles unchecked, checked, indeterminate. Two clicks reach the third state,
    // and isChecked() must count that as checked.
    tc::ClickItem(window, kCheck);
    tc::ClickItem(window, kCheck);      // the three-state box is now indeterminate
    indeterminateCounts = dialog.check.isChecked();
    StringStorage text;
    dialog.combo.getItemText(1, &text);
    second = text.getString();
    // Index 7 is past the two items. The storage still holds "Auto" from the call before, so an
    // empty result shows that a failed lookup overwrites the old text.
    dialog.combo.getItemText(7, &text);
    EXPECT_STREQ(text.getString(), L"");
    // Ends the dialog through onCommand() and kill(), so it has to be the handler's last step.
    tc::ClickItem(window, IDOK);
  });
  EXPECT_EQ(dialog.showModal(), IDOK);
  EXPECT_FALSE(dialog.isCreated());
  EXPECT_TRUE(indeterminateCounts);
  EXPECT_EQ(second, L"Auto");
  // The edit box has the focus first (EN_SETFOCUS) and loses it to the clicks (EN_KILLFOCUS).
  EXPECT_EQ(dialog.events, "init command10/256 command10/512 command11/0 command11/0 command1/0 destroy ");
}

TEST_F(ViewerDialogs, ModelessDialogLivesUntilKilled) {
  Probe dialog;
  ASSERT_EQ(dialog.show(), 1);
  HWND window = dialog.getHWnd();
  EXPECT_EQ(tc::FindDialog(kDialog), window);
  // show() gives 1 both for a new dialog and for one already open, so the unchanged window handle
  // is what proves that no second dialog was made.
  EXPECT_EQ(dialog.show(), 1);  // brought forward, not made again
  EXPECT_EQ(dialog.getHWnd(), window);
  tc::Type(GetDlgItem(window, kEdit), L"abc");
  StringStorage text;
  dialog.edit.getText(&text);
  EXPECT_STREQ(text.getString(), L"abc");
  // The handle was saved beforehand because the wrapper drops its own: afterwards the saved one
  // must be dead and getHWnd() null.
  dialog.kill(0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(dialog.getHWnd(), nullptr);
  Probe missing;
  // No template is registered under 4711, so the dialog cannot be created and showModal() reports
  // -1 instead of a button id.
  missing.setResourceId(4711);
  EXPECT_EQ(missing.showModal(), -1);
}

// A control that counts the enable messages its window hears.
int g_enableMessages = 0;
// The procedure that Counting() replaced. It must be set before the first message reaches
// Counting(), hence straight after the replacement.
WNDPROC g_previous = nullptr;
// Passes every message on after counting, so the edit control keeps its normal behaviour while it
// is observed.
LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENABLE) ++g_enableMessages;
  return CallWindowProcW(g_previous, window, message, wParam, lParam);
}

TEST_F(ViewerDialogs, ControlsKeepTheirTextAndEnabledState) {
  HWND window = CreateWindowExW(0, WC_EDITW, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Control control(window);
  control.replaceWindowProc(Counting);
  g_previous = control.getPreviousWindowProc();
  // WM_ENABLE goes out when the state changes, so disabling twice counts once; enabling again
  // brings the count to 2.
  control.setEnabled(false);
  control.setEnabled(false);
  EXPECT_EQ(g_enableMessages, 1);
  EXPECT_FALSE(control.isEnabled());
  control.setEnabled(true);
  EXPECT_TRUE(control.isEnabled());
  EXPECT_EQ(g_enableMessages, 2);
  // The value -5 is stored through both setters: signed it reads "-5", as a 32-bit unsigned it
  // wraps to 4294967296 - 5 = 4294967291.
  struct Case {
    int value;
    bool isSigned;
    const wchar_t* text;
  } cases[] = {{-5, true, L"-5"}, {-5, false, L"4294967291"}, {0, true, L"0"}};
  for (const Case& c : cases) {
    if (c.isSigned) {
      control.setSignedInt(c.value);
    } else {
      control.setUnsignedInt(static_cast<unsigned>(c.value));
    }
    StringStorage text;
    control.getText(&text);
    EXPECT_STREQ(text.getString(), c.text);
  }
  // Long enough that getText() has to size its storage from the actual text; a short fixed buffer
  // would cut it.
  std::wstring longText(5000, L'x');
  control.setText(longText.c_str());
  StringStorage text;
  control.getText(&text);
  EXPECT_EQ(text.getLength(), 5000u);
  DestroyWindow(window);
}

TEST_F(ViewerDialogs, ListViewReportsItemsAndSelection) {
  Probe dialog;
  ASSERT_EQ(dialog.show(), 1);
  ListView list;
  dialog.setControlById(list, kList);
  list.addColumn(0, L"Filename", 135);
  list.addColumn(1, L"Size", 80, LVCFMT_RIGHT);
  // With no selection the result is a placeholder item with index -1 and data 0, so callers must
  // test the index before using the data.
  EXPECT_EQ(list.getSelectedItem().index, -1);
  EXPECT_EQ(list.getSelectedItem().data, 0);
  for (int i = 0; i < 4; ++i) {
    // The returned row index is what setSubItemText() needs. Data is 1000 plus the row number, so
    // a value read back identifies its row.
    int at = list.addItem(i, (L"f" + std::to_wstring(i)).c_str(), 1000 + i, 2);
    list.setSubItemText(at, 1, L"1 B");
  }
  // With rows 1 and 3 selected, the single-item getter gives the first of them, data 1000 + 1,
  // while the index list holds both in ascending order.
  tc::SelectListItems(list.getWindow(), {1, 3});
  EXPECT_EQ(list.getSelectedItem().data, 1001);
  EXPECT_EQ(list.getSelectedItemsIndexes(), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.getItem(2).data, 1002);
  EXPECT_EQ(tc::ListColumns(list.getWindow()), (std::vector<std::wstring>{L"Filename", L"Size"}));
  list.setFullRowSelectStyle(true);
  EXPECT_EQ(list.getExStyle() & LVS_EX_FULLROWSELECT, static_cast<DWORD>(LVS_EX_FULLROWSELECT));
  dialog.kill(0);
}

TEST_F(ViewerDialogs, ToolBarButtonsComeFromTheStrip) {
  // The count is the strip's width divided by its height, as buttons are square: 352 / 16 = 22,
  // 528 / 24 = 22, and 10 / 24 = 0, which makes loading fail.
  struct Case {
    int width, height, buttons;
  } cases[] = {{352, 16, 22}, {528, 24, 22}, {10, 24, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<unsigned char> bitmap(sizeof(BITMAPINFOHEADER), 0);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = c.width;
    header.biHeight = c.height;
    header.biBitCount = 1;
    std::memcpy(bitmap.data(), &header, sizeof header);
    // Each pass registers under the same type and name, so the newest strip must replace the one
    // before it. The data is a bare header without pixels.
    win32::AddResource(nullptr, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(101), bitmap.data(),
                       static_cast<DWORD>(bitmap.size()));
    ToolBar bar;
    EXPECT_EQ(bar.loadButtonsBitmap(), c.buttons > 0);
    EXPECT_EQ(bar.getButtonsCount(), c.buttons);
  }
  HWND frame = CreateWindowExW(0, WC_STATICW, L"frame", WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                               nullptr);
  std::vector<unsigned char> bitmap(sizeof(BITMAPINFOHEADER), 0);
  BITMAPINFOHEADER header = {sizeof header, 528, 24, 1, 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(bitmap.data(), &header, sizeof header);
  win32::AddResource(nullptr, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(101), bitmap.data(),
                     static_cast<DWORD>(bitmap.size()));
  ToolBar bar;
  ASSERT_TRUE(bar.loadButtonsBitmap());
  // Button i gets command 500 + i, so the 22 buttons use 500 to 521.
  bar.setButtonsRange(500);
  for (int index : {4, 6, 10, 11, 15}) bar.setViewAutoButtons(index, ToolBar::kSeparatorBefore);
  bar.setViewAutoButtons(2, ToolBar::kGapBefore);
  ASSERT_TRUE(bar.create(frame));
  std::vector<tc::ToolbarButton> buttons = tc::ToolbarButtons(bar.getHWnd());
  // Extra entries shift what follows them: buttons 0 and 1, the gap at 2, button 2 at 3, button 3
  // at 4, a separator at 5, button 4 at 6.
  ASSERT_EQ(buttons.size(), 22u + 5u + 1u);
  EXPECT_EQ(buttons[2].commandId, 0);  // the gap before button 2: disabled, no image
  EXPECT_EQ(buttons[2].state, 0);
  EXPECT_EQ(buttons[3].commandId, 502);
  EXPECT_EQ(buttons[5].style, TBSTYLE_SEP);  // before button 4
  EXPECT_EQ(buttons[6].commandId, 504);
  EXPECT_EQ(buttons.back().commandId, 521);
  EXPECT_EQ(bar.getState(514), TBSTATE_ENABLED);
  bar.checkButton(514, true);
  EXPECT_TRUE(bar.isChecked(514));
  // No button has this command. The wrapper answers 0, not the -1 that TB_GETSTATE gives for an
  // unknown button in Win32.
  EXPECT_EQ(bar.getState(999), 0);
  bar.autoSize();
  RECT r{};
  GetWindowRect(bar.getHWnd(), &r);
  EXPECT_EQ(r.right - r.left, 640);
  DestroyWindow(frame);
}

TEST_F(ViewerDialogs, ScrollBarHoldsChangesAndTakesThePositionTheSystemKeeps) {
  HWND window = CreateWindowExW(0, WC_STATICW, L"view", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr);
  ScrollBar bars(window);
  EXPECT_TRUE(bars.showHorzScroll(true));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_HSCROLL);
  bars.setHorzRange(300, 999);
  bars.setHorzPos(900);
  // With a page of 300 and a maximum of 999 the last position is 999 - 300 + 1 = 700, so 900 is
  // pulled back to it.
  EXPECT_EQ(bars.getHorzPos(), 700);  // the last full page
  bars.setHold(true);
  bars.setHorzRange(100, 199);
  bars.setHorzPos(150);
  // While held, the wrapper returns the position as it was given. The new range would allow at
  // most 199 - 100 + 1 = 100, but that limit comes from the system, which has not been told yet.
  EXPECT_EQ(bars.getHorzPos(), 150);
  EXPECT_EQ(tc::ScrollState(window, SB_HORZ).info.nMax, 999);  // nothing applied while held
  EXPECT_TRUE(bars.showHorzScroll(false));
  EXPECT_FALSE(bars.isHorzVisible());
  Menu menu(GetSystemMenu(window, FALSE));
  EXPECT_EQ(menu.findMenuItem(508), -1);
  menu.appendString(508, L"Ctrl");
  // The system menu starts with seven entries at positions 0 to 6, so the appended one is found at
  // position 7.
  EXPECT_EQ(menu.findMenuItem(508), 7);
  DestroyWindow(window);
}

}  // namespace
