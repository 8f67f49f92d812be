// Combo boxes: a list of texts with item data and one selection; the drop-down kind has an edit
// part whose text is the window text.
#include <algorithm>
#include <cwctype>

#include "controls_internal.h"

namespace win32::controls {
namespace {

// A combo box is held as a vector of items plus one selected index, while the text it shows is the
// ordinary window text kept by DefWindowProcW. ComboProc creates the state at WM_NCCREATE and then
// serves the CB_ messages from it; ShowSelection copies the selected item into the window text.
// User actions, typing and focus changes notify the parent, whereas selections made by message do
// not. Inserting and deleting shift the selected index so that it stays on the same item.
struct ComboItem {
  std::wstring text;
  LPARAM data = 0;
};

struct ComboState : State {
  std::vector<ComboItem> items;
  // Either CB_ERR (-1) or a valid index into items. ShowSelection indexes with it unchecked, so
  // code that changes items has to keep it in range.
  int selection = CB_ERR;
};

// Compares one wchar_t at a time after lowering the case, so texts of different length never
// match. The result for letters outside ASCII depends on the C locale.
bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The length test comes first so that a text shorter than the prefix is rejected. An empty prefix
// matches every text.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The kind is a number in the low two style bits, not a set of flags. CBS_DROPDOWNLIST is 3 and
// shares a bit with CBS_DROPDOWN (2), so it has to be compared for equality.
bool IsListOnly(HWND combo) { return (StyleOf(combo) & 0x3) == CBS_DROPDOWNLIST; }

// The index after start (wrapping) whose text matches; CB_ERR when none.
int Find(const ComboState& state, WPARAM start, LPCWSTR text, bool exact) {
  if (!text) return CB_ERR;
  int count = static_cast<int>(state.items.size());
  int first = static_cast<int>(static_cast<INT_PTR>(start));
  for (int n = 1; n <= count; ++n) {
    // With three items and start 1 the order is 2, 0, 1: the start item is tried last. A negative
    // start begins at 0. An empty list never enters the loop, so there is no division by zero.
    int i = ((first < 0 ? -1 : first) + n) % count;
    if (exact ? SameText(state.items[static_cast<size_t>(i)].text, text)
              : StartsWith(state.items[static_cast<size_t>(i)].text, text)) {
      return i;
    }
  }
  return CB_ERR;
}

// Goes straight to DefWindowProcW because ComboProc treats WM_SETTEXT on a list-only combo as a
// search. The empty text for "no selection" would then be looked up as an item instead of clearing
// the display.
void ShowSelection(HWND combo, const ComboState& state) {
  std::wstring text = state.selection >= 0 ? state.items[static_cast<size_t>(state.selection)].text : L"";
  DefWindowProcW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

bool UserSelectComboItem(HWND combo, int index) {
  auto state = StateAs<ComboState>(combo);
  if (!state || index < 0 || index >= static_cast<int>(state->items.size())) return false;
  state->selection = index;
  ShowSelection(combo, *state);
  // Sent last, so a parent that reads the selection or the text while handling it sees the new
  // values. It is also sent when the same item is chosen again.
  NotifyCommand(combo, CBN_SELCHANGE);
  return true;
}

LRESULT CALLBACK ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetState(window, Slot::kControl, std::make_shared<ComboState>());
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<ComboState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  auto count = static_cast<int>(state->items.size());
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      ComboItem item{lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", 0};
      int at = count;
      if (message == CB_INSERTSTRING) {
        // -1 appends, as does an index equal to the count; anything larger is an error. CBS_SORT
        // is not consulted for an insert at a given index.
        auto wanted = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (wanted > count) return CB_ERR;
        if (wanted >= 0) at = wanted;
      } else if (StyleOf(window) & CBS_SORT) {
        // Adding "b" to "a", "b", "c" gives 2, after the equal text. The order is by character
        // value, so case matters, and the binary search relies on the list already being in that
        // order.
        at = static_cast<int>(std::upper_bound(state->items.begin(), state->items.end(), item,
                                               [](const ComboItem& a, const ComboItem& b) { return a.text < b.text; }) -
                              state->items.begin());
      }
      state->items.insert(state->items.begin() + at, item);
      // With item 2 selected, an insert at 1 moves the selection to 3. CB_ERR is below every index
      // and stays as it is.
      if (state->selection >= at) ++state->selection;
      return at;
    }
    case CB_DELETESTRING: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= count) return CB_ERR;
      state->items.erase(state->items.begin() + index);
      if (state->selection == index) {
        state->selection = CB_ERR;
      } else if (state->selection > index) {
        // With item 3 selected, deleting item 1 leaves the selection at 2, which is the same item.
        --state->selection;
      }
      return count - 1;
    }
    case CB_RESETCONTENT:
      state->items.clear();
      state->selection = CB_ERR;
      // The text of a list-only combo mirrors its selection and has to go with it. The other kinds
      // keep what was typed.
      if (IsListOnly(window)) ShowSelection(window, *state);
      return 0;  // CB_OKAY
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return state->selection;
    case CB_SETCURSEL: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      // -1 is the usual way to clear the selection, so CB_ERR comes back both for that and for an
      // index out of range.
      state->selection = index >= 0 && index < count ? index : CB_ERR;
      ShowSelection(window, *state);
      return state->selection;
    }
    case CB_GETLBTEXT: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= count || !lParam) return CB_ERR;
      const std::wstring& text = state->items[static_cast<size_t>(index)].text;
      std::copy(text.begin(), text.end(), reinterpret_cast<LPWSTR>(lParam));  // the caller sized it
      reinterpret_cast<LPWSTR>(lParam)[text.size()] = L'\0';
      return static_cast<LRESULT>(text.size());
    }
    // The length leaves out the terminator, which CB_GETLBTEXT does write, so a buffer needs one
    // character more.
    case CB_GETLBTEXTLEN: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= count) return CB_ERR;
      return static_cast<LRESULT>(state->items[static_cast<size_t>(index)].text.size());
    }
    case CB_GETITEMDATA: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= count) return CB_ERR;
      // Stored data of -1 looks the same as CB_ERR to the caller.
      return state->items[static_cast<size_t>(index)].data;
    }
    case CB_SETITEMDATA: {
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (index < 0 || index >= count) return CB_ERR;
      state->items[static_cast<size_t>(index)].data = lParam;
      return 0;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(*state, wParam, reinterpret_cast<LPCWSTR>(lParam), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      // Matches by prefix, beginning after wParam. When nothing matches, the old selection and
      // text remain.
      int found = Find(*state, wParam, reinterpret_cast<LPCWSTR>(lParam), false);
      if (found == CB_ERR) return CB_ERR;
      state->selection = found;
      ShowSelection(window, *state);
      return found;
    }
    // Accepted without effect: no drop-down, text limit or edit selection is stored.
    case CB_SHOWDROPDOWN:
    case CB_LIMITTEXT:
    case CB_SETEDITSEL:
      return TRUE;
    case WM_SETTEXT:
      if (IsListOnly(window)) {
        // A list-only combo can show only the text of one of its items, so setting the text
        // selects the first item that matches in full, ignoring case. The window then takes the
        // item's own spelling. Other kinds fall through to the default handling.
        int found = Find(*state, static_cast<WPARAM>(-1), reinterpret_cast<LPCWSTR>(lParam), true);
        if (found == CB_ERR) return CB_ERR;
        state->selection = found;
        ShowSelection(window, *state);
        return TRUE;
      }
      break;
    case WM_CHAR: {
      if (IsListOnly(window)) return 0;
      int length = GetWindowTextLengthW(window);
      // One extra character makes room for the terminator GetWindowTextW writes; the resize below
      // drops it again. No caret is kept, so typing and backspace work at the end of the text.
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      GetWindowTextW(window, text.data(), length + 1);
      text.resize(static_cast<size_t>(length));
      if (wParam == L'\b') {
        if (!text.empty()) text.pop_back();
      } else if (wParam >= 0x20) {
        text += static_cast<wchar_t>(wParam);
      }
      DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // Both notifications follow the store, so a handler that reads the window text gets the
      // edited one.
      NotifyCommand(window, CBN_EDITUPDATE);
      NotifyCommand(window, CBN_EDITCHANGE);
      return 0;
    }
    case WM_SETFOCUS:
      NotifyCommand(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyCommand(window, CBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // Asks a dialog to pass on characters and arrow keys instead of using them for navigation.
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32::controls
