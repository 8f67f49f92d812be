// Internals of the controls and dialogs: the state each control window keeps in the layer, the
// notifications to its parent, and the hook that drops what a window leaves when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commctrl.h"
#include "windows.h"
#include "platform/win32/standin/dialogs.h"

namespace win32::controls {

// Base of the state of one control (or dialog, or window's scroll bars).
struct State {
  virtual ~State() = default;
};

enum class Slot { kControl, kScroll, kDialog, kMenu };

void SetState(HWND window, Slot slot, std::shared_ptr<State> state);
std::shared_ptr<State> GetState(HWND window, Slot slot);
template <class T>
std::shared_ptr<T> StateAs(HWND window, Slot slot = Slot::kControl) {
  return std::dynamic_pointer_cast<T>(GetState(window, slot));
}
// Everything the layer kept for a window that is gone (called by the window table).
void ForgetWindow(HWND window);

// Whether the window's scroll bars show (ShowScrollBar).
void ScrollBarsShown(HWND window, bool* horizontal, bool* vertical);

// Registers the system classes once; called before the first window is made.
void EnsureSystemClasses();

// WM_COMMAND (id, code) to the control's parent, with the control's handle.
void NotifyCommand(HWND control, WORD code);
// WM_NOTIFY to the parent with the header filled from the control; the parent's result.
LRESULT NotifyParent(HWND control, NMHDR* header, int code);

// The direct children of a window in the order they were made.
std::vector<HWND> ChildrenOf(HWND parent);
DWORD StyleOf(HWND window);
std::wstring ClassOf(HWND window);
bool IsClass(HWND window, const wchar_t* className);

// Copies text into a caller's buffer of maxCount characters (terminated); the count copied.
int CopyOut(const std::wstring& text, LPWSTR buffer, int maxCount);

// The window procedures of the system classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);

// A user's actions on the common controls, for the test driver: each changes the control as
// the user would and notifies the parent as the control does. False when the control is not of
// the kind or the target does not exist.
bool UserSelectComboItem(HWND combo, int index);
bool UserMoveTrackbar(HWND trackbar, int position);
bool UserSelectListItems(HWND list, const std::vector<int>& indexes);
bool UserActivateListItem(HWND list, int index);
bool UserClickListColumn(HWND list, int column);
bool UserClickToolbarButton(HWND toolbar, int commandId);

// Dialogs (dialog.cpp) for the message boxes and the test driver.
struct DialogState : State {
  DLGPROC proc = nullptr;
  LPARAM initParam = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  WORD resourceId = 0;
  std::wstring resourceName;
  bool messageBox = false;
  UINT boxType = 0;
  int defaultButton = IDOK;
};
HWND CreateDialogFrom(const ::win32::DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param,
                      const std::shared_ptr<DialogState>& state);
INT_PTR RunModal(HWND dialog, HWND owner, const std::shared_ptr<DialogState>& state);
// Every live dialog of this process, oldest first.
std::vector<HWND> LiveDialogs();

}  // namespace win32::controls
