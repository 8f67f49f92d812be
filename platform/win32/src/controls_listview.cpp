// List views in report view: columns, and items with a text per column, an image, data and a
// selection and focus state. Every state change is told to the parent with LVN_ITEMCHANGED.
#include <algorithm>
#include <cwctype>

#include "controls_internal.h"

namespace win32::controls {
namespace {

// A list view is stored as columns and items, and ListViewProc serves the LVM_ messages from that
// store. Selection and focus bits are written by ChangeState alone, which reports each real change
// to the parent. The parent runs inside that call and may alter the list, so code that continues
// after a notification checks its indexes or fetches the state again. The User functions build
// clicks, double clicks and arrow-key moves from the same pieces: states change first, then the
// click is reported.
struct Column {
  std::wstring text;
  int width = 0;
  int format = LVCFMT_LEFT;
};

struct Item {
  std::vector<std::wstring> texts;  // by column; missing ones are empty
  int image = 0;
  LPARAM data = 0;
  // Holds only the bits in kStateBits. Write it through ChangeState, or the parent will not hear
  // of the change.
  UINT state = 0;
};

struct ListState : State {
  std::vector<Column> columns;
  std::vector<Item> items;
  DWORD extendedStyle = 0;
  // Indexed by the wParam of LVM_SETIMAGELIST, 0 to 2. The handles belong to the caller and are
  // not freed here.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
};

// The state bits the list keeps. Others a caller passes, such as LVIS_CUT, are masked away and
// cause no notification.
const UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED;

// Items may hold fewer texts than there are columns, so a missing or negative column reads as
// empty instead of failing.
std::wstring TextOf(const Item& item, int column) {
  return column >= 0 && column < static_cast<int>(item.texts.size()) ? item.texts[static_cast<size_t>(column)] : L"";
}

// Grows the item as needed: setting column 3 on an item with one text leaves four, with 1 and 2
// empty. The column is not checked against the list's columns, so texts may be set before those
// exist. A null text is stored as empty.
void SetText(Item& item, int column, LPCWSTR text) {
  if (column < 0) return;
  if (static_cast<size_t>(column) >= item.texts.size()) item.texts.resize(static_cast<size_t>(column) + 1);
  item.texts[static_cast<size_t>(column)] = text ? text : L"";
}

// Takes plain values instead of an Item, because the parent may delete the item during the call.
// The header is the first member of NMLISTVIEW, which lets the parent cast the pointer it receives
// back to the whole structure.
void TellChanged(HWND list, int index, UINT oldState, UINT newState, LPARAM data) {
  NMLISTVIEW change = {};
  change.iItem = index;
  change.uOldState = oldState;
  change.uNewState = newState;
  change.uChanged = LVIF_STATE;
  change.lParam = data;
  NotifyParent(list, &change.hdr, LVN_ITEMCHANGED);
}

// Sets the state bits of one item (under mask) and tells the parent when they changed. The
// state object is looked up again afterwards by the callers: the parent may change the list.
void ChangeState(HWND list, int index, UINT state, UINT mask) {
  auto list_ = StateAs<ListState>(list);
  if (!list_ || index < 0 || index >= static_cast<int>(list_->items.size())) return;
  Item& item = list_->items[static_cast<size_t>(index)];
  UINT before = item.state;
  // Bits outside the mask survive. An item that is focused and selected (3), given state 0 with
  // mask LVIS_SELECTED (2), ends up focused only (1).
  UINT after = (before & ~(mask & kStateBits)) | (state & mask & kStateBits);
  // Setting a state the item already has sends nothing, so a parent that sets the same state again
  // from its handler does not loop.
  if (after == before) return;
  item.state = after;
  // Everything the message needs is read beforehand. Once the parent has run, the reference to the
  // item may dangle, so it must not be used after the next line.
  LPARAM data = item.data;
  TellChanged(list, index, before, after, data);
}

void ChangeAll(HWND list, UINT state, UINT mask) {
  auto list_ = StateAs<ListState>(list);
  if (!list_) return;
  // The size is read on each pass because a parent that handles the notification may have removed
  // items, or the whole window.
  for (size_t i = 0; i < list_->items.size(); ++i) {
    ChangeState(list, static_cast<int>(i), state, mask);
    list_ = StateAs<ListState>(list);
    if (!list_) return;
  }
}

// Only the fields named in the mask are written. The sub-item chooses the text; image, data and
// state belong to the item as a whole. For the text the caller supplies a buffer of cchTextMax
// characters.
void FillItem(const Item& item, LVITEMW* out) {
  if (out->mask & LVIF_TEXT) CopyOut(TextOf(item, out->iSubItem), out->pszText, out->cchTextMax);
  if (out->mask & LVIF_IMAGE) out->iImage = item.image;
  if (out->mask & LVIF_PARAM) out->lParam = item.data;
  if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
}

// Copies text, image and data but leaves the state alone, since that has to go through ChangeState
// with the item already in the list.
void TakeItem(Item& item, const LVITEMW& in) {
  if (in.mask & LVIF_TEXT) SetText(item, in.iSubItem, in.pszText);
  // A sub-item carries text only, so image and data given with one are ignored.
  if (in.iSubItem != 0) return;
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.data = in.lParam;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

void Activate(HWND list, int index, int code) {
  NMITEMACTIVATE click = {};
  click.iItem = index;
  NotifyParent(list, &click.hdr, code);
}

}  // namespace

// Makes the given items the whole selection. Every index is checked before anything changes, so a
// false result leaves the list as it was and sends nothing.
bool UserSelectListItems(HWND list, const std::vector<int>& indexes) {
  auto state = StateAs<ListState>(list);
  if (!state) return false;
  int count = static_cast<int>(state->items.size());
  std::vector<int> wanted;
  for (int index : indexes) {
    if (index < 0 || index >= count) return false;
    wanted.push_back(index);
  }
  // A single-selection list keeps the first index asked for and drops the rest.
  if ((StyleOf(list) & LVS_SINGLESEL) && wanted.size() > 1) wanted.resize(1);
  // Old items are cleared before new ones are set, so the parent does not see the two selections
  // mixed. With item 0 selected and 1 and 2 wanted, the changes arrive for 0, 1 and 2 in that
  // order. ChangeState checks each index again, in case a handler shortened the list.
  for (int i = 0; i < count; ++i) {
    bool selected = std::find(wanted.begin(), wanted.end(), i) != wanted.end();
    if (!selected) ChangeState(list, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  for (int index : wanted) {
    // The last index takes the focus, and the other wanted items lose it if they had it.
    UINT bits = LVIS_SELECTED | (index == wanted.back() ? LVIS_FOCUSED : 0);
    ChangeState(list, index, bits, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Follows the state changes, so a click handler finds the new selection. An empty selection is
  // reported as a click on no item, with index -1.
  Activate(list, wanted.empty() ? -1 : wanted.back(), NM_CLICK);
  return true;
}

// A double click is a click first: the parent gets the selection changes, then NM_CLICK, then
// NM_DBLCLK. A bad index fails before any of them.
bool UserActivateListItem(HWND list, int index) {
  if (!UserSelectListItems(list, {index})) return false;
  Activate(list, index, NM_DBLCLK);
  return true;
}

// Reports the click and changes nothing itself; sorting is up to the parent, for example with
// LVM_SORTITEMS. The item is -1 because a header click concerns a column.
bool UserClickListColumn(HWND list, int column) {
  auto state = StateAs<ListState>(list);
  if (!state || column < 0 || column >= static_cast<int>(state->columns.size())) return false;
  NMLISTVIEW click = {};
  click.iItem = -1;
  click.iSubItem = column;
  NotifyParent(list, &click.hdr, LVN_COLUMNCLICK);
  return true;
}

LRESULT CALLBACK ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetState(window, Slot::kControl, std::make_shared<ListState>());
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<ListState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  auto count = static_cast<int>(state->items.size());
  // Means something only for messages that carry an index in wParam; some of the others name their
  // item in the structure behind lParam. The casts keep -1 intact.
  auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!column || index < 0) return -1;
      Column entry;
      // Fields the mask leaves out keep the defaults of Column: empty text, width 0, left aligned.
      if (column->mask & LVCF_TEXT) entry.text = column->pszText ? column->pszText : L"";
      if (column->mask & LVCF_WIDTH) entry.width = column->cx;
      if (column->mask & LVCF_FMT) entry.format = column->fmt;
      // An index past the end appends: 9 with three columns becomes 3.
      int at = std::min(index, static_cast<int>(state->columns.size()));
      state->columns.insert(state->columns.begin() + at, entry);
      // The texts of the items move with their columns (column 0 stays the item's own).
      for (Item& item : state->items) {
        // Inserting column 1 turns "a", "b", "c" into "a", "", "b", "c". Items with too few texts
        // to reach that column need no change, as missing texts already read as empty.
        if (at > 0 && static_cast<size_t>(at) < item.texts.size()) item.texts.insert(item.texts.begin() + at, L"");
      }
      return at;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!column || index < 0 || index >= static_cast<int>(state->columns.size())) return FALSE;
      Column& entry = state->columns[static_cast<size_t>(index)];
      // Reading and writing share the bounds check and honour the mask in the same way, so fields
      // not named in it stay untouched on either side.
      if (message == LVM_GETCOLUMNW) {
        if (column->mask & LVCF_TEXT) CopyOut(entry.text, column->pszText, column->cchTextMax);
        if (column->mask & LVCF_WIDTH) column->cx = entry.width;
        if (column->mask & LVCF_FMT) column->fmt = entry.format;
      } else {
        if (column->mask & LVCF_TEXT) entry.text = column->pszText ? column->pszText : L"";
        if (column->mask & LVCF_WIDTH) entry.width = column->cx;
        if (column->mask & LVCF_FMT) entry.format = column->fmt;
      }
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(state->columns.size())) return FALSE;
      state->columns.erase(state->columns.begin() + index);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(state->columns.size())) return 0;
      return state->columns[static_cast<size_t>(index)].width;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(state->columns.size())) return FALSE;
      state->columns[static_cast<size_t>(index)].width = static_cast<short>(LOWORD(lParam));
      return TRUE;
    case LVM_INSERTITEMW: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      // Only whole items can be inserted; the texts of further columns follow with
      // LVM_SETITEMTEXTW or LVM_SETITEMW.
      if (!in || in->iSubItem != 0) return -1;
      Item item;
      TakeItem(item, *in);
      // A large iItem such as INT_MAX is a common way to append: with three items it becomes 3. A
      // negative one becomes 0.
      int at = std::clamp(in->iItem, 0, count);
      state->items.insert(state->items.begin() + at, item);
      // Applied after the insertion because ChangeState finds the item by its index. The new item
      // starts with state 0, so the parent sees a change from 0 to the requested bits.
      if ((in->mask & LVIF_STATE) && (in->state & in->stateMask & kStateBits)) {
        ChangeState(window, at, in->state, in->stateMask);
      }
      return at;
    }
    case LVM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      // Later items move down one index and keep their state. The parent is not told.
      state->items.erase(state->items.begin() + index);
      return TRUE;
    case LVM_DELETEALLITEMS:
      state->items.clear();
      return TRUE;
    case LVM_GETITEMW: {
      auto* out = reinterpret_cast<LVITEMW*>(lParam);
      // The item is named by iItem in the structure; wParam plays no part, unlike in
      // LVM_GETITEMTEXTW.
      if (!out || out->iItem < 0 || out->iItem >= count) return FALSE;
      FillItem(state->items[static_cast<size_t>(out->iItem)], out);
      return TRUE;
    }
    case LVM_SETITEMW: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      if (!in || in->iItem < 0 || in->iItem >= count) return FALSE;
      TakeItem(state->items[static_cast<size_t>(in->iItem)], *in);
      // Comes last because it can call the parent, which may change the list; the item's other
      // fields are stored by then.
      if (in->mask & LVIF_STATE) ChangeState(window, in->iItem, in->state, in->stateMask);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* out = reinterpret_cast<LVITEMW*>(lParam);
      if (!out || index < 0 || index >= count) return 0;
      // Returns the number of characters copied, so an empty text and a bad index both give 0.
      return CopyOut(TextOf(state->items[static_cast<size_t>(index)], out->iSubItem), out->pszText, out->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      if (!in || index < 0 || index >= count) return FALSE;
      SetText(state->items[static_cast<size_t>(index)], in->iSubItem, in->pszText);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      if (!in) return FALSE;
      // -1 addresses every item, which is how callers select or clear all at once.
      if (index == -1) {
        ChangeAll(window, in->state, in->stateMask);
        return TRUE;
      }
      if (index < 0 || index >= count) return FALSE;
      ChangeState(window, index, in->state, in->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      if (index < 0 || index >= count) return 0;
      return state->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam);
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(state->items.begin(), state->items.end(),
                           [](const Item& item) { return (item.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      auto flags = static_cast<UINT>(LOWORD(lParam));
      // The search begins after the given index, or at the first item for -1. With items 1 and 4
      // selected, LVNI_SELECTED gives 1 from -1, 4 from 1 and -1 from 4, so feeding the result
      // back walks through the selection.
      for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
        UINT bits = state->items[static_cast<size_t>(i)].state;
        // Flags add up: with both set, an item has to be selected and focused. With neither, the
        // next item is returned.
        if ((flags & LVNI_SELECTED) && !(bits & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(bits & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_FINDITEMW: {
      auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
      if (!find) return -1;
      for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
        const Item& item = state->items[static_cast<size_t>(i)];
        // Either criterion is enough when both flags are set. The string has to equal the whole
        // text of column 0, ignoring case.
        if ((find->flags & LVFI_PARAM) && item.data == find->lParam) return i;
        if ((find->flags & LVFI_STRING) && find->psz && SameText(TextOf(item, 0), find->psz)) return i;
      }
      return -1;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      auto sortParam = static_cast<LPARAM>(wParam);
      std::vector<Item> items = state->items;  // the comparison may call back into the list
      std::stable_sort(items.begin(), items.end(),
                       [&](const Item& a, const Item& b) { return compare(a.data, b.data, sortParam) < 0; });
      // Looked up again because the callback may have destroyed the window, in which case the
      // sorted copy is dropped.
      if (auto now = StateAs<ListState>(window)) now->items = std::move(items);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD previous = state->extendedStyle;
      auto mask = static_cast<DWORD>(wParam);
      // A mask of 0 means all bits, so the new style replaces the old one. Otherwise only masked
      // bits change: 0x21 with mask 0x20 and value 0 gives 0x01.
      if (mask == 0) mask = 0xFFFFFFFF;
      state->extendedStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return state->extendedStyle;
    case LVM_SETIMAGELIST: {
      // wParam is unsigned, so this one test also turns away negative values before they index the
      // array.
      if (wParam > 2) return 0;
      HIMAGELIST previous = state->images[wParam];
      state->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST:
      return wParam > 2 ? 0 : reinterpret_cast<LRESULT>(state->images[wParam]);
    case LVM_ENSUREVISIBLE:
      // There is no scroll position to move, so the request simply succeeds.
      return TRUE;
    case WM_KEYDOWN: {
      NMLVKEYDOWN key = {};
      key.wVKey = static_cast<WORD>(wParam);
      // The parent hears of the key before the selection moves. Its handler may delete items or
      // close the window, so what follows uses a fresh lookup instead of state and count from
      // above.
      NotifyParent(window, &key.hdr, LVN_KEYDOWN);
      auto now = StateAs<ListState>(window);
      if (!now || (wParam != VK_UP && wParam != VK_DOWN)) return 0;
      // The arrows move the selection to the next or previous item, as a single selection.
      int focused = -1;
      for (size_t i = 0; i < now->items.size(); ++i) {
        if (now->items[i].state & LVIS_FOCUSED) focused = static_cast<int>(i);
      }
      // With five items and the focus on 2, Down gives 3; on the last item it stays at 4. When
      // nothing has the focus, -1 plus 1 makes Down choose item 0, and Up is held at 0 too.
      int next = std::clamp(focused + (wParam == VK_DOWN ? 1 : -1), 0, static_cast<int>(now->items.size()) - 1);
      if (next >= 0) UserSelectListItems(window, {next});
      return 0;
    }
    case WM_SETFOCUS: {
      NMHDR header = {};
      NotifyParent(window, &header, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR header = {};
      NotifyParent(window, &header, NM_KILLFOCUS);
      return 0;
    }
    case WM_GETDLGCODE:
      // Keeps the arrow keys and characters from being used up by dialog navigation, so that
      // WM_KEYDOWN above receives the arrows.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32::controls
