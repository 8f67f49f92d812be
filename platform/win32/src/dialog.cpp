// Dialogs from registered templates, modal and modeless, the dialog items, and message boxes.
#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

#include "controls_internal.h"
#include "platform/win32/standin/dialogs.h"
#include "platform/win32/standin/testcontrols.h"
#include "window_internal.h"

namespace win32::controls {
namespace {

// Messages one modal pump hands out before it counts the queue as settled: a window that posts
// to itself for ever must not keep a dialog open.
constexpr int kPumpBound = 10000;

// Dialog templates by module and by the key that KeyOf makes. Take the lock for each use of the
// map; AddDialogResource and FindTemplate both copy the template under it, so no reference into
// the map gets out.
struct Templates {
  std::mutex lock;
  std::map<std::pair<HMODULE, std::wstring>, DialogTemplate> byName;
};

// Made on first use and never destroyed, so it can still be used while the process exits.
Templates& AllTemplates() {
  static auto* templates = new Templates;
  return *templates;
}

// Gives numbered and named resources one key space: id 101 becomes "#101", and so does the string
// "#101". Names are lower-cased, so "About" and "ABOUT" find the same template.
std::wstring KeyOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  std::wstring key = name ? name : L"";
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

bool FindTemplate(HMODULE module, LPCWSTR name, DialogTemplate* out) {
  Templates& all = AllTemplates();
  std::lock_guard<std::mutex> guard(all.lock);
  auto it = all.byName.find({module, KeyOf(name)});
  // Templates registered under a null module serve as a fallback for every module; the module's
  // own template goes first.
  if (it == all.byName.end() && module != nullptr) it = all.byName.find({nullptr, KeyOf(name)});
  if (it == all.byName.end()) return false;
  *out = it->second;
  return true;
}

// Hands the state from CreateDialogFrom to DialogProc, which meets the new window inside
// CreateWindowExW, before its handle has been returned. It is per thread because creation sends
// WM_NCCREATE on the calling thread.
thread_local std::shared_ptr<DialogState> t_pending;

std::mutex g_handlerLock;
testcontrols::ModalHandler& Handler() {
  static auto* handler = new testcontrols::ModalHandler;
  return *handler;
}

// Guards the list of dialog windows, which DialogProc fills at WM_NCCREATE and empties at
// WM_NCDESTROY. A dialog that was ended but not yet destroyed is still in it.
std::mutex g_liveLock;
std::vector<HWND>& Live() {
  static auto* live = new std::vector<HWND>;
  return *live;
}

// Turns dialog units into pixels with integer division: 240 wide is 240 * 6 / 4 = 360, and 80 high
// is 80 * 13 / 8 = 130.
int Units(int value, int base, int per) { return value * base / per; }

// Tests the child's own WS_VISIBLE bit, since CreateDialogFrom asks while the dialog itself is
// still hidden.
HWND FirstTabStop(HWND dialog) {
  for (HWND child : ChildrenOf(dialog)) {
    DWORD style = StyleOf(child);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

void NextTabStop(HWND dialog) {
  std::vector<HWND> children = ChildrenOf(dialog);
  HWND focus = GetFocus();
  auto at = std::find(children.begin(), children.end(), focus);
  size_t start = at == children.end() ? children.size() : static_cast<size_t>(at - children.begin());
  // Walks on from the focused child and wraps round: with four children and the focus on index 3
  // it tries 0, 1, 2 and then 3 again. Without children the loop doesn't run, which also keeps the
  // remainder from dividing by zero.
  for (size_t n = 1; n <= children.size(); ++n) {
    HWND next = children[(start + n) % children.size()];
    DWORD style = StyleOf(next);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
      SetFocus(next);
      return;
    }
  }
}

// Closes the box with the id of the button pressed. Ids that belong to no item are ignored, so a
// Yes/No box can't be cancelled by Escape or WM_CLOSE.
INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  auto state = StateAs<DialogState>(box, Slot::kDialog);
  if (!state) return FALSE;
  int id = LOWORD(wParam);
  if (GetDlgItem(box, id)) {
    EndDialog(box, id);
  } else if (id == IDCANCEL && (state->boxType & MB_TYPEMASK) == MB_OK) {
    EndDialog(box, IDOK);  // Escape closes a box with only OK
  }
  return TRUE;
}

}  // namespace

// Returns a copy, so the caller can walk it while dialogs open and close.
std::vector<HWND> LiveDialogs() {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return Live();
}

// Window procedure of the dialog class. The application's procedure sees a message first, and a
// nonzero result from it becomes the message's result; zero lets the default handling below run.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && t_pending) {
    SetState(window, Slot::kDialog, t_pending);
    // Cleared at once, so another dialog created while this one is still being built can't pick up
    // the same state.
    t_pending.reset();
    std::lock_guard<std::mutex> guard(g_liveLock);
    Live().push_back(window);
  }
  if (message == WM_NCDESTROY) {
    std::lock_guard<std::mutex> guard(g_liveLock);
    // Runs before the application's procedure sees WM_NCDESTROY, so by then the dialog is no
    // longer listed as live.
    Live().erase(std::remove(Live().begin(), Live().end(), window), Live().end());
  }
  auto state = StateAs<DialogState>(window, Slot::kDialog);
  if (state && state->proc && message != WM_NCCREATE) {
    INT_PTR result = state->proc(window, message, wParam, lParam);
    if (result) return result;
  }
  switch (message) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(window, IDCANCEL);
      // Closing is only a request, sent as a press of Cancel even when there is no such button.
      // The dialog stays open unless its procedure acts on the command.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL:
      NextTabStop(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Builds the window and its items, then sends WM_INITDIALOG. It returns null when a window can't
// be made or when the dialog was destroyed while starting; a dialog that merely called EndDialog
// still comes back, with state->ended set.
HWND CreateDialogFrom(const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param,
                      const std::shared_ptr<DialogState>& state) {
  state->proc = proc;
  state->initParam = param;
  int width = Units(dialog.cx, 6, 4), height = Units(dialog.cy, 13, 8);
  int x = Units(dialog.x, 6, 4), y = Units(dialog.y, 13, 8);
  // A modal dialog is always centred, whatever its template says: over the parent's rectangle, or
  // in the work area when there is no parent to measure.
  if ((dialog.style & DS_CENTER) || state->modal) {
    RECT around{};
    if (!parent || !GetWindowRect(parent, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    x = around.left + (around.right - around.left - width) / 2;
    y = around.top + (around.bottom - around.top - height) / 2;
  }
  t_pending = state;
  // WS_VISIBLE is held back so that the dialog appears only after its items exist and
  // WM_INITDIALOG has run.
  HWND window = CreateWindowExW(0, WC_DIALOG, dialog.caption.c_str(), dialog.style & ~static_cast<DWORD>(WS_VISIBLE),
                                x, y, width, height, parent, nullptr, nullptr, nullptr);
  // Normally already taken by DialogProc; this covers a creation that failed before WM_NCCREATE,
  // whose state would otherwise go to the thread's next dialog.
  t_pending.reset();
  if (!window) return nullptr;
  for (const DialogItem& item : dialog.items) {
    DWORD style = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(), style,
                                   Units(item.x, 6, 4), Units(item.y, 13, 8), Units(item.cx, 6, 4),
                                   Units(item.cy, 13, 8), window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    if (!control) {
      win32::window::LogWindowError("dialog \"" + std::string(dialog.caption.begin(), dialog.caption.end()) +
                                    "\": no control of class " +
                                    std::string(item.className.begin(), item.className.end()) + "; not shown");
      // One item that can't be made fails the whole dialog, and destroying the window takes the
      // items made so far with it.
      DestroyWindow(window);
      return nullptr;
    }
  }
  HWND first = FirstTabStop(window);
  LRESULT focus = SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(window)) return nullptr;  // the dialog ended itself while it started
  // A nonzero answer to WM_INITDIALOG asks for the default focus; a procedure that has set the
  // focus itself returns FALSE. The control is checked again because the procedure may have
  // destroyed it.
  if (focus && first && IsWindow(first)) SetFocus(first);
  if ((dialog.style & WS_VISIBLE) && !state->ended) ShowWindow(window, SW_SHOW);
  return window;
}

// Runs a modal dialog to its end without ever waiting for input: the test's handler acts first,
// then the queued messages run, and a dialog still open after that is answered here. The window is
// destroyed on the way out, and the result is read from the shared state, which outlives it.
INT_PTR RunModal(HWND dialog, HWND owner, const std::shared_ptr<DialogState>& state) {
  // Remembered so that an owner that was already disabled, for instance by an outer modal dialog,
  // isn't enabled too early.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  if (!state->ended) ShowWindow(dialog, SW_SHOW);
  testcontrols::ModalHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_handlerLock);
    // Copied under the lock and called outside it, so the handler may open another modal dialog or
    // call SetModalHandler without a deadlock.
    handler = Handler();
  }
  if (handler && !state->ended && IsWindow(dialog)) handler(dialog);
  // What the handler left in the queue runs now; once it is settled nobody else can answer.
  MSG msg;
  for (int n = 0; n < kPumpBound && !state->ended && IsWindow(dialog) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
       ++n) {
    if (msg.message == WM_QUIT) {
      // Posted again so that the outer message loop also sees the quit; this dialog is then
      // answered as if its queue had settled.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (!state->ended && IsWindow(dialog)) {
    // A message box takes its default button, while any other dialog gets a Cancel press, so its
    // own procedure can clean up and choose the result.
    if (state->messageBox) {
      EndDialog(dialog, state->defaultButton);
    } else {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
  }
  // The procedure may have ignored Cancel, or the window may have been destroyed without
  // EndDialog; both count as IDCANCEL.
  if (!state->ended) {
    state->ended = true;
    state->result = IDCANCEL;
  }
  // Done before the dialog is destroyed: a disabled owner can't be activated, and the activation
  // could go to another window.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (owner && IsWindow(owner)) SetForegroundWindow(owner);
  return state->result;
}

}  // namespace win32::controls

namespace win32 {

// Registering the same module and name again replaces the earlier template. Dialogs already open
// keep their own copy.
void AddDialogResource(HMODULE module, LPCWSTR name, const DialogTemplate& dialog) {
  controls::Templates& all = controls::AllTemplates();
  std::lock_guard<std::mutex> guard(all.lock);
  all.byName[{module, controls::KeyOf(name)}] = dialog;
}

}  // namespace win32

namespace win32::testcontrols {

// One handler serves the whole process; an empty one leaves each modal dialog to its queue and the
// default answer.
void SetModalHandler(ModalHandler handler) {
  std::lock_guard<std::mutex> guard(controls::g_handlerLock);
  controls::Handler() = std::move(handler);
}

}  // namespace win32::testcontrols

using namespace win32::controls;

namespace {

std::shared_ptr<DialogState> StateFor(LPCWSTR templateName, bool modal) {
  auto state = std::make_shared<DialogState>();
  state->modal = modal;
  if (IS_INTRESOURCE(templateName)) {
    state->resourceId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(templateName));
  } else if (templateName) {
    state->resourceName = templateName;
  }
  return state;
}

// For log lines only: ids print as numbers, and characters outside ASCII don't survive the
// narrowing.
std::string Narrow(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::wstring wide = name ? name : L"";
  return std::string(wide.begin(), wide.end());
}

}  // namespace

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  win32::DialogTemplate dialog;
  if (!FindTemplate(instance, templateName, &dialog)) {
    win32::window::LogWindowError("no dialog resource " + Narrow(templateName));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogFrom(dialog, parent, proc, param, StateFor(templateName, false));
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  win32::DialogTemplate dialog;
  if (!FindTemplate(instance, templateName, &dialog)) {
    win32::window::LogWindowError("no dialog resource " + Narrow(templateName));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  auto state = StateFor(templateName, true);
  HWND window = CreateDialogFrom(dialog, parent, proc, param, state);
  // A dialog destroyed during its start can still have a result, if EndDialog was called first; -1
  // means that it failed.
  if (!window) return state->ended ? state->result : -1;
  return RunModal(window, parent, state);
}

// Only records the result and hides the window, so it may be called from inside the dialog's own
// procedure, even during WM_INITDIALOG. RunModal destroys a modal dialog afterwards; a modeless
// one lives on hidden until DestroyWindow is called.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto state = StateAs<DialogState>(dialog, Slot::kDialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  state->ended = true;
  state->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Looks at the children in order, so the first one wins when ids repeat. A miss sets the last
// error, which the helpers below rely on instead of setting their own.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND child : ChildrenOf(dialog)) {
    if (GetWindowLongPtrW(child, GWLP_ID) == static_cast<LONG_PTR>(id)) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID)); }

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  // Emptied first, so a missing item leaves an empty string and not the buffer's old content.
  if (text && maxCount > 0) text[0] = L'\0';
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                               reinterpret_cast<LPARAM>(text)))
              : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
  // when not.
  std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Reads leading spaces, a minus sign if signed, and then digits up to the first other character,
