// Dialogs from registered templates and the controls in them, driven as a user would through
// the test driver, with the notifications the owner hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "platform/win32/standin/dialogs.h"
#include "platform/win32/standin/testcontrols.h"
#include "windows.h"

namespace {

namespace tc = win32::testcontrols;

// Names the template when it is registered and finds the open dialog through FindDialog later.
constexpr WORD kDialogId = 701;
// These numbers return in the expected strings: a dump shows kRadioA as "Button 12", and a click
// on kShare is heard as "command 11 0". A changed id has to be changed there too.
enum : int { kName = 10, kShare = 11, kRadioA = 12, kRadioB = 13, kRadioC = 14, kKind = 15, kLevel = 16,
             kProgress = 17, kFiles = 18, kLabel = 19, kOther = 20 };

// The order of the items is the order in which a dump lists them. WS_GROUP on A opens a radio
// group that B joins, so checking one of these two clears the other.
win32::DialogTemplate SampleDialog() {
  win32::DialogTemplate d;
  d.caption = L"Sample";
  d.cx = 200;
  d.cy = 150;
  d.items = {
      {WC_EDITW, L"first", kName, WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 100, 12},
      {WC_BUTTONW, L"Share", kShare, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 20, 100, 10},
      {WC_BUTTONW, L"A", kRadioA, BS_AUTORADIOBUTTON | WS_GROUP, 5, 30, 40, 10},
      {WC_BUTTONW, L"B", kRadioB, BS_AUTORADIOBUTTON, 5, 40, 40, 10},
      {WC_BUTTONW, L"C", kRadioC, BS_AUTORADIOBUTTON | WS_GROUP, 5, 50, 40, 10},  // a group of its own
      {WC_COMBOBOXW, L"", kKind, CBS_DROPDOWNLIST | WS_TABSTOP, 5, 60, 80, 60},
      {TRACKBAR_CLASSW, L"", kLevel, 0, 5, 75, 80, 12},
      {PROGRESS_CLASSW, L"", kProgress, 0, 5, 90, 80, 8},
      {WC_LISTVIEWW, L"", kFiles, LVS_REPORT, 100, 20, 90, 80},
      {WC_STATICW, L"label", kLabel, SS_LEFT, 5, 100, 50, 8},
      {WC_BUTTONW, L"Other", kOther, BS_PUSHBUTTON | WS_DISABLED, 5, 115, 40, 14},
      {WC_BUTTONW, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 130, 40, 14},
      {WC_BUTTONW, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 150, 130, 40, 14},
  };
  return d;
}

// What the dialog procedure heard, as "command id code" and "notify id code" lines.
std::vector<std::string> g_heard;

// Fills the controls when the dialog starts and then writes down each command, scroll and
// notification as a line in g_heard. The tests rely on the starting values: "Tight" chosen, level
// 6 in a range of 0 to 9, a "Name" column and radio button A checked.
INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // lParam is the last argument of the call that made the dialog, so 77 there is heard as
      // "init 77".
      g_heard.push_back("init " + std::to_string(lParam));
      for (const wchar_t* kind : {L"Raw", L"Tight", L"ZRLE"}) {
        SendDlgItemMessageW(dialog, kKind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
      }
      SendDlgItemMessageW(dialog, kKind, CB_SETCURSEL, 1, 0);
      SendDlgItemMessageW(dialog, kLevel, TBM_SETRANGE, TRUE, MAKELPARAM(0, 9));
      SendDlgItemMessageW(dialog, kLevel, TBM_SETPOS, TRUE, 6);
      SendDlgItemMessageW(dialog, kProgress, PBM_SETRANGE32, 0, 1000);
      LVCOLUMNW column = {};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = const_cast<LPWSTR>(L"Name");
      SendDlgItemMessageW(dialog, kFiles, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
      CheckRadioButton(dialog, kRadioA, kRadioB, kRadioA);
      return TRUE;
    }
    case WM_COMMAND:
      // The low word is the control's id and the high word its notification code: EN_CHANGE from
      // the name field reads "command 10 768".
      g_heard.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      // The id becomes the result of DialogBoxParamW, so callers see IDOK or IDCANCEL. Other
      // commands leave the dialog open.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case WM_HSCROLL:
      g_heard.push_back("scroll " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // The code is unsigned in the header but list view codes are negative, so the cast makes
      // LVN_ITEMCHANGED read -101 and not a number above four billion.
      g_heard.push_back("notify " + std::to_string(header->idFrom) + " " + std::to_string(static_cast<int>(header->code)));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Gives each test an empty log and the registered sample template. The log is global because the
// dialog procedure is a plain function and cannot reach the fixture.
class Win32Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_heard.clear();
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(kDialogId), SampleDialog());
  }
  // The handlers capture locals of the test by reference, so none may stay installed once the test
  // has returned.
  void TearDown() override { tc::SetModalHandler(nullptr); }
  // Looks for a whole line anywhere in the log, so neither order nor repetition is checked. Tests
  // that need a narrower answer clear the log just before the step they check.
  bool Heard(const std::string& line) const {
    for (const std::string& h : g_heard) {
      if (h == line) return true;
    }
    return false;
  }
};

