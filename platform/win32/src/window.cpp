// Window classes and headless windows: the table of this process's windows, their creation and
// destruction messages, their data and the search by class and title.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <unordered_map>

#include "controls_internal.h"
#include "core.h"
#include "window_internal.h"
#include "xdisplay_internal.h"
#include "window_wire.h"
#include "win32/windowpos.h"
#include "platform/win32/standin/window_census.h"

namespace win32::window {
namespace {

// Whether the window procedure running on this thread handles a message of another process.
thread_local bool t_fromOtherProcess = false;

// Shared by the class table and the windows made from it, so a changed icon or cursor shows
// through each of those windows. The procedure is different: a window takes its own copy at
// creation.
struct WindowClass {
  std::wstring name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  ULONG_PTR icon = 0;
  ULONG_PTR smallIcon = 0;
  ULONG_PTR cursor = 0;
};

// One window's state. The table and running calls share the record, so it outlives its removal
// from the table while someone still holds it. Fields that can change after creation are read and
// written under Table::lock; the handle, class, thread and queue are set before the window enters
// the table and stay as they are.
struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  HWND parent = nullptr;  // of a child window
  HWND owner = nullptr;   // of a top-level window
  // Created under HWND_MESSAGE. Such a window stores neither parent nor owner and is skipped by
  // FindLocalTopLevel.
  bool messageOnly = false;
  // Starts as the class's procedure; SetWindowLongPtrW can replace it for this window alone.
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  // Set once by DestroyWindow, under the lock. From then on a nested DestroyWindow returns at
  // once, and ChildrenOf and FindLocalTopLevel pass the window over, though it still receives its
  // last messages.
  bool destroying = false;
  // A block of its own from creation to destruction. A window whose thread ends without
  // destroying it drops the block unfreed, so that the leak check names where it was created:
  // the table itself is never freed, and would hide every window it holds.
  void* lifeMark = nullptr;
};

// One lock guards windows, classes and both counters. It is not recursive, so it must be released
// before a window procedure runs: procedures call back into functions here that take it again.
struct Table {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // by folded name
  ATOM nextAtom = 0xC000;  // where Windows numbers registered classes from
  // Goes into each handle and grows by one per window, which is what lets handle order stand for
  // creation order.
  uint32_t nextSerial = 0x10;
};

Table& Windows() {
  static Table* table = new Table;  // never destroyed: threads end and send messages during exit
  return *table;
}

// Class keys in the table are built with this, so each lookup or erase by name has to fold the
// name the same way.
std::wstring Fold(const std::wstring& text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

// Win32 passes an atom in place of a name pointer, as a value below 0x10000, for example 0xC001.
// Null passes this test too, so callers check for null first.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Under the table lock.
std::shared_ptr<WindowClass> FindClassLocked(Table& table, LPCWSTR name) {
  if (!name) return nullptr;
  if (IsAtom(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    // The map is keyed by name, so an atom has to be searched for entry by entry.
    for (auto& entry : table.classes) {
      if (entry.second->atom == atom) return entry.second;
    }
    return nullptr;
  }
  auto it = table.classes.find(Fold(name));
  return it == table.classes.end() ? nullptr : it->second;
}

// The caller holds the table lock. The returned pointer keeps the record alive after the lock is
// gone, but not its place in the table.
std::shared_ptr<Window> FindLocked(Table& table, HWND window) {
  auto it = table.windows.find(window);
  return it == table.windows.end() ? nullptr : it->second;
}

// The window may be removed as soon as this returns. The record stays valid memory, yet its
// changeable fields need the lock again.
std::shared_ptr<Window> Find(HWND window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  return FindLocked(table, window);
}

// A window of this process, or null with the last error set (another process's windows are
// only reachable through messages).
std::shared_ptr<Window> FindOrFail(HWND window) {
  // A null handle skips this test and ends below as ERROR_INVALID_WINDOW_HANDLE, not as access
  // denied.
  if (window && !IsLocalHandle(window)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::shared_ptr<Window> found = Find(window);
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found;
}

// Takes a window out of the table without sending it messages; the callers have sent them before.
// A handle that is already gone does no harm beyond the display notice.
void Remove(HWND window) {
  win32::xdisplay::OnGone(window);
  std::shared_ptr<Window> doomed;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return;
    // Moved out so that the record survives the erase: its mark and parent are still needed below,
    // once the lock is released.
    doomed = std::move(it->second);
    table.windows.erase(it);
  }
  std::free(doomed->lifeMark);
  doomed->lifeMark = nullptr;
  win32::foreign::ForgetChild(window, doomed->parent);
  win32::controls::ForgetWindow(window);
}

// maxCount includes the terminator, the result does not: "Hello" into a buffer of 4 gives "Hel"
// and returns 3. Without a usable buffer nothing is written and the result is 0.
int CopyText(const std::wstring& text, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int count = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy(text.begin(), text.begin() + count, buffer);
  buffer[count] = L'\0';
  return count;
}

int OrZero(int value) { return value == CW_USEDEFAULT ? 0 : value; }

}  // namespace

// Runs a window's procedure on the thread that owns the window. found turns false, and the result
// is 0, when the window is gone or belongs to another thread. The procedure is copied under the
// lock and called after it is released, so the handler may create, change or destroy windows.
LRESULT CallLocalWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* found,
                        bool fromOtherProcess) {
  WNDPROC proc = nullptr;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    std::shared_ptr<Window> target = FindLocked(table, window);
    *found = target && target->threadId == CurrentThreadId();
    if (!*found) return 0;
    proc = target->proc;
  }
  // Nested calls (a send from inside the handler) see their own origin, the outer one its own again.
  struct Origin {
    // Member initialisers run before the constructor body, so this catches the outer value before
    // it is overwritten.
    bool saved = t_fromOtherProcess;
    explicit Origin(bool now) { t_fromOtherProcess = now; }
    ~Origin() { t_fromOtherProcess = saved; }
  } origin(fromOtherProcess);
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Clears the table when a thread ends. The windows get no WM_DESTROY or WM_NCDESTROY. The records
// are moved out under the lock first, so that the calls into controls and display below run
// without it.
void ForgetWindowsOfThread(DWORD threadId) {
  std::vector<std::shared_ptr<Window>> doomed;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.windows.begin(); it != table.windows.end();) {
      if (it->second->threadId == threadId) {
        doomed.push_back(std::move(it->second));
        it = table.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The main thread ends with the process: what it still shows goes with it. A window left by
  // any other thread that ended is a leak, and its mark is dropped unfreed (see Window::lifeMark).
  const bool processEnds = threadId == static_cast<DWORD>(getpid());
  for (const auto& window : doomed) {
    if (processEnds) std::free(window->lifeMark);
    window->lifeMark = nullptr;
    win32::controls::ForgetWindow(window->handle);
    win32::xdisplay::OnGone(window->handle);
  }
}

}  // namespace win32::window

namespace win32::census {

// A snapshot under the lock. It includes message-only windows and those still being destroyed.
std::vector<LiveWindow> LiveWindows() {
  std::vector<LiveWindow> live;
  window::Table& table = window::Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& entry : table.windows) {
    const auto& window = entry.second;
    live.push_back({window->handle, window->windowClass ? window->windowClass->name : std::wstring(), window->threadId});
  }
  return live;
}

}  // namespace win32::census

