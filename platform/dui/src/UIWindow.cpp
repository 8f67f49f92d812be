/*
 * Ties a Win32 window to a C++ object and builds skinned windows on top of that. Create passes the
 * object to CreateWindowExW, __WndProc stores it in the window's user data at WM_NCCREATE, and
 * later messages go from there to HandleMessage. WindowImplBase offers a message to its own
 * handler, then to HandleCustomMessage, then to the paint manager and last to the base class, with
 * bHandled deciding where it stops. OnCreate loads the layout and registers the object with the
 * paint manager; OnFinalMessage undoes that once the window is gone. Close posts its message
 * instead of sending it, and ShowModal relies on that to read the result.
 */
#include "dui/UIWindow.h"

#include <algorithm>

namespace DuiLib {

// ---- CWindowWnd ----

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // A window object that goes before its window leaves the window without a handler.
  if (m_hWnd && IsWindow(m_hWnd)) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

// Runs before each creation, so a class that already exists counts as success. The style of the
// first registration then stays in force for that class name.
bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  ATOM atom = RegisterClassExW(&wc);
  return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU hMenu) {
  if (!RegisterWindowClass()) {
    LogError(std::wstring(L"window class cannot be registered: ") + GetWindowClassName());
    return nullptr;
  }
  // The last argument carries this object to WM_NCCREATE, where __WndProc sets m_hWnd. Handlers
  // that run during creation, OnCreate among them, can therefore use m_hWnd before this call
  // returns.
  m_hWnd = CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName ? pstrName : L"", dwStyle, x, y, cx, cy, hwndParent,
                           hMenu, CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

// The window starts with no size. WindowImplBase::OnCreate gives it one when the layout states an
// initial size.
HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

// Takes over the window's GWLP_USERDATA slot without keeping the old value, so the window must not
// use that slot for itself. The previous procedure is kept, and HandleMessage passes unhandled
// messages to it.
HWND CWindowWnd::Subclass(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  m_OldWndProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(__WndProc)));
  SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_bSubclassed = true;
  m_hWnd = hWnd;
  return m_hWnd;
}

// Only the window procedure is put back; m_hWnd and the user data slot stay as they are.
void CWindowWnd::Unsubclass() {
  if (!m_bSubclassed || !IsWindow(m_hWnd)) return;
  SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  m_OldWndProc = nullptr;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
  if (bShow && bTakeFocus) ::SetFocus(m_hWnd);
}

// Runs a nested message loop until the window is destroyed, with the owner disabled meanwhile.
// Returns the wParam of the WM_CLOSE taken from the queue, or 0 when there was none.
UINT CWindowWnd::ShowModal() {
  if (!IsWindow(m_hWnd)) return 0;
  HWND owner = GetParent(m_hWnd);
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  if (owner) EnableWindow(owner, FALSE);
  // A copy, because __WndProc clears m_hWnd at WM_NCDESTROY and OnFinalMessage may end the
  // object's life; the loop must not depend on either.
  HWND self = m_hWnd;
  UINT result = 0;
  MSG msg;
  while (IsWindow(self)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT was meant for the whole thread, but this loop has consumed it, so it is posted
      // again with the same exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      break;
    }
    if (got < 0) break;
    // Only a posted WM_CLOSE passes through here. One delivered by SendMessage, as OnSysCommand
    // does for SC_CLOSE, goes straight to the window procedure and leaves the result as it was.
    if (msg.message == WM_CLOSE && msg.hwnd == self) result = static_cast<UINT>(msg.wParam);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  return result;
}

// Posting lets the calling handler finish before the window is destroyed. The result travels in
// wParam, and __WndProc records it again when the message arrives.
void CWindowWnd::Close(UINT nRet) {
  if (!IsWindow(m_hWnd)) return;
  m_nCloseResult = nRet;
  ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) return;
  RECT window;
  GetWindowRect(m_hWnd, &window);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT center = area;
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // Centres on the owner only when it is visible and not minimized; otherwise the work area is
  // used. An owner spanning 100 to 500 and a window 200 wide give x = 300 - 100 = 200.
  if (owner && IsWindow(owner) && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &center);
  int w = window.right - window.left, h = window.bottom - window.top;
  int x = (center.left + center.right) / 2 - w / 2;
  int y = (center.top + center.bottom) / 2 - h / 2;
  // The left and top limits are applied last, so a window larger than the work area keeps its top
  // left corner in view.
  x = std::max<int>(area.left, std::min<int>(x, area.right - w));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
  SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::SendMessageW(m_hWnd, uMsg, wParam, lParam); }

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::PostMessageW(m_hWnd, uMsg, wParam, lParam); }

