// The scroll bars of a window: a range, page and position per bar and whether it shows.
#include <algorithm>

#include "controls_internal.h"
#include "platform/win32/standin/testcontrols.h"

namespace win32::controls {
namespace {

// Kept per window under Slot::kScroll. Both arrays are indexed by SB_HORZ (0) and SB_VERT (1), so
// a bar value must be checked against these two before it is used as an index.
struct ScrollState : State {
  SCROLLINFO bars[2] = {};
  bool shown[2] = {false, false};
};

// Creates the record on first use, so even a query through here leaves one behind, with zero
// ranges and both bars hidden. Null means that the handle is no window.
std::shared_ptr<ScrollState> ScrollOf(HWND window) {
  if (!IsWindow(window)) return nullptr;
  auto state = StateAs<ScrollState>(window, Slot::kScroll);
  if (!state) {
    state = std::make_shared<ScrollState>();
    for (SCROLLINFO& bar : state->bars) bar.cbSize = sizeof bar;
    SetState(window, Slot::kScroll, state);
  }
  return state;
}

// Stops the position where the last page ends at nMax: with 0 to 99 and a page of 10, top is 90
// and a wanted 95 becomes 90. A page of 0 or 1 lets the position reach nMax. A top below nMin is
// raised to nMin.
int Clamp(const SCROLLINFO& bar, int pos) {
  int top = bar.nMax - std::max(static_cast<int>(bar.nPage) - 1, 0);
  return std::max(bar.nMin, std::min(pos, std::max(top, bar.nMin)));
}

}  // namespace

void ScrollBarsShown(HWND window, bool* horizontal, bool* vertical) {
  // Reads the slot directly instead of through ScrollOf, so that asking creates no record; without
  // one both bars count as hidden.
  auto state = StateAs<ScrollState>(window, Slot::kScroll);
  *horizontal = state && state->shown[SB_HORZ];
  *vertical = state && state->shown[SB_VERT];
}

}  // namespace win32::controls

using namespace win32::controls;

// The range is taken before the page, because the page limit is computed from it. The result is
// the new position after clamping, whereas SetScrollPos returns the previous one.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL) {
  auto state = ScrollOf(window);
  if (!state || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  SCROLLINFO& now = state->bars[bar];
  if (info->fMask & SIF_RANGE) {
    now.nMin = info->nMin;
    // A reversed range collapses to the single position nMin.
    now.nMax = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) {
    now.nPage = std::min<UINT>(info->nPage, static_cast<UINT>(now.nMax - now.nMin + 1));
  }
  if (info->fMask & SIF_POS) now.nPos = info->nPos;
  // Done even without SIF_POS, since a smaller range or a larger page can push the old position
  // out of bounds.
  now.nPos = Clamp(now, now.nPos);
  return now.nPos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  auto state = ScrollOf(window);
  if (!state || !info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const SCROLLINFO& now = state->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = now.nMin;
    info->nMax = now.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = now.nPage;
  if (info->fMask & SIF_POS) info->nPos = now.nPos;
  // No separate drag position is kept, so the track position equals the settled one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = now.nPos;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  auto state = ScrollOf(window);
  // SB_CTL (2) lies between SB_VERT (1) and SB_BOTH (3), so the range check alone would let it
  // through.
  if (!state || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return FALSE;
  DWORD style = StyleOf(window);
  // Must be measured before the style changes, or there is nothing to compare the new client area
  // with.
  RECT before{};
  GetClientRect(window, &before);
  for (int which : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != which) continue;
    state->shown[which] = show != FALSE;
    DWORD bit = which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    style = show ? (style | bit) : (style & ~bit);
  }
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
  // The bars take room from the client area, which the window hears of as on Windows.
  RECT after{};
  GetClientRect(window, &after);
  if (after.right != before.right || after.bottom != before.bottom) {
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right, after.bottom));
  }
  return TRUE;
}

// Returns the position from before the call, not the clamped new one.
int SetScrollPos(HWND window, int bar, int pos, BOOL) {
  auto state = ScrollOf(window);
  if (!state || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  int previous = state->bars[bar].nPos;
  state->bars[bar].nPos = Clamp(state->bars[bar], pos);
  return previous;
}

int GetScrollPos(HWND window, int bar) {
  auto state = ScrollOf(window);
  if (!state || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  return state->bars[bar].nPos;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL) {
  auto state = ScrollOf(window);
  if (!state || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  state->bars[bar].nMin = minPos;
  state->bars[bar].nMax = std::max(minPos, maxPos);
  // The old position may lie outside the new range and is pulled back in.
  state->bars[bar].nPos = Clamp(state->bars[bar], state->bars[bar].nPos);
  return TRUE;
}

namespace win32::testcontrols {

// An unknown window or bar yields a default ScrollBarState instead of an error.
ScrollBarState ScrollState(HWND window, int bar) {
  ScrollBarState result;
  auto state = ScrollOf(window);
  if (!state || (bar != SB_HORZ && bar != SB_VERT)) return result;
  result.shown = state->shown[bar];
  result.info = state->bars[bar];
  return result;
}

}  // namespace win32::testcontrols