namespace win32::window {

// Thread and queue do not change once a window is in the table, so they are copied here without
// the lock. The shared queue stays usable even if the window goes away meanwhile.
std::optional<WindowFacts> LocalWindowFacts(HWND window) {
  std::shared_ptr<Window> found = Find(window);
  if (!found) return std::nullopt;
  return WindowFacts{found->threadId, found->queue};
}

bool IsMessageOnlyWindow(HWND window) {
  std::shared_ptr<Window> found = Find(window);
  return found && found->messageOnly;
}

// An absent class or title matches all windows, a given one must match in full but without regard
// to case. Both wanted strings are folded once, before the lock is taken.
HWND FindLocalTopLevel(const std::optional<std::wstring>& className, const std::optional<std::wstring>& title) {
  std::optional<std::wstring> wantClass, wantTitle;
  if (className) wantClass = Fold(*className);
  if (title) wantTitle = Fold(*title);
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  HWND newest = nullptr;
  for (auto& entry : table.windows) {
    const Window& w = *entry.second;
    // Children, message-only windows and windows on their way out do not count as top-level.
    if (w.messageOnly || (w.style & WS_CHILD) || w.destroying) continue;
    if (wantClass && Fold(w.windowClass->name) != *wantClass) continue;
    if (wantTitle && Fold(w.title) != *wantTitle) continue;
    // The newest window first, as it is the one on top of the others.
    if (!newest || reinterpret_cast<uintptr_t>(w.handle) > reinterpret_cast<uintptr_t>(newest)) newest = w.handle;
  }
  return newest;
}

// A pointer means nothing in another process's address space, so system messages are refused
// unless listed here. WM_SETTEXT is refused for that reason, while WM_CLOSE passes both sent and
// posted.
bool MayCrossProcesses(UINT message, bool sent) {
  if (message >= WM_USER) return true;
  // Its data belongs to the sender and has to stay valid until the receiver has answered, which a
  // posted message cannot ensure.
  if (message == WM_COPYDATA) return sent;
  // Posted keys and mouse moves and clicks carry no pointer: another program of the user may
  // press a key or click in a window, as one can post them to any window of the same desktop.
  if (!sent && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)) return true;
  if (!sent && (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)) return true;
  if (!sent && (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)) return true;
  return message == WM_NULL || message == WM_CLOSE;
}

}  // namespace win32::window