// so "12 px" gives 12. Since 0 is also a valid number, only translated tells it from a failure.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  wchar_t text[32] = {};
  GetDlgItemTextW(dialog, id, text, 32);
  std::wstring s(text);
  size_t i = 0;
  while (i < s.size() && s[i] == L' ') ++i;
  bool negative = false;
  if (isSigned && i < s.size() && s[i] == L'-') {
    negative = true;
    ++i;
  }
  if (i >= s.size() || !std::iswdigit(static_cast<wint_t>(s[i]))) return 0;
  unsigned long long value = 0;
  for (; i < s.size() && std::iswdigit(static_cast<wint_t>(s[i])); ++i) {
    value = value * 10 + static_cast<unsigned>(s[i] - L'0');
    // Checked after each digit, so the 64-bit value can't overflow however long the text is.
    // Signed input may reach 2147483648 here because "-2147483648" is valid; without the minus
    // sign the check after the loop refuses it.
    if (value > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  if (isSigned && !negative && value > 0x7FFFFFFFull) return 0;
  if (translated) *translated = TRUE;
  // A negative number comes back as its 32-bit pattern: "-5" gives 4294967291, which the caller
  // casts to int.
  return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing item gives 0, the same as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Clears every button of the range except the chosen one. Gaps in the ids are skipped, and a check
// outside the range leaves all of them cleared.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (int id = first; id <= last; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) continue;
    found = true;
    SendMessageW(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return found ? TRUE : FALSE;
}

// Uses the same 6/4 and 13/8 ratios as Units, so the result matches how CreateDialogFrom places
// items; keep the two in step. The rectangle {0, 0, 240, 80} becomes {0, 0, 360, 130}.
BOOL MapDialogRect(HWND, LPRECT rect) {
  if (!rect) return FALSE;
  rect->left = rect->left * 6 / 4;
  rect->right = rect->right * 6 / 4;
  rect->top = rect->top * 13 / 8;
  rect->bottom = rect->bottom * 13 / 8;
  return TRUE;
}

// Builds a template in memory and runs it through the same path as other modal dialogs, so the
// modal handler sees message boxes too. Returns the id of the button that closed the box, or 0
// when it couldn't be made.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  struct Button {
    int id;
    const wchar_t* text;
  };
  std::vector<Button> buttons;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, L"&Yes"}, {IDNO, L"&No"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}}; break;
    default: buttons = {{IDOK, L"OK"}}; break;
  }
  // The default button's number sits in bits 8 to 11. It is capped at the last button:
  // MB_DEFBUTTON3 on a Yes/No box gives min(2, 1) = 1, which is No.
  size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  win32::DialogTemplate box;
  box.caption = caption ? caption : L"Error";
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  box.cx = 240;
  box.cy = 80;
  box.items.push_back({WC_STATICW, text ? text : L"", 0xFFFF, SS_LEFT, 10, 10, 220, 40});
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    // Buttons are 50 units wide and 60 apart, so three start at 10, 70 and 130 and fit in the
    // box's 240.
    box.items.push_back({WC_BUTTONW, buttons[i].text, buttons[i].id, style,
                         static_cast<short>(10 + 60 * i), 58, 50, 14});
  }
  auto state = std::make_shared<DialogState>();
  state->modal = true;
  state->messageBox = true;
  state->boxType = type;
  // RunModal answers with this id when neither the handler nor the queue has closed the box.
  state->defaultButton = buttons[defaultIndex].id;
  HWND window = CreateDialogFrom(box, owner, MessageBoxProc, 0, state);
  if (!window) return 0;
  return static_cast<int>(RunModal(window, owner, state));
}

BOOL MessageBeep(UINT) { return TRUE; }