// DialogBoxParamW does not return until the dialog has ended, so everything the user does has to
// happen in the handler, which runs while the dialog is open. What it collects is compared after
// the return.
TEST_F(Win32Controls, ModalDialogFromAResourceIsDrivenAsAUserWould) {
  std::wstring dumpAtStart;
  std::vector<int> radios;
  tc::SetModalHandler([&](HWND d) {
    EXPECT_EQ(d, tc::FindDialog(kDialogId));
    // Taken before the first action, so it shows what the template and WM_INITDIALOG made.
    dumpAtStart = tc::Dump(d);
    EXPECT_TRUE(tc::Type(GetDlgItem(d, kName), L"typed"));
    EXPECT_TRUE(tc::ClickItem(d, kShare));
    EXPECT_TRUE(tc::ClickItem(d, kRadioB));   // un-checks A, its group's other member
    EXPECT_FALSE(tc::ClickItem(d, kOther));   // disabled
    EXPECT_TRUE(tc::SelectComboItem(GetDlgItem(d, kKind), 2));
    // The box holds three entries, so 2 is the last valid index and 3 is refused.
    EXPECT_FALSE(tc::SelectComboItem(GetDlgItem(d, kKind), 3));
    // The range ends at 9, so a move to 42 stops there and is heard as "scroll 4 9".
    EXPECT_TRUE(tc::MoveTrackbar(GetDlgItem(d, kLevel), 42));  // clamped to the range
    for (int id : {kRadioA, kRadioB, kRadioC}) radios.push_back(static_cast<int>(IsDlgButtonChecked(d, id)));
    EXPECT_TRUE(tc::Key(GetDlgItem(d, kName), VK_RETURN));  // the default button's command
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, SampleProc, 77), IDOK);
  EXPECT_EQ(tc::FindDialog(kDialogId), nullptr);
  EXPECT_EQ(dumpAtStart,
            L"dialog \"Sample\"\n"
            L"Edit 10 \"first\"\n"
            L"Button 11 \"Share\"\n"
            L"Button 12 \"A\" [checked]\n"
            L"Button 13 \"B\"\n"
            L"Button 14 \"C\"\n"
            L"ComboBox 15 \"Tight\" sel 1\n"
            L"msctls_trackbar32 16 \"\" pos 6\n"
            L"msctls_progress32 17 \"\"\n"
            L"SysListView32 18 \"\"\n"
            L"Static 19 \"label\"\n"
            L"Button 20 \"Other\" [disabled]\n"
            L"Button 1 \"OK\"\n"
            L"Button 2 \"Cancel\"\n");
  // B is checked, A was cleared by it, and C, in its own group, was never touched.
  EXPECT_EQ(radios, (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(Heard("init 77"));
  EXPECT_TRUE(Heard("command 10 768"));  // EN_CHANGE
  EXPECT_TRUE(Heard("command 11 0"));    // BN_CLICKED
  EXPECT_TRUE(Heard("command 15 1"));    // CBN_SELCHANGE
  EXPECT_TRUE(Heard("scroll 4 9"));      // TB_THUMBPOSITION at the end of the range
  EXPECT_TRUE(Heard("command 1 0"));
  // The refused click on the disabled button must not have reached the procedure either.
  EXPECT_FALSE(Heard("command 20 0"));
}

TEST_F(Win32Controls, ModalDialogThatNobodyAnswersIsCancelledAndAMissingOneFails) {
  HWND owner = CreateWindowExW(0, WC_STATICW, L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
  bool ownerWasDisabled = false;
  // This handler only looks and presses nothing, so the dialog ends as cancelled. The owner must
  // be disabled while the dialog is open and enabled again after it.
  tc::SetModalHandler([&](HWND) { ownerWasDisabled = !IsWindowEnabled(owner); });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialogId), owner, SampleProc, 0), IDCANCEL);
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // A missing template gives -1 from the modal call, which no button id can be mistaken for, and
  // null from the modeless one.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4242), owner, SampleProc, 0), -1);
  EXPECT_EQ(CreateDialogParamW(nullptr, L"nothing", owner, SampleProc, 0), nullptr);
  // A modeless one lives until it is destroyed; Escape reaches its procedure as IDCANCEL.
  HWND modeless = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), owner, SampleProc, 0);
  ASSERT_NE(modeless, nullptr);
  ShowWindow(modeless, SW_SHOW);
  EXPECT_EQ(tc::FindDialog(kDialogId), modeless);
  // Cleared so that the IDCANCEL line below can only come from the Escape key and not from the
  // dialog before.
  g_heard.clear();
  EXPECT_TRUE(tc::Key(GetDlgItem(modeless, kShare), VK_ESCAPE));
  EXPECT_TRUE(Heard("command 2 0"));
  DestroyWindow(owner);  // owned windows go with their owner
  EXPECT_FALSE(IsWindow(modeless));
}