namespace win32::controls {

// Gives direct children only; EnumChildrenOf does the descent. The result is a copy, so the caller
// can walk it without the lock, but a handle in it may be gone by the time it is used.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  {
    window::Table& table = window::Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& entry : table.windows) {
      if (entry.second->parent == parent && !entry.second->destroying) children.push_back(entry.first);
    }
  }
  // Serials grow with each window, so the handle order is the order of creation.
  std::sort(children.begin(), children.end(),
            [](HWND a, HWND b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
  return children;
}

}  // namespace win32::controls

using namespace win32::window;

namespace win32 {

// Set by CallLocalWindow around each procedure call and put back afterwards, so outside a handler
// it is false.
bool IsMessageFromOtherProcess() { return t_fromOtherProcess; }

}  // namespace win32

namespace {

// Goes depth first: a child is reported before its own children, and siblings in order of
// creation. A FALSE from proc travels up through all levels and ends the whole walk. No lock is
// held while proc runs, so it may destroy windows.
BOOL EnumChildrenOf(HWND parent, WNDENUMPROC proc, LPARAM param) {
  for (HWND child : win32::controls::ChildrenOf(parent)) {
    if (!proc(child, param)) return FALSE;
    if (!EnumChildrenOf(child, proc, param)) return FALSE;
  }
  return TRUE;
}

}  // namespace

// Returns TRUE even when proc stopped the walk early; FALSE means a missing proc or an invalid
// parent.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc || !IsWindow(parent)) return FALSE;
  EnumChildrenOf(parent, proc, param);
  return TRUE;
}

