// The test driver of dialogs and controls: a user's actions and what a user sees.
#include "platform/win32/standin/testcontrols.h"

#include <algorithm>

#include "controls_internal.h"

namespace win32::testcontrols {
namespace {

using controls::IsClass;

// The gate for most simulated actions: a user cannot operate a control that is gone, disabled or
// hidden, so those calls return false and send nothing.
bool Usable(HWND control) { return control && IsWindow(control) && IsWindowEnabled(control) && IsWindowVisible(control); }

// The buffer has room for the terminating zero, which the final resize cuts off again. It trims to
// what was really copied, and a negative count becomes an empty text.
std::wstring WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

std::wstring ItemText(HWND list, int index, int column) {
  // Holds 1023 characters and a zero. It starts zeroed, so a list that does not answer gives an
  // empty text.
  wchar_t text[1024] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 1024;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

}  // namespace

// Searches from the back of LiveDialogs, so among several dialogs with the same number the last
// listed wins. Message boxes and dialogs with a resource name are passed over even if their number
// matches.
HWND FindDialog(WORD resourceId) {
  std::vector<HWND> live = controls::LiveDialogs();
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    auto state = controls::StateAs<controls::DialogState>(*it, controls::Slot::kDialog);
    if (state && !state->messageBox && state->resourceId == resourceId && state->resourceName.empty()) return *it;
  }
  return nullptr;
}

HWND FindDialog(const std::wstring& resourceName) {
  std::vector<HWND> live = controls::LiveDialogs();
  // Same backward search as by number, so the last listed match wins here too.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    auto state = controls::StateAs<controls::DialogState>(*it, controls::Slot::kDialog);
    if (state && state->resourceName == resourceName) return *it;
  }
  return nullptr;
}

WORD DialogResourceOf(HWND dialog) {
  auto state = controls::StateAs<controls::DialogState>(dialog, controls::Slot::kDialog);
  // 0 also stands for a window that has no dialog state.
  return state ? state->resourceId : 0;
}

bool IsMessageBox(HWND dialog) {
  auto state = controls::StateAs<controls::DialogState>(dialog, controls::Slot::kDialog);
  return state && state->messageBox;
}

// The text sits in the child control with id 0xFFFF. A box without that child gives an empty text.
std::wstring MessageBoxText(HWND box) { return Text(GetDlgItem(box, 0xFFFF)); }

UINT MessageBoxType(HWND box) {
  auto state = controls::StateAs<controls::DialogState>(box, controls::Slot::kDialog);
  return state ? state->boxType : 0;
}

bool Click(HWND control) {
  if (!Usable(control)) return false;
  if (IsClass(control, WC_BUTTONW)) {
    // Focus moves before the click, as it does under a real mouse, so the control losing it can
    // react first.
    SetFocus(control);
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

bool ClickItem(HWND dialog, int id) { return Click(GetDlgItem(dialog, id)); }

bool Focus(HWND control) {
  if (!Usable(control)) return false;
  SetFocus(control);
  return true;
}

// Replaces the whole text as a user would. False means the control takes no typing, though the
// focus has already moved to it by then.
bool Type(HWND control, const std::wstring& text) {
  if (!Focus(control)) return false;
  bool edit = IsClass(control, WC_EDITW);
  // The two low style bits hold the kind of combo box: 1 simple, 2 drop-down, 3 drop-down list.
  // The last has no text field to type in.
  bool combo = IsClass(control, WC_COMBOBOXW) && (controls::StyleOf(control) & 0x3) != CBS_DROPDOWNLIST;
  if (!edit && !combo) return false;
  if (edit && (controls::StyleOf(control) & ES_READONLY)) return false;
  // The user selects what is there and types over it, one character at a time.
  DefWindowProcW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  // The Enter key reaches a control as a carriage return, so a newline in the text is sent as one.
  for (wchar_t c : text) SendMessageW(control, WM_CHAR, c == L'\n' ? L'\r' : c, 1);
  // Without a character no WM_CHAR goes out that could announce the change, so clearing the text
  // is notified by hand.
  if (text.empty()) {
    if (edit) controls::NotifyCommand(control, EN_CHANGE);
    if (combo) controls::NotifyCommand(control, CBN_EDITCHANGE);
  }
  return true;
}

bool SelectComboItem(HWND combo, int index) {
  if (!Usable(combo) || !IsClass(combo, WC_COMBOBOXW)) return false;
  SetFocus(combo);
  return controls::UserSelectComboItem(combo, index);
}

bool MoveTrackbar(HWND trackbar, int position) {
  if (!Usable(trackbar)) return false;
  SetFocus(trackbar);
  return controls::UserMoveTrackbar(trackbar, position);
}

bool SelectListItems(HWND list, const std::vector<int>& indexes) {
  if (!Usable(list)) return false;
  SetFocus(list);
  return controls::UserSelectListItems(list, indexes);
}

bool DoubleClickListItem(HWND list, int index) {
  if (!Usable(list)) return false;
  SetFocus(list);
  return controls::UserActivateListItem(list, index);
}

bool ClickListColumn(HWND list, int column) {
  // Leaves the focus where it is, unlike the other list actions here.
  if (!Usable(list)) return false;
  return controls::UserClickListColumn(list, column);
}

// Plays the part of a dialog's message loop for one key: the control is asked what it wants, then
// either the dialog or the control gets the key.
bool Key(HWND control, int virtualKey) {
  if (!Usable(control)) return false;
  // Setting focus again would send needless focus messages to a control that already has it.
  if (GetFocus() != control) SetFocus(control);
  MSG msg = {control, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1, 0, {0, 0}};
  LRESULT wants = SendMessageW(control, WM_GETDLGCODE, static_cast<WPARAM>(virtualKey), reinterpret_cast<LPARAM>(&msg));
  bool dialogKey = virtualKey == VK_RETURN || virtualKey == VK_ESCAPE || virtualKey == VK_TAB;
  HWND dialog = GetParent(control);
  // Enter, Escape and Tab go to the dialog unless the control asks for all keys; for Tab,
  // DLGC_WANTTAB is enough. So Tab moves on from a plain edit field but reaches a control that
  // answers with that flag.
  if (dialogKey && !(wants & DLGC_WANTALLKEYS) && dialog && !(virtualKey == VK_TAB && (wants & DLGC_WANTTAB))) {
    // The dialog gets the key press alone; no WM_KEYUP follows on this path. True means the key
    // was delivered, not that it had an effect.
    IsDialogMessageW(dialog, &msg);
    return true;
  }
  SendMessageW(control, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
  // Bits 30 and 31 say that the key was down and is now being released; the 1 is the repeat count.
  SendMessageW(control, WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001));
  return true;
}

bool ClickToolbarButton(HWND toolbar, int commandId) {
  if (!Usable(toolbar)) return false;
  return controls::UserClickToolbarButton(toolbar, commandId);
}

// Just sends the notification: the window has to move its bar itself, for example with
// SetScrollPos. Disabled and hidden windows are accepted too. The position travels in 16 bits, so
// 70000 would arrive as 4464.
bool Scroll(HWND window, int bar, int code, int position) {
  if (!window || !IsWindow(window) || (bar != SB_HORZ && bar != SB_VERT)) return false;
  SendMessageW(window, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)), 0);
  return true;
}