TEST_F(Win32Controls, MessageBoxesAreAnsweredByTheHandlerOrByTheirDefaultButton) {
  // Each case gives the box's type, what is pressed and the expected result. With nobody
  // answering, the default button counts: Yes for MB_YESNO, but No once MB_DEFBUTTON2 is added.
  struct Case {
    UINT type;
    int press;  // 0: nobody answers; VK_ESCAPE: Escape
    int result;
  } cases[] = {
      {MB_OK, 0, IDOK},
      {MB_YESNO, 0, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {MB_YESNO, IDNO, IDNO},
      {MB_OK, VK_ESCAPE, IDOK},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {MB_YESNO, VK_ESCAPE, IDYES},  // no way out by Escape: nobody answered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::wstring text, title;
    tc::SetModalHandler([&](HWND box) {
      EXPECT_TRUE(tc::IsMessageBox(box));
      text = tc::MessageBoxText(box);
      title = tc::Text(box);
      if (c.press == VK_ESCAPE) {
        // The key has to go to a button that exists: a Yes/No box has no OK button, so Yes
        // receives it there.
        tc::Key(GetDlgItem(box, (c.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK), VK_ESCAPE);
      } else if (c.press) {
        tc::ClickItem(box, c.press);
      }
    });
    EXPECT_EQ(MessageBoxW(nullptr, L"Save it?", L"Question", c.type), c.result);
    // Both strings are filled only in the handler, so these checks also prove that it was called
    // for the box.
    EXPECT_EQ(text, L"Save it?");
    EXPECT_EQ(title, L"Question");
  }
}

// Follows three rows through inserting, selecting, sorting, finding and deleting. The item data
// 100, 101 and 102 identifies the rows after sorting has moved them.
TEST_F(Win32Controls, ListViewKeepsItemsAndTellsEveryChange) {
  HWND host = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, SampleProc, 0);
  ShowWindow(host, SW_SHOW);
  HWND list = GetDlgItem(host, kFiles);
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.pszText = const_cast<LPWSTR>(L"Size");
  column.fmt = LVCFMT_RIGHT;
  column.cx = 80;
  // Goes in at index 1 because WM_INITDIALOG has already inserted "Name" at 0.
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  const wchar_t* names[] = {L"b.txt", L"a.txt", L"c.txt"};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(names[i]);
    item.lParam = 100 + i;
    item.iImage = 2;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The same structure is used again for the second column. The row itself must exist first,
    // since this message only sets the text of an existing item.
    item.mask = LVIF_TEXT;
    item.iSubItem = 1;
    std::wstring size = std::to_wstring(i * 10) + L" B";
    item.pszText = size.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(tc::ListColumns(list), (std::vector<std::wstring>{L"Name", L"Size"}));
  EXPECT_EQ(tc::ListRows(list)[1], (std::vector<std::wstring>{L"a.txt", L"10 B"}));
  g_heard.clear();
  EXPECT_TRUE(tc::SelectListItems(list, {0, 2}));
  EXPECT_EQ(tc::ListSelection(list), (std::vector<int>{0, 2}));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_TRUE(Heard("notify 18 -101"));  // LVN_ITEMCHANGED
  EXPECT_TRUE(Heard("notify 18 -2"));    // NM_CLICK
  EXPECT_TRUE(tc::DoubleClickListItem(list, 1));
  // The double click replaces the earlier selection of rows 0 and 2 instead of adding to it.
  EXPECT_EQ(tc::ListSelection(list), (std::vector<int>{1}));
  EXPECT_TRUE(Heard("notify 18 -3"));
  EXPECT_TRUE(tc::Key(list, VK_DELETE));
  EXPECT_TRUE(Heard("notify 18 -155"));  // LVN_KEYDOWN
  EXPECT_FALSE(tc::SelectListItems(list, {3}));
  // Sorted by the item data, descending; the data and texts travel with the rows.
  SendMessageW(list, LVM_SORTITEMS, 0,
               reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }));
  // The comparison b - a puts the data in the order 102, 101, 100, so "c.txt" comes first and
  // brings its size "20 B" along.
  EXPECT_EQ(tc::ListRows(list)[0], (std::vector<std::wstring>{L"c.txt", L"20 B"}));
  LVFINDINFOW find = {};
  find.flags = LVFI_PARAM;
  find.lParam = 100;
  // The start index -1 searches from the beginning. The row with data 100 was inserted first and
  // is now last, at index 2.
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 2);
  LVITEMW read = {};
  read.mask = LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
  read.iItem = 1;
  // Only state bits named in this mask are reported. Row 1 is the middle one, so the sort left it
  // in place, still selected by the double click.
  read.stateMask = LVIS_SELECTED;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.lParam, 101);
  EXPECT_EQ(read.iImage, 2);
  EXPECT_EQ(read.state, static_cast<UINT>(LVIS_SELECTED));
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_TRUE(tc::ListRows(list).empty());
  DestroyWindow(host);
}