// A 0 may be a stored value as well as a failure; the last error is set in the failing cases but
// not cleared on success.
ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  switch (index) {
    case GCLP_HCURSOR: return target->windowClass->cursor;
    case GCLP_HICON: return target->windowClass->icon;
    case GCLP_HICONSM: return target->windowClass->smallIcon;
    case GCL_STYLE: return target->windowClass->style;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Writes to the shared class record, so the change reaches all windows of the class, not just this
// one. GCL_STYLE can be read through GetClassLongPtrW but is not accepted here.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  ULONG_PTR* field = nullptr;
  switch (index) {
    case GCLP_HCURSOR: field = &target->windowClass->cursor; break;
    case GCLP_HICON: field = &target->windowClass->icon; break;
    case GCLP_HICONSM: field = &target->windowClass->smallIcon; break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  ULONG_PTR previous = *field;
  *field = static_cast<ULONG_PTR>(value);
  return previous;
}

// The name must be real text, not an atom. It is stored as spelled but keyed by its folded form,
// so "Viewer" and "VIEWER" count as the same class and the second one fails.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
      !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) || !*windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto entry = std::make_shared<WindowClass>();
  entry->name = windowClass->lpszClassName;
  entry->proc = windowClass->lpfnWndProc;
  entry->style = windowClass->style;
  entry->instance = windowClass->hInstance;
  entry->icon = reinterpret_cast<ULONG_PTR>(windowClass->hIcon);
  entry->smallIcon = reinterpret_cast<ULONG_PTR>(windowClass->hIconSm);
  entry->cursor = reinterpret_cast<ULONG_PTR>(windowClass->hCursor);
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  std::wstring key = Fold(entry->name);
  if (table.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms have 16 bits: counting from 0xC000 to 0xFFFF gives 16384 of them, after which the
  // counter wraps to 0 and stays there. Unregistering a class does not give its atom back.
  if (table.nextAtom == 0) {  // every atom handed out
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  entry->atom = table.nextAtom++;
  table.classes.emplace(key, entry);
  return entry->atom;
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroed first, so the small icon, which the older structure lacks, stays null.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = windowClass->style;
  ex.lpfnWndProc = windowClass->lpfnWndProc;
  ex.cbClsExtra = windowClass->cbClsExtra;
  ex.cbWndExtra = windowClass->cbWndExtra;
  ex.hInstance = windowClass->hInstance;
  ex.hIcon = windowClass->hIcon;
  ex.hCursor = windowClass->hCursor;
  ex.hbrBackground = windowClass->hbrBackground;
  ex.lpszMenuName = windowClass->lpszMenuName;
  ex.lpszClassName = windowClass->lpszClassName;
  return RegisterClassExW(&ex);
}

// The instance argument is ignored, as classes are kept per process. A class with living windows
// is refused.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<WindowClass> found = FindClassLocked(table, className);
  if (!found) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& entry : table.windows) {
    // Compares records, not names, so a window is counted for the very class it was created from.
    if (entry.second->windowClass == found) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  table.classes.erase(Fold(found->name));
  return TRUE;
}

// Gives the name as it was registered, not the folded key.
int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  std::shared_ptr<Window> found = FindOrFail(window);
  if (!found) return 0;
  return CopyText(found->windowClass->name, className, maxCount);
}

// Builds the record, puts it in the table, then sends WM_NCCREATE and WM_CREATE. The order
// matters: CallLocalWindow finds the window through the table, and the handlers may already use
// the handle. The window belongs to the calling thread, whose id and queue it takes.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  win32::controls::EnsureSystemClasses();
  auto window = std::make_shared<Window>();
  window->messageOnly = parent == HWND_MESSAGE;
  // IsWindow also accepts windows of other processes, so a parent or owner may live in one.
  if (parent && !window->messageOnly && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((style & WS_CHILD) && (!parent || window->messageOnly)) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // The same argument means parent for a child and owner for a top-level window; one of the two
  // fields stays null.
  if (!window->messageOnly) (style & WS_CHILD ? window->parent : window->owner) = parent;
  window->style = style;
  window->exStyle = exStyle;
  // Stored as edges, not as a size: x 10 and width 200 give left 10 and right 210. CW_USEDEFAULT
  // counts as 0.
  window->rect = RECT{OrZero(x), OrZero(y), OrZero(x) + OrZero(width), OrZero(y) + OrZero(height)};
  window->instance = instance;
  // For a child the menu argument carries its control id; for other windows it is handed on in
  // CREATESTRUCTW but not stored.
  if (style & WS_CHILD) window->id = reinterpret_cast<LONG_PTR>(menu);
  window->threadId = CurrentThreadId();
  window->queue = CurrentQueue();
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    window->windowClass = FindClassLocked(table, className);
    if (!window->windowClass) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    window->proc = window->windowClass->proc;
    // The handle is the table's key, so it has to exist before the insert below. Serials are
    // handed out under the lock, so two threads cannot get the same one.
    window->handle = MakeWindowHandle(static_cast<uint32_t>(getpid()), table.nextSerial++);
    window->lifeMark = std::malloc(1);
    table.windows.emplace(window->handle, window);
  }
  EnsureMessageServer();
  HWND handle = window->handle;
  // Holds the caller's pointers, not copies, so a handler must copy what it wants to keep beyond
  // the creation messages.
  CREATESTRUCTW create{param,  instance, menu,  parent,
                       OrZero(height), OrZero(width), OrZero(y), OrZero(x),
                       static_cast<LONG>(style), windowName, window->windowClass->name.c_str(), exStyle};
  bool found = false;
  // A 0 from WM_NCCREATE refuses the window. It then hears WM_NCDESTROY but no WM_DESTROY, since
  // it was not fully created.
  if (!CallLocalWindow(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create), &found)) {
    CallLocalWindow(handle, WM_NCDESTROY, 0, 0, &found);
    Remove(handle);
    return nullptr;
  }
  // A -1 here takes the full way out through DestroyWindow, so the procedure gets both WM_DESTROY
  // and WM_NCDESTROY.
  if (CallLocalWindow(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create), &found) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (style & WS_VISIBLE) win32::xdisplay::OnShow(handle);
  // A handler may have destroyed the window during its own creation; the caller then gets null
  // instead of a dead handle.
  return IsWindow(handle) ? handle : nullptr;
}

