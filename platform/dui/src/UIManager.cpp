/*
 * Runs one window's tree of controls: it turns window messages into control events, lays out and
 * paints the tree, and keeps focus, hover, press, timers and notifications. MessageHandler is the
 * hub: filters come first, then mouse input goes to the control under the pointer and keys go to
 * the focused one. Controls dropped during an event are queued, cut out of the tracked state and
 * deleted once the event depth is back at zero. Layout is lazy: a flag marks it stale, and hit
 * tests and painting bring it up to date. Managers also register in a process-wide list, through
 * which a window handle leads to its manager.
 */
#include "dui/UIManager.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

#include "dui/UIResource.h"

namespace DuiLib {
namespace {

// Async notifications travel in one private message.
constexpr UINT kAsyncNotifyMessage = WM_APP + 0x3F00;

// Guards the list only, not the managers in it. A pointer taken from the list stays good only as
// long as someone else keeps that manager alive.
std::mutex g_managersLock;
std::vector<CPaintManagerUI*>& Managers() {
  // Created on first use and never freed, so a manager destroyed late in process shutdown can
  // still take itself off the list.
  static auto* managers = new std::vector<CPaintManagerUI*>;
  return *managers;
}

HINSTANCE g_instance = nullptr;
std::wstring g_instancePath;

// Both storing and looking up default attributes go through this, which makes control names match
// in any letter case.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

struct NameSearch {
  const wchar_t* name;
};

// Returning the control ends the search with it; returning null lets the search go on, which the
// two collectors below rely on.
CControlUI* CALLBACK FindByName(CControlUI* control, LPVOID data) {
  auto* search = static_cast<NameSearch*>(data);
  return control->GetName() == search->name ? control : nullptr;
}

// Accepts whatever it is offered. The point and visibility tests are left to the flags passed
// along with it.
CControlUI* CALLBACK FindByPoint(CControlUI* control, LPVOID) { return control; }

struct ClassSearch {
  const wchar_t* className;
  std::vector<CControlUI*> found;
};

CControlUI* CALLBACK CollectByClass(CControlUI* control, LPVOID data) {
  auto* search = static_cast<ClassSearch*>(data);
  if (std::wcscmp(control->GetClass(), search->className) == 0) search->found.push_back(control);
  return nullptr;
}

CControlUI* CALLBACK CollectAll(CControlUI* control, LPVOID data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

// Climbs from control to the top. A null control gives false, so callers can pass an empty focus
// or hover pointer as it is.
bool IsAncestorOrSelf(CControlUI* ancestor, CControlUI* control) {
  for (CControlUI* c = control; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  std::lock_guard<std::mutex> guard(g_managersLock);
  Managers().push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
  {
    // Leaving the list comes first, so FromWindow no longer hands out a manager that is being
    // taken apart. The lock ends with this block, before control destructors run that might need
    // it.
    std::lock_guard<std::mutex> guard(g_managersLock);
    auto& all = Managers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  RemoveAllTimers();
  CleanupDelayed();
  CControlUI* root = m_pRoot;
  // The tree is detached before it is deleted, so a destructor that calls back into the manager
  // finds no root and no focus.
  m_pRoot = nullptr;
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
  delete root;
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
  m_hWndPaint = hWnd;
  m_sName = pstrName ? pstrName : L"";
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
  // A null handle would otherwise match a manager whose own window handle is null.
  if (!hWnd) return nullptr;
  std::lock_guard<std::mutex> guard(g_managersLock);
  for (CPaintManagerUI* manager : Managers()) {
    if (manager->m_hWndPaint == hWnd) return manager;
  }
  return nullptr;
}

std::vector<CPaintManagerUI*> CPaintManagerUI::AllManagers() {
  std::lock_guard<std::mutex> guard(g_managersLock);
  // Returns a copy made under the lock, so the caller can walk it while managers come and go. The
  // copy does not keep them alive.
  return Managers();
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }
HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

CDuiString CPaintManagerUI::GetInstancePath() {
  // A path set by hand wins. Setting it to null or empty brings back the one derived from the
  // executable.
  if (!g_instancePath.empty()) return g_instancePath;
  wchar_t path[MAX_PATH * 4] = {0};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring module(path, n);
  size_t slash = module.find_last_of(L"\\/");
  // Keeps the trailing slash, so a file name can be appended directly: C:\App\main.exe gives
  // C:\App\. If the module name cannot be read, n is 0 and the result is empty.
  return slash == std::wstring::npos ? std::wstring() : module.substr(0, slash + 1);
}

void CPaintManagerUI::SetInstancePath(LPCTSTR pStrPath) { g_instancePath = pStrPath ? pStrPath : L""; }

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) { CResourceStore::Instance().SetResourcePath(pStrPath ? pStrPath : L""); }
CDuiString CPaintManagerUI::GetResourcePath() { return CResourceStore::Instance().GetResourcePath(); }
void CPaintManagerUI::SetResourceZip(LPCTSTR pstrZip) { CResourceStore::Instance().SetResourceZip(pstrZip ? pstrZip : L""); }
CDuiString CPaintManagerUI::GetResourceZip() { return CResourceStore::Instance().GetResourceZip(); }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  // The window is resized only while no root is attached. Later calls just store the size.
  if (!m_pRoot && m_hWndPaint) SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L""), value(pstrValue ? pstrValue : L"");
  // Every attribute is kept as raw text, known or not, so GetWindowAttribute can return it. The
  // names below are also parsed and applied.
  m_windowAttributes[name] = value;
  if (name == L"size") {
    SIZE s = ParseSize(pstrValue);
    SetInitSize(s.cx, s.cy);
  } else if (name == L"mininfo") {
    SIZE s = ParseSize(pstrValue);
    SetMinInfo(s.cx, s.cy);
  } else if (name == L"maxinfo") {
    SIZE s = ParseSize(pstrValue);
    SetMaxInfo(s.cx, s.cy);
  } else if (name == L"caption") {
    SetCaptionRect(ParseRect(pstrValue));
  } else if (name == L"sizebox") {
    SetSizeBox(ParseRect(pstrValue));
  } else if (name == L"roundcorner") {
    SIZE s = ParseSize(pstrValue);
    SetRoundCorner(s.cx, s.cy);
  } else if (name == L"defaultfontcolor") {
    SetDefaultFontColor(ParseColor(pstrValue));
  } else if (name == L"linkfontcolor") {
    SetDefaultLinkFontColor(ParseColor(pstrValue));
  } else if (name == L"linkhoverfontcolor") {
    SetDefaultLinkHoverFontColor(ParseColor(pstrValue));
  }
}

CDuiString CPaintManagerUI::GetWindowAttribute(LPCTSTR pstrName) const {
  auto it = m_windowAttributes.find(pstrName ? pstrName : L"");
  return it == m_windowAttributes.end() ? CDuiString() : CDuiString(it->second);
}

void CPaintManagerUI::AddFont(const TFontInfo& font) {
  for (auto& existing : m_fonts) {
    // A font with an id of 0 or more replaces its namesake in place. Fonts with a negative id are
    // always appended, so several can exist side by side.
    if (existing.id == font.id && font.id >= 0) {
      existing = font;
      return;
    }
  }
  m_fonts.push_back(font);
}

// Tries the exact id, then the first font marked as default, then the first font of all; null
// comes back only when there are none. The pointer leads into m_fonts, so a later AddFont may
// invalidate it.
const TFontInfo* CPaintManagerUI::GetFont(int id) const {
  for (const auto& font : m_fonts) {
    if (font.id == id) return &font;
  }
  for (const auto& font : m_fonts) {
    if (font.isDefault) return &font;
  }
  return m_fonts.empty() ? nullptr : &m_fonts.front();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList) {
  m_defaultAttributes[Lower(pStrControlName ? pStrControlName : L"")] = pStrControlAttrList ? pStrControlAttrList : L"";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  auto it = m_defaultAttributes.find(Lower(pStrControlName ? pStrControlName : L""));
  // Null means no entry, which differs from an empty list. The pointer leads into the stored
  // string and must not be kept across a new AddDefaultAttributeList for the same name.
  return it == m_defaultAttributes.end() ? nullptr : it->second.c_str();
}

std::optional<TImageInfo> CPaintManagerUI::GetImageInfo(const std::wstring& reference) {
  TImageReference ref = ParseImageReference(reference);
  if (!ref.parsed) {
    LogError(L"image reference cannot be read: " + reference);
    return std::nullopt;
  }
  // Only the file part of the reference is looked up here; its other parts play no role in the
  // result.
  return CResourceStore::Instance().GetImage(ref.file);
}

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) return false;
  // Attaching the current root again must not queue it for deletion. A different old root is
  // queued instead of deleted, because the request may come from one of its own event handlers.
  if (m_pRoot && m_pRoot != pControl) {
    ReapObjects(m_pRoot);
    AddDelayedCleanup(m_pRoot);
  }
  m_pRoot = pControl;
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
  InitControls(pControl);
  m_bUpdateNeeded = true;
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  // Without a given parent the control keeps the one it has, so a subtree can be initialised in
  // place.
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  return true;
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (!m_pRoot || !pstrName) return nullptr;
  return FindSubControlByName(m_pRoot, pstrName);
}