TEST_F(Win32Controls, ToolbarButtonsClickCheckAndLayOut) {
  HWND host = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, SampleProc, 0);
  ShowWindow(host, SW_SHOW);
  TBBUTTON buttons[4] = {};
  // The values are image, command id, state and style. The second entry is a separator without a
  // command, and the last one starts disabled because its state is 0.
  buttons[0] = {0, 500, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0};
  buttons[1] = {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0};
  buttons[2] = {1, 501, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0};
  buttons[3] = {2, 502, 0, TBSTYLE_BUTTON, {}, 0, 0};
  HWND bar = CreateToolbarEx(host, WS_VISIBLE | TBSTYLE_FLAT, 101, 3, nullptr, 101, buttons, 4, 24, 24, 24, 24,
                             sizeof(TBBUTTON));
  ASSERT_NE(bar, nullptr);
  SendMessageW(bar, TB_SETINDENT, 4, 0);
  g_heard.clear();
  // A click on a button of check style does two things: it turns the check on and sends the
  // command to the host, whose procedure logs it.
  EXPECT_TRUE(tc::ClickToolbarButton(bar, 501));
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 501, 0));
  EXPECT_FALSE(tc::ClickToolbarButton(bar, 502));  // disabled
  EXPECT_TRUE(Heard("command 501 0"));
  EXPECT_FALSE(Heard("command 502 0"));
  SendMessageW(bar, TB_ENABLEBUTTON, 502, TRUE);
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 502, 0), TBSTATE_ENABLED);
  // An unknown command id answers -1, so it cannot be taken for a button whose state is 0.
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 999, 0), -1);
  RECT r{};
  // This message takes the button's index, while the ones above take its command id. Index 2 is
  // the check button, and its left edge is at 36.
  ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 4 + 24 + 8);  // the indent, one button and one separator
  EXPECT_EQ(r.right - r.left, 24);
  std::vector<tc::ToolbarButton> seen = tc::ToolbarButtons(bar);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].state, TBSTATE_ENABLED | TBSTATE_CHECKED);
  DestroyWindow(host);
}