// Marks the window, destroys its owned windows, sends WM_DESTROY, destroys its children, sends
// WM_NCDESTROY and only then removes the record. The handle stays valid for the handlers all the
// way through, and the lock is held just for the marking and collecting.
BOOL DestroyWindow(HWND window) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return FALSE;
  std::vector<HWND> owned, children;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    if (target->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);  // only the owning thread destroys a window
      return FALSE;
    }
    // A handler that calls DestroyWindow again for the same window ends here, so the messages are
    // not sent twice.
    if (target->destroying) return TRUE;
    target->destroying = true;
    for (auto& entry : table.windows) {
      const Window& w = *entry.second;
      // Windows of other threads are left out, since the recursive calls below would be denied for
      // them.
      if (w.threadId != target->threadId) continue;
      if (w.owner == window) owned.push_back(w.handle);
      if (w.parent == window) children.push_back(w.handle);
    }
  }
  // Owned windows go before their owner hears of its end, children after it.
  for (HWND dependant : owned) DestroyWindow(dependant);
  bool found = false;
  CallLocalWindow(window, WM_DESTROY, 0, 0, &found);
  for (HWND dependant : children) DestroyWindow(dependant);
  ForgetQueueEntriesOf(*target->queue, window);
  CallLocalWindow(window, WM_NCDESTROY, 0, 0, &found);
  ForgetQueueEntriesOf(*target->queue, window);  // what the last handlers posted or set
  // Has to follow WM_NCDESTROY: once the window is out of the table, CallLocalWindow no longer
  // finds it.
  Remove(window);
  ForgetHotKeysOf(window);
  return TRUE;
}

// Does the standard work for messages a procedure does not handle. The title lives in the window
// record, so a procedure that keeps WM_SETTEXT to itself leaves the stored title unchanged.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      // The title is taken here, as a procedure that skips this has a window without one.
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      std::shared_ptr<Window> target = Find(window);
      if (target && create && create->lpszName) {
        Table& table = Windows();
        std::lock_guard<std::mutex> guard(table.lock);
        target->title = create->lpszName;
      }
      // Without this nonzero result CreateWindowExW would give the window up.
      return TRUE;
    }
    case WM_CLOSE:
      // A procedure that wants to stay open has to handle WM_CLOSE itself and not pass it on.
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      return DefaultSystemCommand(window, wParam);
    case WM_SETTEXT: {
      std::shared_ptr<Window> target = Find(window);
      if (!target) return FALSE;
      {
        Table& table = Windows();
        std::lock_guard<std::mutex> guard(table.lock);
        target->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      }
      // Called after the lock is released, as the other display calls here are.
      win32::xdisplay::OnTitle(window);
      return TRUE;
    }
    case WM_GETTEXT: {
      std::shared_ptr<Window> target = Find(window);
      if (!target) return 0;
      Table& table = Windows();
      std::lock_guard<std::mutex> guard(table.lock);
      // wParam is the room including the terminator. It is wider than int, so it is capped first
      // and cannot turn negative in the cast.
      return CopyText(target->title, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, INT32_MAX)));
    }
    case WM_GETTEXTLENGTH: {
      std::shared_ptr<Window> target = Find(window);
      if (!target) return 0;
      Table& table = Windows();
      std::lock_guard<std::mutex> guard(table.lock);
      return static_cast<LRESULT>(target->title.size());
    }
    default:
      // For WM_CREATE this 0 means go on, as CreateWindowExW gives up only on -1.
      return 0;
  }
}

