// The test driver of dialogs and controls, not part of the Win32 API: modal dialogs and message
// boxes handed to the test as they open, and a user's actions on controls (clicks, typing,
// choices, track bar moves, list selections and keys, tool bar buttons, scrolling), each sent as
// the system sends them so that the owner hears the same notifications; and readers of what a
// user sees. Every action runs on the calling thread, which owns the windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"
#include "commctrl.h"

namespace win32::testcontrols {

// Called inside every modal dialog and message box once it is initialised and shown, with its
// window: the test reads and acts on it (ending it, or leaving it to be cancelled). Null clears.
using ModalHandler = std::function<void(HWND dialog)>;
void SetModalHandler(ModalHandler handler);

// The newest live dialog made from that resource id (or name) of the program; null when none.
HWND FindDialog(WORD resourceId);
HWND FindDialog(const std::wstring& resourceName);
// The resource id of a dialog (0 for a message box or a name).
WORD DialogResourceOf(HWND dialog);
bool IsMessageBox(HWND dialog);
// The text and the button ids of a message box, and its type flags.
std::wstring MessageBoxText(HWND box);
UINT MessageBoxType(HWND box);

// Actions: false when the control is missing, disabled or hidden (a user could not do it).
bool Click(HWND control);                              // buttons, check boxes, radios
bool ClickItem(HWND dialog, int id);
bool Type(HWND control, const std::wstring& text);     // edit boxes and editable combo boxes
bool Focus(HWND control);                              // as a click or Tab would
bool SelectComboItem(HWND combo, int index);
bool MoveTrackbar(HWND trackbar, int position);
bool SelectListItems(HWND list, const std::vector<int>& indexes);
bool DoubleClickListItem(HWND list, int index);
bool ClickListColumn(HWND list, int column);
// A key pressed while the control has the focus, routed as the dialog manager routes it: Enter,
// Escape and Tab go to the dialog unless the control asks for them (WM_GETDLGCODE).
bool Key(HWND control, int virtualKey);
bool ClickToolbarButton(HWND toolbar, int commandId);
// The scroll bar of a window moved (WM_HSCROLL / WM_VSCROLL with the code and position).
bool Scroll(HWND window, int bar, int code, int position = 0);

// Readers.
std::wstring Text(HWND control);
bool Checked(HWND button);
bool Enabled(HWND control);
bool Visible(HWND control);
std::vector<std::wstring> ComboItems(HWND combo);
int ComboSelection(HWND combo);
int TrackbarPos(HWND trackbar);
int ProgressPos(HWND progress);
PBRANGE ProgressRange(HWND progress);
std::vector<std::wstring> ListColumns(HWND list);
std::vector<std::vector<std::wstring>> ListRows(HWND list);
std::vector<int> ListSelection(HWND list);
struct ToolbarButton {
  int commandId = 0;
  BYTE state = 0;
  BYTE style = 0;
  int image = 0;
};
std::vector<ToolbarButton> ToolbarButtons(HWND toolbar);
struct ScrollBarState {
  bool shown = false;
  SCROLLINFO info{};
};
ScrollBarState ScrollState(HWND window, int bar);
// The resource id of a cursor or icon from LoadCursorW / LoadIconW (0 for others).
WORD CursorResource(HCURSOR cursor);
// A dialog's controls, one line each: class, id, text, and [disabled] [hidden] [checked], for
// golden comparisons.
std::wstring Dump(HWND dialog);

}  // namespace win32::testcontrols