CControlUI* CPaintManagerUI::HitTest(POINT pt) const {
  if (!m_pRoot) return nullptr;
  // Positions have to be current before they are compared with a point. The cast is needed because
  // laying out changes the manager while this method is const.
  const_cast<CPaintManagerUI*>(this)->UpdateLayout();
  return m_pRoot->FindControl(FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return HitTest(pt); }

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent || !pstrName) return nullptr;
  NameSearch search{pstrName};
  return pParent->FindControl(FindByName, &search, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (!pParent) return nullptr;
  const_cast<CPaintManagerUI*>(this)->UpdateLayout();
  return pParent->FindControl(FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) const {
  std::vector<CControlUI*> found = FindSubControlsByClass(pParent, pstrClass);
  // The index counts matches in search order from 0. A negative index or one past the last match
  // gives null.
  if (iIndex < 0 || iIndex >= static_cast<int>(found.size())) return nullptr;
  return found[static_cast<size_t>(iIndex)];
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) const {
  ClassSearch search{pstrClass ? pstrClass : L"", {}};
  if (pParent) pParent->FindControl(CollectByClass, &search, UIFIND_ALL);
  return search.found;
}

// Takes over ownership: the control is deleted later by CleanupDelayed, so the caller must neither
// delete it nor queue it twice.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  if (!pControl) return;
  ReapObjects(pControl);
  pControl->SetManager(this, nullptr, false);
  m_delayedCleanup.push_back(pControl);
  // Above depth 0 the queue is left for MessageHandler to empty. At depth 0 no such call may be
  // running, so an empty message is posted to bring one about.
  if (m_iEventDepth == 0 && m_hWndPaint) ::PostMessageW(m_hWndPaint, WM_NULL, 0, 0);  // frees them soon
}