// Lets a replacement procedure pass messages to the one it took over from. The call is direct,
// with no check of the window or its thread.
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Local handles are looked up in the table; for others the answer comes from RemoteWindowThread,
// where thread 0 means no such window.
BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  if (IsLocalHandle(window)) return LocalWindowFacts(window) ? TRUE : FALSE;
  return RemoteWindowThread(window) != 0;
}

// Works for windows of any thread in this process. A stored 0 and a failure look alike, except for
// the last error the failure sets.
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(target->proc);
    case GWLP_USERDATA: return target->userData;
    case GWLP_ID: return target->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(target->instance);
    case GWL_STYLE: return static_cast<LONG_PTR>(target->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(target->exStyle);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(target->proc);
      // CallLocalWindow reads the procedure for each message, so the next one goes to the new
      // procedure; a call already running finishes in the old one.
      target->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_USERDATA:
      previous = target->userData;
      target->userData = value;
      break;
    case GWLP_ID:
      previous = target->id;
      target->id = value;
      break;
    case GWLP_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(target->instance);
      target->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWL_STYLE:
      previous = static_cast<LONG_PTR>(target->style);
      // Changes the stored bits alone. Neither here nor for the extended style is the display
      // told, unlike in ShowWindow.
      target->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(target->exStyle);
      target->exStyle = static_cast<DWORD>(value);
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return previous;
}

// Goes through WM_SETTEXT, so the window's procedure can see or replace the text before the
// default handling stores it.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!FindOrFail(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// Reads the stored title directly instead of sending WM_GETTEXT, so it does not wait for the
// window's thread and bypasses a procedure that answers WM_GETTEXT itself.
int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  // Cleared before the lookup, so the caller has an empty string even when the window is not
  // found.
  if (text && maxCount > 0) text[0] = L'\0';
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  return CopyText(target->title, text, maxCount);
}

// Counts without the terminator, so a buffer for GetWindowTextW needs one more.
int GetWindowTextLengthW(HWND window) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return 0;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  return static_cast<int>(target->title.size());
}

// Places a window of another process through its process (as the window manager does on Windows).
BOOL PlaceRemote(HWND window, wire::PlaceOperation operation, uint64_t wParam, uint64_t lParam) {
  uint64_t value = 0;
  // The return value is an error code with 0 for success; value is the other process's own answer.
  // FALSE can therefore mean a failed request or a plain no.
  if (DWORD error = RemotePlace(window, static_cast<uint32_t>(operation), wParam, lParam, &value)) {
    SetLastError(error);
    return FALSE;
  }
  return value ? TRUE : FALSE;
}

// Each half goes through uint32_t first, so a negative low value cannot spill into the high half:
// -1 and 2 give 0x00000002FFFFFFFF.
uint64_t PackPair(int low, int high) {
  return static_cast<uint64_t>(static_cast<uint32_t>(low)) | (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
}

// Returns whether the window was visible before, not whether the call worked, so showing a hidden
// window gives FALSE.
BOOL ShowWindow(HWND window, int command) {
  if (window && !IsLocalHandle(window)) {
    return PlaceRemote(window, wire::PlaceOperation::kShow, static_cast<uint64_t>(command), 0);
  }
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return FALSE;
  bool wasVisible;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    // Looks at the window's own bit and not at its parents, unlike IsWindowVisible.
    wasVisible = (target->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
      target->style &= ~static_cast<DWORD>(WS_VISIBLE);
    } else {
      target->style |= WS_VISIBLE;
    }
  }
  win32::foreign::PublishChild(window);
  if (command == SW_HIDE) {
    win32::xdisplay::OnHide(window);
  } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
    // A minimised window still counts as visible, so it is shown first and then minimised.
    win32::xdisplay::OnShow(window);
    win32::xdisplay::OnMinimise(window);
  } else {
    if (command == SW_RESTORE) win32::xdisplay::OnRestore(window);
    win32::xdisplay::OnShow(window);
  }
  return wasVisible ? TRUE : FALSE;
}

// Paints nothing; it just checks that the window exists in this process.
BOOL UpdateWindow(HWND window) { return FindOrFail(window) ? TRUE : FALSE; }

