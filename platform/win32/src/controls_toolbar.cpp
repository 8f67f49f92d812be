// Tool bars (buttons with a command id, an image index, a state and a style, laid out in one
// row) and image lists (headless: they count their images).
#include <algorithm>
#include <mutex>
#include <set>

#include "controls_internal.h"

namespace win32::controls {
namespace {

// Keeps a tool bar as plain data and answers the TB_ messages from it; nothing here draws.
// ToolbarProc attaches a ToolbarState when the window is created, and later messages read or
// change that state, finding buttons by command id through IndexOf. CreateToolbarEx drives the
// same messages in a fixed order, and UserClickToolbarButton plays a user's click by changing the
// state and then telling the parent. The image lists are separate: a locked set of live lists,
// whose handles are the list pointers themselves.
constexpr int kSeparatorWidth = 8;
constexpr int kTop = 2;  // the row's distance from the bar's top edge

// The order of buttons is the order in the row, and a button's place in the vector is the index
// used by the index-based messages. The default button size is the default image size plus 7 each
// way: 16x15 gives 23x22, the same sum as in TB_SETBITMAPSIZE.
struct ToolbarState : State {
  std::vector<TBBUTTON> buttons;
  SIZE bitmapSize{16, 15};
  SIZE buttonSize{23, 22};
  int indent = 0;
  HINSTANCE bitmapInstance = nullptr;
  UINT_PTR bitmapId = 0;
  int bitmapCount = 0;
};

// Separators are skipped, so an id stored in one can't hide a real button. When two buttons share
// a command id the first one wins, and -1 means none has it.
int IndexOf(const ToolbarState& state, WPARAM commandId) {
  for (size_t i = 0; i < state.buttons.size(); ++i) {
    if (!(state.buttons[i].fsStyle & TBSTYLE_SEP) && state.buttons[i].idCommand == static_cast<int>(commandId)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The button's rectangle in the bar: the row runs from the indent, hidden buttons take no room.
bool ItemRect(const ToolbarState& state, int index, RECT* rect) {
  if (index < 0 || index >= static_cast<int>(state.buttons.size())) return false;
  int x = state.indent;
  // Adds up the widths to the left of the wanted button. With indent 4, a 23x22 button, a
  // separator and a second button, index 2 starts at 4 + 23 + 8 = 35 and its rectangle is {35, 2,
  // 58, 24}. A hidden button still succeeds, with a rectangle of no width.
  for (int i = 0; i <= index; ++i) {
    const TBBUTTON& b = state.buttons[static_cast<size_t>(i)];
    int width = (b.fsState & TBSTATE_HIDDEN) ? 0 : (b.fsStyle & TBSTYLE_SEP) ? kSeparatorWidth : state.buttonSize.cx;
    if (i == index) {
      *rect = RECT{x, kTop, x + width, kTop + state.buttonSize.cy};
      return true;
    }
    x += width;
  }
  return false;
}

// Changes one state bit and leaves the button's other bits alone, unlike TB_SETSTATE, which
// replaces the whole byte. FALSE means that no button has the command id.
LRESULT SetStateBit(ToolbarState& state, WPARAM commandId, BYTE bit, bool on) {
  int index = IndexOf(state, commandId);
  if (index < 0) return FALSE;
  BYTE& bits = state.buttons[static_cast<size_t>(index)].fsState;
  bits = on ? static_cast<BYTE>(bits | bit) : static_cast<BYTE>(bits & ~bit);
  return TRUE;
}

struct ImageList {
  int width = 0, height = 0;
  int count = 0;
};

// Guards the set of lists and also the count inside each list.
std::mutex g_imageLock;
// A handle is looked up in this set before its pointer is followed, so a destroyed or foreign
// handle is refused without touching its memory.
std::set<ImageList*>& ImageLists() {
  static auto* lists = new std::set<ImageList*>;
  return *lists;
}

}  // namespace

// True means the click was taken, even when the bar has no parent to tell. A missing, disabled or
// hidden button refuses it, and nothing changes.
bool UserClickToolbarButton(HWND toolbar, int commandId) {
  auto state = StateAs<ToolbarState>(toolbar);
  if (!state) return false;
  int index = IndexOf(*state, static_cast<WPARAM>(commandId));
  if (index < 0) return false;
  TBBUTTON& button = state->buttons[static_cast<size_t>(index)];
  if (!(button.fsState & TBSTATE_ENABLED) || (button.fsState & TBSTATE_HIDDEN)) return false;
  // Toggled before the parent hears of it, so a handler that asks TB_ISBUTTONCHECKED sees the new
  // state.
  if (button.fsStyle & TBSTYLE_CHECK) button.fsState ^= TBSTATE_CHECKED;
  HWND parent = GetParent(toolbar);
  if (parent) {
    // The parent's handler runs inside this call and may add or delete buttons, which can leave
    // the reference to the button dangling; don't use it after this point. Only the low 16 bits of
    // the command id travel in the message.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(commandId), BN_CLICKED),
                 reinterpret_cast<LPARAM>(toolbar));
  }
  return true;
}

// The state must be attached at WM_NCCREATE, since every tool bar message below needs it; a window
// without it gets only the default handling.
LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetState(window, Slot::kControl, std::make_shared<ToolbarState>());
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<ToolbarState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_ADDBITMAP: {
      auto* bitmap = reinterpret_cast<const TBADDBITMAP*>(lParam);
      if (!bitmap) return -1;
      // The answer is the index of the first new image, which is the old total: adding 15 images
      // and then 5 returns 0 and then 15.
      int first = state->bitmapCount;
      state->bitmapInstance = bitmap->hInst;
      state->bitmapId = bitmap->nID;
      state->bitmapCount += static_cast<int>(wParam);
      return first;
    }
    case TB_ADDBUTTONSW:
    case TB_INSERTBUTTONW: {
      auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!buttons) return FALSE;
      if (message == TB_ADDBUTTONSW) {
        state->buttons.insert(state->buttons.end(), buttons, buttons + wParam);
      } else {
        // An index past the end, such as -1 turned into a WPARAM, is cut down to the size and so
        // appends.
        size_t at = std::min<size_t>(wParam, state->buttons.size());
        state->buttons.insert(state->buttons.begin() + static_cast<std::ptrdiff_t>(at), *buttons);
      }
      return TRUE;
    }
    case TB_DELETEBUTTON:
      // The index is unsigned, so this one comparison also refuses negative values.
      if (wParam >= state->buttons.size()) return FALSE;
      state->buttons.erase(state->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(state->buttons.size());
    case TB_GETBUTTON:
      if (wParam >= state->buttons.size() || !lParam) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = state->buttons[wParam];
      return TRUE;
    case TB_COMMANDTOINDEX:
      return IndexOf(*state, wParam);
    case TB_GETSTATE: {
      int index = IndexOf(*state, wParam);
      // -1 tells an unknown command apart from a button whose state is 0.
      return index < 0 ? -1 : state->buttons[static_cast<size_t>(index)].fsState;
    }
    case TB_SETSTATE: {
      int index = IndexOf(*state, wParam);
      if (index < 0) return FALSE;
      // Replaces all the bits: a caller who leaves out TBSTATE_ENABLED disables the button.
      state->buttons[static_cast<size_t>(index)].fsState = static_cast<BYTE>(LOWORD(lParam));
      return TRUE;
    }
    case TB_ENABLEBUTTON: return SetStateBit(*state, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return SetStateBit(*state, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return SetStateBit(*state, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return SetStateBit(*state, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONHIDDEN: {
      int index = IndexOf(*state, wParam);
      if (index < 0) return FALSE;
      BYTE bit = message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                                                                                                 : TBSTATE_HIDDEN;
      return (state->buttons[static_cast<size_t>(index)].fsState & bit) ? TRUE : FALSE;
    }
    case TB_SETBITMAPSIZE:
      state->bitmapSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
      // This overwrites a size set earlier by TB_SETBUTTONSIZE, so a caller who wants both must
      // send the bitmap size first.
      state->buttonSize = SIZE{state->bitmapSize.cx + 7, state->bitmapSize.cy + 7};
      return TRUE;
    case TB_SETBUTTONSIZE:
      state->buttonSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
      return TRUE;
    case TB_GETBUTTONSIZE:
      return MAKELONG(static_cast<WORD>(state->buttonSize.cx), static_cast<WORD>(state->buttonSize.cy));
    case TB_SETINDENT:
      state->indent = static_cast<int>(wParam);
      return TRUE;
    case TB_GETITEMRECT:
      return lParam && ItemRect(*state, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam)) ? TRUE : FALSE;
    case TB_AUTOSIZE: {
      // The bar spans its parent's client width, one row of buttons high.
      if (StyleOf(window) & CCS_NORESIZE) return 0;
      RECT parent{};
      if (HWND p = GetParent(window)) GetClientRect(p, &parent);
      // With buttons 22 high the bar is 22 + 2 * 2 + 2 = 28 high. Without a parent the rectangle
      // stays zero and so does the width.
      MoveWindow(window, 0, 0, parent.right - parent.left, state->buttonSize.cy + 2 * kTop + 2, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32::controls

using namespace win32::controls;

HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapInstance, UINT_PTR bitmapId,
                     LPCTBBUTTON buttons, int buttonCount, int buttonWidth, int buttonHeight, int bitmapWidth,
                     int bitmapHeight, UINT structSize) {
  HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style | WS_CHILD, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), bitmapInstance, nullptr);
  if (!bar) return nullptr;
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, structSize, 0);
  // Comes before the button size, because TB_SETBITMAPSIZE also resets that. A width or height of
  // zero or less keeps the defaults.
  if (bitmapWidth > 0 && bitmapHeight > 0) SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(bitmapWidth, bitmapHeight));
  if (buttonWidth > 0 && buttonHeight > 0) SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(buttonWidth, buttonHeight));
  // May live on the stack: SendMessageW returns only after the bar has copied both fields.
  TBADDBITMAP bitmap{bitmapInstance, bitmapId};
  SendMessageW(bar, TB_ADDBITMAP, static_cast<WPARAM>(bitmaps), reinterpret_cast<LPARAM>(&bitmap));
  if (buttons && buttonCount > 0) {
    SendMessageW(bar, TB_ADDBUTTONSW, static_cast<WPARAM>(buttonCount), reinterpret_cast<LPARAM>(buttons));
  }
  return bar;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new ImageList{cx, cy, 0};
  std::lock_guard<std::mutex> guard(g_imageLock);
  ImageLists().insert(list);
  return reinterpret_cast<HIMAGELIST>(list);
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  std::lock_guard<std::mutex> guard(g_imageLock);
  // Erasing first means that a second destroy of the same handle finds nothing and returns FALSE
  // instead of deleting twice.
  if (!ImageLists().erase(list)) return FALSE;
  delete list;
  return TRUE;
}

// Index -1 appends and returns the new image's index, the old count. Another index is only checked
// against the count and handed back; the icon isn't stored, so the caller still owns it.
int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  std::lock_guard<std::mutex> guard(g_imageLock);
  if (!ImageLists().count(list) || !icon) return -1;
  if (index == -1) return list->count++;
  return index >= 0 && index < list->count ? index : -1;
}

// An unknown handle counts as an empty list.
int ImageList_GetImageCount(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  std::lock_guard<std::mutex> guard(g_imageLock);
  return ImageLists().count(list) ? list->count : 0;
}