void CPaintManagerUI::CleanupDelayed() {
  // A destructor may queue further controls. Swapping the queue out keeps the inner loop valid,
  // and the outer loop repeats until nothing new arrives.
  while (!m_delayedCleanup.empty()) {
    std::vector<CControlUI*> doomed;
    doomed.swap(m_delayedCleanup);
    for (CControlUI* control : doomed) delete control;
  }
}

// Removes what the manager still holds on a control and everything below it: tracked pointers,
// timers and the senders of queued notifications. It must run while the subtree is still alive.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (!pControl) return;
  if (IsAncestorOrSelf(pControl, m_pFocus)) m_pFocus = nullptr;
  if (IsAncestorOrSelf(pControl, m_pEventHover)) m_pEventHover = nullptr;
  if (IsAncestorOrSelf(pControl, m_pEventClick)) m_pEventClick = nullptr;
  std::vector<CControlUI*> subtree;
  pControl->FindControl(CollectAll, &subtree, UIFIND_ALL);
  // Covers the control itself even when the search returns nothing.
  if (subtree.empty()) subtree.push_back(pControl);
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (std::find(subtree.begin(), subtree.end(), it->sender) != subtree.end()) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->winId);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& notify : m_asyncNotify) {
    // The entry stays in the queue without a sender, and DeliverAsync uses that to drop it.
    if (std::find(subtree.begin(), subtree.end(), notify.pSender) != subtree.end()) notify.pSender = nullptr;
  }
}

void CPaintManagerUI::UpdateLayout() {
  // The m_bInLayout test stops a second pass from starting when code run by SetPos leads back
  // here, for example through a hit test.
  if (!m_bUpdateNeeded || m_bInLayout || !m_pRoot) return;
  m_bInLayout = true;
  RECT client{0, 0, 0, 0};
  if (m_hWndPaint) GetClientRect(m_hWndPaint, &client);
  // Cleared before SetPos, so a change made during the layout can raise it again and get a pass of
  // its own later.
  m_bUpdateNeeded = false;
  m_pRoot->SetPos(client, false);
  m_bInLayout = false;
}

