// The state table of controls, the system classes, and the simple controls: buttons, edit boxes
// and static texts.
#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

#include "controls_internal.h"
#include "window_internal.h"

namespace win32::controls {
namespace {

// Keeps the state of each control in one table keyed by window and slot, and implements the
// button, edit and static window procedures on top of it. EnsureSystemClasses ties class names to
// procedures; each procedure here creates its state at WM_NCCREATE and looks it up again for later
// messages, until ForgetWindow drops everything the window had. User actions change the state or
// text first and then reach the parent through NotifyCommand, which sends synchronously. The
// table's lock covers the map only, not the fields of the states in it.
struct StateTable {
  std::mutex lock;
  std::map<std::pair<HWND, Slot>, std::shared_ptr<State>> states;
};

StateTable& States() {
  static auto* table = new StateTable;  // never destroyed: windows go during exit
  return *table;
}

// check stays within 0 to 2 and pushed is 0 or 4, so BM_GETSTATE can OR them without overlap:
// checked and pushed gives 5.
struct ButtonState : State {
  UINT check = BST_UNCHECKED;
  UINT pushed = 0;
};

// The selection is only stored and reported back; typing and EM_REPLACESEL work at the end of the
// text whatever it says.
struct EditState : State {
  UINT limit = 0x7FFFFFFE;
  DWORD selStart = 0, selEnd = 0;
};

// The handle is kept but not owned: nothing here frees it, and setting another one returns the
// previous handle to the sender.
struct StaticState : State {
  HANDLE image = nullptr;
};

// The type is a number in the masked style bits, not a set of flags, so it has to be compared for
// equality.
DWORD ButtonType(HWND button) { return StyleOf(button) & BS_TYPEMASK; }

bool IsAutoRadio(HWND window) { return IsClass(window, WC_BUTTONW) && ButtonType(window) == BS_AUTORADIOBUTTON; }

// The siblings of a control in its group: from the nearest WS_GROUP control at or before it up to
// the next WS_GROUP control.
std::vector<HWND> GroupOf(HWND control) {
  std::vector<HWND> siblings = ChildrenOf(GetParent(control));
  auto self = std::find(siblings.begin(), siblings.end(), control);
  // A control that is not among its parent's children forms a group of its own, so callers get at
  // least the control itself.
  if (self == siblings.end()) return {control};
  auto first = self;
  while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  // The search starts after the control, so its own WS_GROUP does not end its group. With children
  // A (WS_GROUP), B, C (WS_GROUP), D, asking for B gives A and B, asking for C gives C and D.
  auto last = self + 1;
  while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

// Shared by BM_CLICK and the space key. Only the automatic types change their check mark here; the
// others just notify, and the parent sets the mark if it wants one.
void Click(HWND button) {
  if (!IsWindowEnabled(button)) return;
  auto state = StateAs<ButtonState>(button);
  if (!state) return;
  switch (ButtonType(button)) {
    case BS_AUTOCHECKBOX:
      state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0.
      state->check = (state->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND other : GroupOf(button)) {
        // Sent as a message, so it passes through the sibling's window procedure. BM_SETCHECK does
        // not notify, so the parent hears one BN_CLICKED, not one per sibling.
        if (other != button && IsAutoRadio(other)) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      state->check = BST_CHECKED;
      break;
    default:
      break;
  }
  // Comes last: a parent that asks for BM_GETCHECK in its handler sees the new mark, and nothing
  // touches the button after a handler that may have destroyed it.
  NotifyCommand(button, BN_CLICKED);
}

}  // namespace

// A null state removes the entry; a state for an occupied slot replaces the old one.
void SetState(HWND window, Slot slot, std::shared_ptr<State> state) {
  StateTable& table = States();
  std::lock_guard<std::mutex> guard(table.lock);
  if (state) {
    table.states[{window, slot}] = std::move(state);
  } else {
    table.states.erase({window, slot});
  }
}

// Returns a shared copy, so the state outlives a ForgetWindow that happens while the caller still
// uses it. Null when the slot is empty.
std::shared_ptr<State> GetState(HWND window, Slot slot) {
  StateTable& table = States();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.states.find({window, slot});
  return it == table.states.end() ? nullptr : it->second;
}

void ForgetWindow(HWND window) {
  std::vector<std::shared_ptr<State>> doomed;  // destroyed outside the lock: they may call the layer
  StateTable& table = States();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    // Keys sort by window, then slot, so one window's entries lie side by side. Starting at
    // kControl relies on it being the lowest slot; a slot sorting before it would be left behind.
    for (auto it = table.states.lower_bound({window, Slot::kControl});
         it != table.states.end() && it->first.first == window;) {
      doomed.push_back(std::move(it->second));
      it = table.states.erase(it);
    }
  }
}

// May be called any number of times and from several threads: the first call registers, and
// concurrent callers wait until it is done.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const wchar_t* name;
      WNDPROC proc;
    } entries[] = {
        {WC_BUTTONW, ButtonProc},          {WC_EDITW, EditProc},         {WC_STATICW, StaticProc},
        {WC_COMBOBOXW, ComboProc},         {TRACKBAR_CLASSW, TrackbarProc}, {PROGRESS_CLASSW, ProgressProc},
        {UPDOWN_CLASSW, UpDownProc},       {WC_LISTVIEWW, ListViewProc}, {TOOLBARCLASSNAMEW, ToolbarProc},
        {WC_DIALOG, DialogProc},
    };
    for (const Entry& e : entries) {
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = e.proc;
      wc.lpszClassName = e.name;
      RegisterClassExW(&wc);
    }
  });
}

// Packs the control's id into the low word and the code into the high word: id 10 with EN_CHANGE
// (0x0300) arrives as 0x0300000A. Without a parent nothing is sent.
void NotifyCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