// A null or destroyed handle gives an empty text.
std::wstring Text(HWND control) { return control && IsWindow(control) ? WindowText(control) : L""; }

bool Checked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND control) { return control && IsWindowEnabled(control); }
bool Visible(HWND control) { return control && IsWindowVisible(control); }

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // The length leaves out the terminating zero, hence the extra character below. An error is
    // negative and is treated as length 0.
    auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    items.push_back(text);
  }
  return items;
}

// -1 when no item is selected.
int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
int TrackbarPos(HWND trackbar) { return static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); }
int ProgressPos(HWND progress) { return static_cast<int>(SendMessageW(progress, PBM_GETPOS, 0, 0)); }

PBRANGE ProgressRange(HWND progress) {
  PBRANGE range{0, 0};
  // The return value carries just one limit, so both are taken from the structure.
  SendMessageW(progress, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  return range;
}

std::vector<std::wstring> ListColumns(HWND list) {
  std::vector<std::wstring> columns;
  // Asks for one column after another until the list refuses an index; the number of columns is
  // found that way.
  for (int i = 0;; ++i) {
    wchar_t text[256] = {};
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 256;
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column))) break;
    columns.push_back(text);
  }
  return columns;
}

std::vector<std::vector<std::wstring>> ListRows(HWND list) {
  std::vector<std::vector<std::wstring>> rows;
  auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // A list without columns still has item text in column 0, so at least one cell per row is read.
  size_t columns = std::max<size_t>(ListColumns(list).size(), 1);
  for (int i = 0; i < count; ++i) {
    std::vector<std::wstring> row;
    for (size_t c = 0; c < columns; ++c) row.push_back(ItemText(list, i, static_cast<int>(c)));
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> ListSelection(HWND list) {
  std::vector<int> selected;
  // The search starts behind the given index, so -1 begins at the first item, and -1 as the answer
  // ends it. With items 2 and 5 selected, i runs through 2, 5 and -1.
  for (int i = -1; (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                       MAKELPARAM(LVNI_SELECTED, 0)))) >= 0;) {
    selected.push_back(i);
  }
  return selected;
}

std::vector<ToolbarButton> ToolbarButtons(HWND toolbar) {
  std::vector<ToolbarButton> buttons;
  auto count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button = {};
    SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
    buttons.push_back({button.idCommand, button.fsState, button.fsStyle, button.iBitmap});
  }
  return buttons;
}

// Gives one line per child with class, id and quoted text, followed by its state, in the order of
// ChildrenOf. Meant for reading and comparing, so a changed format alters what callers see.
std::wstring Dump(HWND dialog) {
  std::wstring out = L"dialog \"" + WindowText(dialog) + L"\"\n";
  for (HWND child : controls::ChildrenOf(dialog)) {
    out += controls::ClassOf(child) + L" " + std::to_wstring(GetDlgCtrlID(child)) + L" \"" + WindowText(child) + L"\"";
    if (!IsWindowEnabled(child)) out += L" [disabled]";
    // Looks at the child's own style bit instead of calling Visible, so that a dialog not yet
    // shown does not mark its children as hidden.
    if (!(controls::StyleOf(child) & WS_VISIBLE)) out += L" [hidden]";
    if (IsClass(child, WC_BUTTONW) && SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED) out += L" [checked]";
    if (IsClass(child, TRACKBAR_CLASSW)) out += L" pos " + std::to_wstring(TrackbarPos(child));
    if (IsClass(child, WC_COMBOBOXW)) out += L" sel " + std::to_wstring(ComboSelection(child));
    out += L"\n";
  }
  return out;
}

}  // namespace win32::testcontrols