void CPaintManagerUI::Invalidate() {
  // A null rectangle stands for the whole client area, and FALSE leaves the background unerased.
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rcItem) {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

void CPaintManagerUI::Paint(IRenderUI* renderer) {
  UpdateLayout();
  if (!m_pRoot || !m_pRoot->IsVisible()) return;
  RECT client{0, 0, 0, 0};
  if (m_hWndPaint) GetClientRect(m_hWndPaint, &client);
  HDC dc = GetDC(m_hWndPaint);
  // The renderer is set only for the length of this call, because the caller owns it and may drop
  // it afterwards.
  m_pRenderer = renderer;
  if (m_pRenderer) m_pRenderer->PushClip(client);
  m_pRoot->DoPaint(dc, client);
  if (m_pRenderer) m_pRenderer->PopClip();
  m_pRenderer = nullptr;
  ReleaseDC(m_hWndPaint, dc);
}

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  if (pControl == m_pFocus) return;
  // Key messages go to the window that has the system focus, so the window must hold it before one
  // of its controls can receive keys.
  if (m_hWndPaint && ::GetFocus() != m_hWndPaint && pControl) ::SetFocus(m_hWndPaint);
  CControlUI* old = m_pFocus;
  // Emptied before the old control is told, so its handler does not find itself still focused.
  m_pFocus = nullptr;
  if (old) {
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    // The losing control is told who is about to gain the focus, which may be null.
    event.pSender = pControl;
    event.dwTimestamp = GetTickCount();
    old->Event(event);
  }
  // Checked after the old control's handler has run, since that may have hidden or disabled the
  // new one. If a test fails, nothing has the focus.
  if (pControl && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
    m_pFocus = pControl;
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    event.pSender = pControl;
    event.dwTimestamp = GetTickCount();
    pControl->Event(event);
  }
}