// Fills only the common header, which may be the first member of a larger structure the caller has
// prepared. The result is the parent's answer, or 0 without a parent.
LRESULT NotifyParent(HWND control, NMHDR* header, int code) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = static_cast<UINT>(code);
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Ignores case, as window class names do. ClassOf cuts names at 63 characters, so a longer class
// name would not match.
bool IsClass(HWND window, const wchar_t* className) {
  std::wstring a = ClassOf(window), b = className;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// Cuts the text to fit and always ends it when there is room for a NUL: "abcdef" with maxCount 4
// writes "abc" and returns 3, the NUL not counted.
int CopyOut(const std::wstring& text, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int count = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy(text.begin(), text.begin() + count, buffer);
  buffer[count] = L'\0';
  return count;
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // The state exists before the default handling goes on, so later messages of the creation
      // find it. The break matters: the default procedure's result decides whether the window is
      // created.
      SetState(window, Slot::kControl, std::make_shared<ButtonState>());
      break;
    case BM_GETCHECK:
      if (auto state = StateAs<ButtonState>(window)) return state->check;
      return 0;
    case BM_SETCHECK:
      // The remainder keeps the mark within the three values that the cycle in Click expects.
      if (auto state = StateAs<ButtonState>(window)) state->check = static_cast<UINT>(wParam) % 3;
      return 0;
    case BM_GETSTATE:
      if (auto state = StateAs<ButtonState>(window)) return state->check | state->pushed;
      return 0;
    case BM_SETSTATE:
      if (auto state = StateAs<ButtonState>(window)) state->pushed = wParam ? 4 : 0;
      return 0;
    case BM_CLICK:
      Click(window);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) Click(window);
      return 0;
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(window);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetState(window, Slot::kControl, std::make_shared<EditState>());
      break;
    case WM_SETTEXT: {
      // The text is stored before the notifications, so a parent reading it in EN_UPDATE or
      // EN_CHANGE gets the new one. Typing and EM_REPLACESEL also end up here, which is why they
      // do not notify of changes themselves.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      NotifyCommand(window, EN_UPDATE);
      NotifyCommand(window, EN_CHANGE);
      return result;
    }
    case WM_CHAR: {
      if (StyleOf(window) & ES_READONLY) return 0;
      auto state = StateAs<EditState>(window);
      int length = GetWindowTextLengthW(window);
      // One character more than the length, for the NUL that GetWindowTextW writes; the resize
      // below cuts it off again.
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      GetWindowTextW(window, text.data(), length + 1);
      text.resize(static_cast<size_t>(length));
      auto c = static_cast<wchar_t>(wParam);
      if (c == L'\b') {
        if (text.empty()) return 0;
        text.pop_back();
      } else if (c == L'\r' && !(StyleOf(window) & ES_MULTILINE)) {
        return 0;
      } else {
        // Enter is handled as a line feed and stored as a pair: "ab" becomes "ab\r\n".
        if (c == L'\r') c = L'\n';
        if ((StyleOf(window) & ES_NUMBER) && !std::iswdigit(static_cast<wint_t>(c))) return 0;
        // Checked before appending: with a limit of 3 the third character still goes in and the
        // fourth brings EN_MAXTEXT. Only typing is limited, not WM_SETTEXT or EM_REPLACESEL.
        if (state && text.size() >= state->limit) {
          NotifyCommand(window, EN_MAXTEXT);
          return 0;
        }
        if (c == L'\n') text += L'\r';
        text += c;
      }
      SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      return 0;
    }
    case WM_SETFOCUS:
      NotifyCommand(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyCommand(window, EN_KILLFOCUS);
      return 0;
    case EM_SETREADONLY: {
      DWORD style = StyleOf(window);
      style = wParam ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
      SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
      return TRUE;
    }
    case EM_LIMITTEXT:
      // Zero stands for no particular limit and restores the default.
      if (auto state = StateAs<EditState>(window)) state->limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      if (auto state = StateAs<EditState>(window)) return state->limit;
      return 0;
    case EM_SETSEL:
      if (auto state = StateAs<EditState>(window)) {
        state->selStart = static_cast<DWORD>(wParam);
        state->selEnd = static_cast<DWORD>(lParam);
      }
      return 0;
    case EM_GETSEL:
      if (auto state = StateAs<EditState>(window)) {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = state->selStart;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = state->selEnd;
        // The packed result holds just the low 16 bits of each position; larger ones come through
        // whole only by the two pointers, either of which may be null.
        return MAKELONG(state->selStart, state->selEnd);
      }
      return 0;
    case EM_REPLACESEL: {
      // The caret is kept at the end here: replacing appends.
      int length = GetWindowTextLengthW(window);
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      GetWindowTextW(window, text.data(), length + 1);
      text.resize(static_cast<size_t>(length));
      if (lParam) text += reinterpret_cast<LPCWSTR>(lParam);
      SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      if (StyleOf(window) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
      return code;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetState(window, Slot::kControl, std::make_shared<StaticState>());
      break;
    case STM_SETICON:
    case STM_SETIMAGE: {
      auto state = StateAs<StaticState>(window);
      if (!state) return 0;
      HANDLE previous = state->image;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam, where wParam is the
      // image type, which is not looked at here.
      state->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      if (auto state = StateAs<StaticState>(window)) return reinterpret_cast<LRESULT>(state->image);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32::controls

// The requested set of classes is ignored: every class in the table is registered, and the call
// succeeds even with a null argument.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  win32::controls::EnsureSystemClasses();
  return TRUE;
}

void InitCommonControls() { win32::controls::EnsureSystemClasses(); }