// The last position is max - page + 1, so that the page still fits: with 0 to 999 and a page of
// 300 it is 700, and 800 is pulled back to it. With a page of 0 the last position is max itself,
// so 30 becomes 20.
TEST_F(Win32Controls, ScrollBarsKeepThePositionInsideTheRangeAndTakeRoom) {
  HWND window = CreateWindowExW(0, WC_STATICW, L"scrolled", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  struct Case {
    int min, max;
    UINT page;
    int pos, expected;
  } cases[] = {
      {0, 999, 300, 500, 500}, {0, 999, 300, 800, 700}, {0, 999, 300, -5, 0},
      {0, 99, 300, 50, 0},  // a page larger than the range
      {10, 20, 0, 30, 20},
  };
  for (const Case& c : cases) {
    SCROLLINFO info = {sizeof info, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    // SetScrollInfo returns the position after clamping, not the one asked for.
    EXPECT_EQ(SetScrollInfo(window, SB_HORZ, &info, TRUE), c.expected) << c.pos;
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), c.expected);
  }
  RECT client{};
  ShowScrollBar(window, SB_BOTH, TRUE);
  GetClientRect(window, &client);
  // A bar takes its room from the client area: the vertical one narrows it and the horizontal one
  // lowers its height.
  EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(client.bottom, 200 - GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(tc::ScrollState(window, SB_VERT).shown);
  ShowScrollBar(window, SB_VERT, FALSE);
  GetClientRect(window, &client);
  // Hiding only the vertical bar gives the full width back.
  EXPECT_EQ(client.right, 300);
  DestroyWindow(window);
}

TEST_F(Win32Controls, WindowMenuHasTheStandardItemsAndKeepsChecks) {
  HWND window = CreateWindowExW(0, WC_STATICW, L"menu", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_TRUE(IsMenu(menu));
  // Positions count from 0 and include the separator, so the seventh item, Close, is at 6 and the
  // separator before it at 5.
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(GetMenuItemID(menu, 6), static_cast<UINT>(SC_CLOSE));
  EXPECT_EQ(GetMenuItemID(menu, 5), 0u);  // the separator
  AppendMenuW(menu, MF_STRING, 508, L"Ctrl");
  // CheckMenuItem returns the state from before the call, hence unchecked here; the new state is
  // read separately. An unknown id gives 0xFFFFFFFF.
  EXPECT_EQ(CheckMenuItem(menu, 508, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(menu, 508, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
  // Asking again returns the same menu, so the added item and its check stay. The menu belongs to
  // the window and is gone once that is destroyed.
  EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
  DestroyWindow(window);
  EXPECT_FALSE(IsMenu(menu));
}

}  // namespace