// An unknown window gives FALSE here without an error being set, as Find is used in place of
// FindOrFail.
BOOL IsWindowVisible(HWND window) {
  if (window && !IsLocalHandle(window)) return PlaceRemote(window, wire::PlaceOperation::kVisible, 0, 0);
  std::shared_ptr<Window> target = IsLocalHandle(window) ? Find(window) : nullptr;
  if (!target) return FALSE;
  HWND foreignParent = nullptr;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    // A child shows only while every window above it shows.
    for (std::shared_ptr<Window> w = target; w; w = w->parent ? FindLocked(table, w->parent) : nullptr) {
      if (!(w->style & WS_VISIBLE)) return FALSE;
      // A parent in another process is not in this table, so the lookup gives null and the walk
      // ends here with that parent remembered. It is asked about after the lock is released.
      if (w->parent && !IsLocalHandle(w->parent)) foreignParent = w->parent;
    }
  }
  // The chain goes on in the process of a parent that lives there.
  return foreignParent ? IsWindowVisible(foreignParent) : TRUE;
}

// Copies the stored edges; a null rect gives FALSE without setting an error.
BOOL GetWindowRect(HWND window, LPRECT rect) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target || !rect) return FALSE;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  *rect = target->rect;
  return TRUE;
}

// The repaint argument is ignored. For another process's window, position and size travel as two
// packed pairs.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (window && !IsLocalHandle(window)) {
    return PlaceRemote(window, wire::PlaceOperation::kMove, PackPair(x, y), PackPair(width, height));
  }
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return FALSE;
  bool resized;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    // Compared before the rectangle is overwritten. Moving a 100 by 50 window without changing its
    // size leaves this false, so no WM_SIZE follows.
    resized = target->rect.right - target->rect.left != width || target->rect.bottom - target->rect.top != height;
    target->rect = RECT{x, y, x + width, y + height};
  }
  // As on Windows, a window hears of its new size (its layout depends on it).
  if (resized && target->threadId == CurrentThreadId()) {
    // Width sits in the low word, height in the high one: 640 by 480 gives 0x01E00280. Going
    // through DWORD keeps a large height from being sign-extended. A call from a thread that does
    // not own the window sends no WM_SIZE.
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(width, height))));
  }
  win32::foreign::PublishChild(window);
  win32::xdisplay::OnPlace(window);
  return TRUE;
}

// A child gives its parent, an owned top-level window its owner; a window with neither gives null,
// with no error set.
HWND GetParent(HWND window) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return nullptr;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  return target->parent ? target->parent : target->owner;
}

// Changes the parent link alone; style, owner and position stay. Null detaches the window. The
// previous parent may itself be null, so a null result does not prove failure.
HWND SetParent(HWND window, HWND newParent) {
  std::shared_ptr<Window> target = FindOrFail(window);
  if (!target) return nullptr;
  // The new parent has to be in this process too, as FindOrFail refuses windows of others.
  if (newParent && (newParent == window || !FindOrFail(newParent))) return nullptr;
  Table& table = Windows();
  std::lock_guard<std::mutex> guard(table.lock);
  const HWND previous = target->parent;
  target->parent = newParent;
  return previous;
}

// Looks among this process's windows first and asks other processes only when none fits.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::optional<std::wstring> wantClass, wantTitle;
  if (className && IsAtom(className)) {
    Table& table = Windows();
    std::lock_guard<std::mutex> guard(table.lock);
    std::shared_ptr<WindowClass> found = FindClassLocked(table, className);
    if (!found) return nullptr;
    // Atoms are numbered by this process's own table, so the atom is turned into a name that the
    // remote search can use as well. An unknown atom ends the search at once.
    wantClass = found->name;
  } else if (className) {
    wantClass = std::wstring(className);
  }
  if (windowName) wantTitle = std::wstring(windowName);
  if (HWND local = FindLocalTopLevel(wantClass, wantTitle)) return local;
  return RemoteFind(wantClass, wantTitle);
}

// Thread 0 stands for a window that was not found, whichever way it was looked up.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  DWORD threadId = 0;
  if (window && IsLocalHandle(window)) {
    if (auto facts = LocalWindowFacts(window)) threadId = facts->threadId;
  } else if (window) {
    threadId = RemoteWindowThread(window);
  }
  if (!threadId) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The process id is read from the handle itself, and only after the window was found; on failure
  // the caller's variable is left untouched.
  if (processId) *processId = ProcessOfHandle(window);
  return threadId;
}