// A negative measure keeps the current client size in that direction. The values are set as the
// outer window size with no frame added, which fits windows whose client area covers the whole
// window, as OnNcCalcSize arranges.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc;
  if (!GetClientRect(m_hWnd, &rc)) return;
  if (cx < 0) cx = rc.right;
  if (cy < 0) cy = rc.bottom;
  SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_OldWndProc) return CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and go
  // to DefWindowProcW below.
  if (uMsg == WM_NCCREATE) {
    auto* create = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self) {
      self->m_hWnd = hWnd;
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && self) {
      LRESULT result = ::CallWindowProcW(self->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      if (self->m_bSubclassed) self->Unsubclass();
      // OnFinalMessage comes last because an override may delete the object. The handle is cleared
      // before it and the result is held in a local, so no member is touched afterwards.
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
      return result;
    }
  }
  if (!self) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  // Each WM_CLOSE overwrites the stored result, so one from the system with wParam 0 sets it to 0.
  if (uMsg == WM_CLOSE) self->m_nCloseResult = static_cast<UINT>(wParam);
  return self->HandleMessage(uMsg, wParam, lParam);
}

// ---- WindowImplBase ----

LONG WindowImplBase::GetStyle() {
  // Reads the current style and returns it without the caption bits; the window itself is not
  // changed.
  LONG style = static_cast<LONG>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
  return style & ~static_cast<LONG>(WS_CAPTION);
}

// Takes back the two registrations made in OnCreate before handing the control tree to
// ReapObjects. m_hWnd is already null at this point.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  if (m_PaintManager.GetRoot()) m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