void CPaintManagerUI::SetCapture() {
  if (m_hWndPaint) ::SetCapture(m_hWndPaint);
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  ::ReleaseCapture();
  m_bMouseCapture = false;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl) {
  // Null and duplicates are refused, so a notifier is called once per notification.
  if (!pControl || std::find(m_notifiers.begin(), m_notifiers.end(), pControl) != m_notifiers.end()) return false;
  m_notifiers.push_back(pControl);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl) {
  auto it = std::find(m_notifiers.begin(), m_notifiers.end(), pControl);
  if (it == m_notifiers.end()) return false;
  m_notifiers.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = GetTickCount();
  // The message is copied into the queue and one window message is posted for it. DeliverAsync
  // takes the whole queue at once, so later posts may find it empty.
  if (bAsync) {
    m_asyncNotify.push_back(Msg);
    if (m_hWndPaint) ::PostMessageW(m_hWndPaint, kAsyncNotifyMessage, 0, 0);
    return;
  }
  // A notifier may remove itself or others while one is handled: walk a copy and skip gone ones.
  std::vector<INotifyUI*> notifiers = m_notifiers;
  // Keeps a message handled inside a notifier from emptying the cleanup queue while the sender of
  // this notification is still in use.
  ++m_iEventDepth;
  for (INotifyUI* notifier : notifiers) {
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end()) continue;
    notifier->Notify(Msg);
  }
  --m_iEventDepth;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam, bool bAsync) {
  TNotifyUI msg;
  msg.sType = pstrMessage;
  msg.pSender = pControl;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

void CPaintManagerUI::DeliverAsync() {
  std::vector<TNotifyUI> pending;
  // Notifications queued by the handlers land in the emptied queue and wait for their own window
  // message, so this loop cannot feed itself.
  pending.swap(m_asyncNotify);
  for (TNotifyUI& msg : pending) {
    // A window init notification may have no sender to begin with and is delivered all the same.
    if (!msg.pSender && !msg.sType.empty() && msg.sType != DUI_MSGTYPE_WINDOWINIT) continue;  // its control went
    // Goes through the direct path, which stamps time and mouse position again, so listeners see
    // those of the delivery and not of the sending.
    SendNotify(msg, false);
  }
}

// These filters run from TranslateMessage, before the message is dispatched. Those of
// AddMessageFilter run later, at the start of MessageHandler.
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_preFilters.begin(), m_preFilters.end(), pFilter) != m_preFilters.end()) return false;
  m_preFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_preFilters.begin(), m_preFilters.end(), pFilter);
  if (it == m_preFilters.end()) return false;
  m_preFilters.erase(it);
  return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_filters.begin(), m_filters.end(), pFilter) != m_filters.end()) return false;
  m_filters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_filters.begin(), m_filters.end(), pFilter);
  if (it == m_filters.end()) return false;
  m_filters.erase(it);
  return true;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  std::vector<IMessageFilterUI*> filters = m_preFilters;
  for (IMessageFilterUI* filter : filters) {
    // An earlier filter may have removed this one, and the copied pointer may then lead to an
    // object that is gone.
    if (std::find(m_preFilters.begin(), m_preFilters.end(), filter) == m_preFilters.end()) continue;
    bool handled = false;
    LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      // The first filter that handles the message ends the walk. The caller's result is written
      // only in that case.
      lRes = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Coordinates are signed: with the mouse captured, a point left of the window can have x = -5,
  // which LOWORD would turn into 65531.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (uMsg == WM_MOUSEWHEEL) {
    // The wheel's point is in screen coordinates.
    ScreenToClient(m_hWndPaint, &pt);
  }
  m_ptLastMousePos = pt;
  TEventUI event;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  event.dwTimestamp = GetTickCount();
  // The cast keeps the low word, which holds the button and key flags, and drops the wheel delta
  // in the high word.
  event.wKeyState = static_cast<WORD>(wParam);
  // Found once, before any event is sent. If a handler queues this control for cleanup,
  // MessageHandler holds the depth above zero, so the pointer stays allocated.
  CControlUI* hit = HitTest(pt);
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      if (hit != m_pEventHover) {
        CControlUI* old = m_pEventHover;
        // Stored before the leave event, so that if its handler disposes of the new control,
        // ReapObjects can clear this pointer.
        m_pEventHover = hit;
        if (old) {
          event.Type = UIEVENT_MOUSELEAVE;
          event.pSender = old;
          old->Event(event);
        }
        // The second test fails when the leave handler disposed of the control or moved the hover
        // on, and no enter event is sent then.
        if (hit && m_pEventHover == hit) {
          event.Type = UIEVENT_MOUSEENTER;
          event.pSender = hit;
          hit->Event(event);
        }
      }
      // While a button is held, moves go to the pressed control wherever the pointer is, so a drag
      // can leave its bounds.
      CControlUI* target = m_pEventClick ? m_pEventClick : hit;
      if (target) {
        event.Type = UIEVENT_MOUSEMOVE;
        event.pSender = target;
        target->Event(event);
      }
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!hit) return false;
      // Pressing a disabled control, or one that is no tab stop, leaves the focus where it was.
      if (hit->IsEnabled() && (hit->GetControlFlags() & UIFLAG_TABSTOP) != 0) SetFocus(hit);
      m_pEventClick = hit;
      // Capture makes the release arrive here even outside the window. Without it m_pEventClick
      // could stay set and go on receiving moves.
      SetCapture();
      event.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
      event.pSender = hit;
      hit->Event(event);
      return true;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      CControlUI* target = m_pEventClick;
      // Cleared before the event, so the handler finds the press already over. The release goes to
      // the pressed control even if the pointer has left it.
      m_pEventClick = nullptr;
      if (!target) return false;
      event.Type = UIEVENT_BUTTONUP;
      event.pSender = target;
      target->Event(event);
      return true;
    }
    case WM_RBUTTONDOWN:
      if (!hit) return false;
      event.Type = UIEVENT_RBUTTONDOWN;
      event.pSender = hit;
      hit->Event(event);
      return true;
    case WM_RBUTTONUP:
      if (!hit) return false;
      // A right release arrives at the control as a context menu event, with the client point
      // packed into lParam.
      event.Type = UIEVENT_CONTEXTMENU;
      event.pSender = hit;
      event.lParam = MAKELPARAM(pt.x, pt.y);
      hit->Event(event);
      return true;
    case WM_MOUSEWHEEL:
      if (!hit) return false;
      event.Type = UIEVENT_SCROLLWHEEL;
      event.pSender = hit;
      hit->Event(event);
      return true;
    default:
      return false;
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  for (IMessageFilterUI* filter : std::vector<IMessageFilterUI*>(m_filters)) {
    if (std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end()) continue;
    bool handled = false;
    LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  // From here on, dropped controls are only queued. The count also covers messages that arrive
  // while a handler runs.
  ++m_iEventDepth;
  bool handled = false;
  switch (uMsg) {
    case kAsyncNotifyMessage:
      DeliverAsync();
      handled = true;
      break;
    case WM_NULL:
      // The message carries nothing: it only leads to the cleanup at the end of this method.
      handled = true;
      break;
    case WM_SIZE:
      m_bUpdateNeeded = true;
      // A new size is laid out at once instead of at the next paint. The message stays unhandled,
      // so the window's other code can still act on it.
      UpdateLayout();
      break;
    case WM_PAINT:
      Paint();
      handled = true;
      break;
    case WM_TIMER:
      // Walks a copy, because the timer event may start or stop timers and so change m_timers.
      for (const TimerInfo& timer : std::vector<TimerInfo>(m_timers)) {
        if (timer.winId != wParam) continue;
        bool stillThere = std::any_of(m_timers.begin(), m_timers.end(),
                                      [&](const TimerInfo& t) { return t.winId == timer.winId; });
        if (!stillThere || !timer.sender) break;
        TEventUI event;
        event.Type = UIEVENT_TIMER;
        event.pSender = timer.sender;
        // The control receives the id it chose itself and not the window-wide one that came in
        // wParam.
        event.wParam = timer.localId;
        event.dwTimestamp = GetTickCount();
        timer.sender->Event(event);
        handled = true;
        break;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      handled = HandleMouse(uMsg, wParam, lParam);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (m_pFocus) {
        TEventUI event;
        event.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
        event.pSender = m_pFocus;
        event.chKey = static_cast<TCHAR>(wParam);
        event.wParam = wParam;
        event.lParam = lParam;
        event.dwTimestamp = GetTickCount();
        m_pFocus->Event(event);
        // Keys count as handled whenever a control has the focus, whether or not it used them.
        handled = true;
      }
      break;
    default:
      break;
  }
  --m_iEventDepth;
  // Only the outermost call deletes. A nested one leaves the queue alone, since the calls around
  // it may still hold pointers to those controls.
  if (m_iEventDepth == 0) CleanupDelayed();
  if (handled) lRes = 0;
  return handled;
}

// Controls choose their own timer ids, so two of them may both use 1. Each pair of control and id
// is mapped to a number that is unique within the window.
bool CPaintManagerUI::RestartTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!pControl || !m_hWndPaint) return false;
  for (TimerInfo& timer : m_timers) {
    if (timer.sender == pControl && timer.localId == nTimerID) {
      // Setting a running timer under the same window id replaces its interval and restarts the
      // countdown, so no new entry is needed.
      return ::SetTimer(m_hWndPaint, timer.winId, uElapse, nullptr) != 0;
    }
  }
  TimerInfo timer{pControl, nTimerID, m_nextTimerId++};
  // The entry is added only after the system timer exists. A failure uses up a number but leaves
  // nothing behind.
  if (!::SetTimer(m_hWndPaint, timer.winId, uElapse, nullptr)) return false;
  m_timers.push_back(timer);
  return true;
}

