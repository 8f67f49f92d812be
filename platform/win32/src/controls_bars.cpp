// Track bars, progress bars and up-down controls: a range and a position each.
#include <algorithm>

#include "controls_internal.h"

namespace win32::controls {
namespace {

// These three window procedures keep a low limit, a high limit and a position for a control and
// answer the messages that read or change them. WM_NCCREATE attaches a RangeState to the window,
// and later messages fetch it with StateAs; a message that finds none goes to DefWindowProcW.
// Changes to the limits or the position mostly pass through Clamp, so the position follows when
// the range shrinks. Track bars also tell their parent about moves made by keys or by
// UserMoveTrackbar, while positions set by message stay silent.
struct RangeState : State {
  int low = 0;
  int high = 100;
  int pos = 0;
  // The page size of a track bar, or what PBM_STEPIT adds to a progress bar. The arrow keys of a
  // track bar ignore it and move by 1.
  int step = 10;
  // Used by up-down controls alone. The handle is borrowed: nothing here destroys it.
  HWND buddy = nullptr;
  // The limits may be stored in either order, and std::clamp needs the smaller one first. With low
  // 100 and high 0, a value of 130 gives 100 and -5 gives 0.
  int Clamp(int value) const { return std::clamp(value, std::min(low, high), std::max(low, high)); }
};

std::shared_ptr<RangeState> Attach(HWND window, int high) {
  auto state = std::make_shared<RangeState>();
  state->high = high;
  SetState(window, Slot::kControl, state);
  return state;
}

// Sends the scroll message a parent expects: code in the low word, position in the high word, so
// TB_PAGEDOWN (3) at 40 arrives as 0x00280003. The position is cut to 16 bits; a parent that needs
// a wider one has to ask with TBM_GETPOS. The track bar's handle in lParam tells these messages
// from those of the parent's own scroll bars.
void TellParentOfMove(HWND trackbar, int code, int pos) {
  HWND parent = GetParent(trackbar);
  if (!parent) return;
  UINT message = (StyleOf(trackbar) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(trackbar));
}

}  // namespace

bool UserMoveTrackbar(HWND trackbar, int position) {
  auto state = StateAs<RangeState>(trackbar);
  // Progress bars and up-downs hold a RangeState too, so finding the state does not prove that the
  // window is a track bar.
  if (!state || !IsClass(trackbar, TRACKBAR_CLASSW)) return false;
  state->pos = state->Clamp(position);
  // The position is stored before the parent hears of it, so a handler that asks for it gets the
  // new one. It is read again for the second message, which therefore reports any change the first
  // handler made.
  TellParentOfMove(trackbar, TB_THUMBTRACK, state->pos);
  TellParentOfMove(trackbar, TB_THUMBPOSITION, state->pos);
  TellParentOfMove(trackbar, TB_ENDTRACK, 0);
  return true;
}

LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, 100);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<RangeState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case TBM_GETPOS: return state->pos;
    case TBM_GETRANGEMIN: return state->low;
    case TBM_GETRANGEMAX: return state->high;
    case TBM_SETPOS:
      state->pos = state->Clamp(static_cast<int>(lParam));
      return 0;
    case TBM_SETRANGE:
      // The words are signed here: 0xFFF6 becomes -10. PBM_SETRANGE below reads its words as
      // unsigned.
      state->low = static_cast<short>(LOWORD(lParam));
      state->high = static_cast<short>(HIWORD(lParam));
      state->pos = state->Clamp(state->pos);
      return 0;
    case TBM_SETRANGEMIN:
      state->low = static_cast<int>(lParam);
      state->pos = state->Clamp(state->pos);
      return 0;
    case TBM_SETRANGEMAX:
      state->high = static_cast<int>(lParam);
      state->pos = state->Clamp(state->pos);
      return 0;
    case TBM_SETTICFREQ:
      return 0;
    case TBM_SETPAGESIZE: {
      int previous = state->step;
      state->step = static_cast<int>(lParam);
      return previous;
    }
    case WM_KEYDOWN: {
      int delta = 0;
      int code = TB_LINEDOWN;
      if (wParam == VK_LEFT || wParam == VK_UP) { delta = -1; code = TB_LINEUP; }
      if (wParam == VK_RIGHT || wParam == VK_DOWN) delta = 1;
      if (wParam == VK_PRIOR) { delta = -state->step; code = TB_PAGEUP; }
      if (wParam == VK_NEXT) { delta = state->step; code = TB_PAGEDOWN; }
      // Other keys end here without a notification, and so do the page keys when the page size is
      // 0.
      if (delta == 0) return 0;
      // At 95 with a page of 10, VK_NEXT asks for 105 and stops at 100. The parent is told even
      // when the limit left the position where it was.
      state->pos = state->Clamp(state->pos + delta);
      TellParentOfMove(window, code, state->pos);
      TellParentOfMove(window, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus, and WM_KEYDOWN would not
      // see them.
      return DLGC_WANTARROWS;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, 100);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<RangeState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // Packed before the limits are overwritten: 0 to 100 returns as 0x00640000. Limits wider
      // than 16 bits lose their upper part in this result.
      LRESULT previous = MAKELONG(static_cast<WORD>(state->low), static_cast<WORD>(state->high));
      if (message == PBM_SETRANGE) {
        state->low = LOWORD(lParam);
        state->high = HIWORD(lParam);
      } else {
        state->low = static_cast<int>(wParam);
        state->high = static_cast<int>(lParam);
      }
      state->pos = state->Clamp(state->pos);
      return previous;
    }
    case PBM_GETRANGE:
      // The structure is optional; wParam alone picks which limit is returned.
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{state->low, state->high};
      return wParam ? state->low : state->high;
    case PBM_SETPOS: {
      int previous = state->pos;
      state->pos = state->Clamp(static_cast<int>(wParam));
      return previous;
    }
    case PBM_DELTAPOS: {
      int previous = state->pos;
      // The cast restores a negative step: -5 from position 3 gives -2, which is held at 0, and
      // the call returns 3.
      state->pos = state->Clamp(state->pos + static_cast<int>(wParam));
      return previous;
    }
    case PBM_SETSTEP: {
      int previous = state->step;
      state->step = static_cast<int>(wParam);
      return previous;
    }
    case PBM_STEPIT: {
      int previous = state->pos;
      int next = state->pos + state->step;
      // With a range of 0 to 100 and a step of 10, position 95 gives 105 and wraps to 5, while 90
      // gives exactly 100 and stays there.
      state->pos = next > state->high ? state->low + (next - state->high) : state->Clamp(next);  // wraps as it does
      return previous;
    }
    case PBM_GETPOS:
      return state->pos;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto state = Attach(window, 0);
    state->low = 100;  // the control's own default range runs downwards
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto state = StateAs<RangeState>(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case UDM_SETRANGE32:
      state->low = static_cast<int>(wParam);
      state->high = static_cast<int>(lParam);
      state->pos = state->Clamp(state->pos);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = state->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = state->high;
      return 0;
    case UDM_SETPOS32: {
      int previous = state->pos;
      state->pos = state->Clamp(static_cast<int>(lParam));
      // The buddy gets the clamped number, not the requested one, and only under UDS_SETBUDDYINT.
      if (state->buddy && (StyleOf(window) & UDS_SETBUDDYINT)) {
        SetWindowTextW(state->buddy, std::to_wstring(state->pos).c_str());
      }
      return previous;
    }
    case UDM_GETPOS32:
      // The optional BOOL is an error flag, so FALSE reports success.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = FALSE;
      return state->pos;
    case UDM_SETBUDDY: {
      HWND previous = state->buddy;
      state->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(state->buddy);
    case UDM_SETACCEL:
      return TRUE;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32::controls