// Buttons are recognised by name, ignoring case. The size buttons go through WM_SYSCOMMAND, so
// OnSysCommand sees them as it does commands from the system and can switch the buttons.
void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(L"closebtn") == 0) {
    Close(IDOK);
  } else if (name.CompareNoCase(L"minbtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name.CompareNoCase(L"maxbtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name.CompareNoCase(L"restorebtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) return FALSE;
  if (wParam == VK_ESCAPE) {
    Close(IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

// Called as a pre-message filter. Escape closes the window with IDCANCEL and stops there; Return
// gets FALSE from ResponseDefaultKeyEvent and goes on as an ordinary key.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    if (ResponseDefaultKeyEvent(wParam)) {
      bHandled = true;
      return TRUE;
    }
  }
  return FALSE;
}

// Clearing bHandled lets the message travel on; if nothing takes it, DefWindowProcW destroys the
// window. The other handlers here that only clear the flag likewise serve as places to override.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Keeps DefWindowProcW from drawing a standard caption. TRUE for wParam 0 allows the window to be
// deactivated; the return value does not matter when it is being activated.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the rectangle untouched makes the client area cover the whole window, so no
// system frame or caption takes up space.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return 0;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  // The coordinates are signed: on a monitor left of or above the primary one they are negative.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &pt);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // A maximized window has no sizing edges. Corners are tested before sides, as a corner point
  // satisfies both. With a box of 4 on all sides and a client 800 wide, x 0 to 3 is the left edge
  // and 796 to 799 the right.
  if (!IsZoomed(m_hWnd)) {
    RECT box = m_PaintManager.GetSizeBox();
    bool top = pt.y < client.top + box.top, bottom = pt.y >= client.bottom - box.bottom;
    bool left = pt.x < client.left + box.left, right = pt.x >= client.right - box.right;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // Left and right of this rectangle are insets from the client edges, while top and bottom are
  // plain y positions. With a client 800 wide and a caption of 0, 0, 100, 32, the drag area is x 0
  // to 699 and y 0 to 31.
  RECT caption = m_PaintManager.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* control = m_PaintManager.FindControl(pt);
    // Controls that take clicks keep them; the rest of the caption drags the window.
    if (control && !control->GetInterface(L"Button") && !control->GetInterface(L"Edit") &&
        !control->GetInterface(L"RichEdit") && !control->GetInterface(L"Combo") && !control->GetInterface(L"List") &&
        !control->GetInterface(L"ListItem")) {
      return HTCAPTION;
    }
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<LPMINMAXINFO>(lParam);
  if (!info) return 0;
  // Only positive limits replace the system's values, so 0 means no limit of the window's own. The
  // flag is then cleared so later handlers still see the message.
  SIZE minSize = m_PaintManager.GetMinInfo(), maxSize = m_PaintManager.GetMaxInfo();
  if (minSize.cx > 0) info->ptMinTrackSize.x = minSize.cx;
  if (minSize.cy > 0) info->ptMinTrackSize.y = minSize.cy;
  if (maxSize.cx > 0) info->ptMaxTrackSize.x = maxSize.cx;
  if (maxSize.cy > 0) info->ptMaxTrackSize.y = maxSize.cy;
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  // Windows uses the low four bits of wParam internally, so they are masked off before the
  // comparison.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    SendMessage(WM_CLOSE, 0, 0);
    return 0;
  }
  bool wasZoomed = IsZoomed(m_hWnd) != FALSE;
  // Default processing carries out the command before it returns, so the two zoom states can be
  // compared. The message is marked as handled because passing it on would run the command twice.
  LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  bool zoomed = IsZoomed(m_hWnd) != FALSE;
  if (wasZoomed != zoomed) {
    // The caption shows the button that undoes what was done.
    if (CControlUI* maxButton = m_PaintManager.FindControl(L"maxbtn")) maxButton->SetVisible(!zoomed);
    if (CControlUI* restoreButton = m_PaintManager.FindControl(L"restorebtn")) restoreButton->SetVisible(zoomed);
  }
  return result;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);
  CDuiString folder = GetSkinFolder();
  std::wstring path = CPaintManagerUI::GetInstancePath();
  std::wstring sub = folder;
  while (!sub.empty() && (sub[0] == L'\\' || sub[0] == L'/')) sub.erase(0, 1);
  // The separator is added only after the folder, so the instance path has to end with one
  // already. A folder "\skin" becomes "skin\" on the end of that path.
  if (!sub.empty()) path += sub + L"\\";
  CPaintManagerUI::SetResourcePath(path.c_str());
  // The path and zip name are set through static calls, not on this window's paint manager, and
  // must be in place before the builder reads the layout. A window without a zip passes an empty
  // name to replace an earlier one.
  CPaintManagerUI::SetResourceZip(GetResourceType() == UILIB_ZIP ? GetZIPFileName().c_str() : L"");

  CDialogBuilder builder;
  CDuiString skin = GetSkinFile();
  CControlUI* root = builder.Create(skin.c_str(), nullptr, this, &m_PaintManager);
  if (!root) {
    // A window whose layout is missing or broken still exists, empty, so its owner goes on.
    LogError(L"window " + std::wstring(GetWindowClassName()) + L" has no layout: " + builder.GetLastError());
    root = new CVerticalLayoutUI;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  SIZE size = m_PaintManager.GetInitSize();
  if (size.cx > 0 && size.cy > 0) {
    // The resize can deliver WM_SIZE at once, so an OnSize override may run before InitWindow.
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  m_PaintManager.NeedUpdate();
  // Called once the control tree is attached, so an override can look up controls; the init
  // notification follows it.
  InitWindow();
  m_PaintManager.SendNotify(root, DUI_MSGTYPE_WINDOWINIT, 0, 0, true);
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as TRUE, so a handler that leaves the flag alone ends the message with its own result.
  // A handler must clear it to let the message go on.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
  }
  if (bHandled) return lRes;
  // The flag is FALSE on entry here, the reverse of the handlers above: an override has to set it
  // to claim the message.
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