bool CPaintManagerUI::StartTimerUnlessRunning(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  // A running timer keeps its interval and countdown, and uElapse is then ignored.
  if (IsTimerRunning(pControl, nTimerID)) return true;
  return RestartTimer(pControl, nTimerID, uElapse);
}

bool CPaintManagerUI::IsTimerRunning(CControlUI* pControl, UINT nTimerID) const {
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const TimerInfo& t) { return t.sender == pControl && t.localId == nTimerID; });
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->sender == pControl && it->localId == nTimerID) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->winId);
      m_timers.erase(it);
      return true;
    }
  }
  return false;
}

// Stops the timers of this one control; those of its children go on. ReapObjects covers the whole
// subtree.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->sender == pControl) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->winId);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (const TimerInfo& timer : m_timers) {
    // The window may already be destroyed when the destructor gets here, and its timers went with
    // it.
    if (m_hWndPaint && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, timer.winId);
  }
  m_timers.clear();
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
  if (!pMsg || !pMsg->hwnd) return false;
  // Input goes to the pre-message filters of its window and of the windows above it.
  bool input = (pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR) ||
               (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MOUSEWHEEL);
  if (!input) return false;
  for (HWND window = pMsg->hwnd; window; window = GetParent(window)) {
    CPaintManagerUI* manager = FromWindow(window);
    // A child window without a manager, such as a native edit box, passes its input on to the
    // windows above it.
    if (!manager) continue;
    LRESULT result = 0;
    // True tells the message loop that the input is used up. The result value has no receiver here
    // and is dropped.
    if (manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, result)) return true;
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    // Stops at the first managed window that is no child. GetParent returns the owner of a popup,
    // and without this stop the owner's filters would see the popup's input.
    if (!(style & WS_CHILD)) break;
  }
  return false;
}

}  // namespace DuiLib
