/*
 * Keeps a separate browser process running and relays between it and the page controls through
 * window messages. Requests go straight to the host's window when it exists; otherwise they wait
 * in a queue until the window is found. Timers on a hidden window drive the search for the host,
 * the watchdog, the visibility refresh and the repositioning after a restart. Reports from the
 * host enter through HandleMessage, which fills the table of browser windows and calls the
 * controls. The lock is re-entrant because those calls can lead back into the wrapper.
 */
#include "ui/shell/CZTCEFWrapper.h"

#include <new>

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "ui/shell/CCEFControlUI.h"

namespace {

constexpr const wchar_t* kTag = L"ZTCef";
// Stands in for the agent's key until the main window gives it (28 characters).
constexpr const wchar_t* kMarkerKey = L"vistamere-page-key-not-given";
// The limit counts the terminating zero, so a longer command line is cut to 519 characters.
constexpr size_t kCommandChars = 520;

CZTCEFWrapper* g_wrapper = nullptr;
// Stays true after Release, so the wrapper is made at most once in the life of the process.
bool g_initialised = false;

void Log(const std::wstring& text) { WriteLog(text, kTag); }

// Runs a command line hidden; true when the process started (its handles are closed, or given
// back when process is set).
bool StartHidden(std::wstring commandLine, PROCESS_INFORMATION* process) {
  STARTUPINFOW startup{};
  startup.cb = 68;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line buffer, which is why the string is taken by
  // value and passed as writable data.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  if (process) {
    *process = info;
  } else {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  return true;
}

}  // namespace

std::recursive_mutex& CZTCEFWrapper::Lock() {
  // Created on first use, so it is ready even for a call made while other statics are still being
  // set up.
  static std::recursive_mutex lock;
  return lock;
}

bool CZTCEFWrapper::IsNewEnough() {
  static const bool newEnough = [] {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // RtlGetVersion reports the real system version, without the compatibility answer GetVersionEx
    // gives to programs lacking a manifest entry. Version 6.0 yields false; 6.1 and 10.0 yield
    // true.
    if (RtlGetVersion(&version) != 0) return false;
    return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion != 0);
  }();
  return newEnough;
}

void CZTCEFWrapper::Init() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (g_initialised) return;
  // Set before the attempt, so a failed one is not repeated by later controls.
  g_initialised = true;
  if (!IsNewEnough()) {
    Log(L"CEF request win7 or later");
    return;
  }
  if (!g_wrapper) {
    g_wrapper = new (std::nothrow) CZTCEFWrapper;
    if (!g_wrapper) Log(L"Init Cef Wrapper fail");
  }
}

// After Release this returns null, since Init then leaves at once. The controls' destructor relies
// on that to see that its saved pointer is stale.
CZTCEFWrapper* CZTCEFWrapper::Instance() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!g_wrapper) Init();
  return g_wrapper;
}

bool CZTCEFWrapper::Exists() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return g_wrapper != nullptr;
}

void CZTCEFWrapper::Release() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!g_wrapper) return;
  // Must come before the delete: the close requests need the host's window and the table of
  // controls.
  g_wrapper->CloseAllBrowsers();
  delete g_wrapper;
  g_wrapper = nullptr;
}

CZTCEFWrapper::CZTCEFWrapper() : m_keyText(kMarkerKey) {
  m_window.SetCallback(this);
  if (!m_window.Create(0, kWindowName, kWindowName, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, nullptr)) {
    Log(L"fail to create cef wrapper window");
    // Without this window there are no timers and no way to receive the host's reports, so no host
    // is started.
    return;
  }
  m_window.Show(SW_HIDE);
  StartHost();
  Log(L"CEFWrapper Create");
}

CZTCEFWrapper::~CZTCEFWrapper() {
  // Destroyed while this object still answers its WM_DESTROY (a posted WM_CLOSE would reach a
  // window without owner, which ends the thread's message loop).
  if (HWND window = m_window.GetHWND()) DestroyWindow(window);
  m_window.Detach();
  if (HostWindowExists()) {
    // The close request is only posted; the forced kill after it does not wait for the host to act
    // on it.
    PostMessageW(m_hostWindow, WM_CLOSE, 0, 0);
    DWORD processId = 0;
    GetWindowThreadProcessId(m_hostWindow, &processId);
    if (processId) StartHidden(FormatWStr(L"taskkill /f /pid %d", static_cast<int>(processId)).substr(0, 259), nullptr);
  }
  // Records whose overwrite question was never answered are still owned by this table.
  for (auto& entry : m_questions) delete entry.second;
  ForgetDownloads();
  m_hostWindow = nullptr;
  m_searchTimer = 0;
  Log(L"CEFWrapper Release");
}

// Affects tokens made from now on; pages already loaded keep theirs until they are reloaded.
void CZTCEFWrapper::SetCredentials(const std::wstring& accountName, const std::wstring& key) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  m_accountName = accountName;
  m_keyText = key;
}

std::wstring CZTCEFWrapper::MakeToken(const std::string& randomText) const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return MakePageToken(randomText, m_keyText);
}

HWND CZTCEFWrapper::FindHostWindow() const { return FindWindowW(kHostWindowClass, nullptr); }

// The handle of a host that died stays non-null, so IsWindow is what reveals the loss.
bool CZTCEFWrapper::HostWindowExists() const { return m_hostWindow && IsWindow(m_hostWindow); }

// Makes sure a host is there or on its way, and may be called repeatedly. It keeps the known
// window, adopts a host that is already running, waits out a recent start, or launches a new
// process. m_hostKnown becomes true in each of these cases and stays as it was when the launch
// fails.
void CZTCEFWrapper::StartHost() {
  HWND window = m_window.GetHWND();
  if (!window) return;
  if (!IsNewEnough() || HostWindowExists()) {
    m_hostKnown = true;
    return;
  }
  if ((m_hostWindow = FindHostWindow())) {
    m_hostKnown = true;
    return;
  }
  // Unsigned subtraction survives the wrap of the tick counter: a start at 0xFFFFFF00 and a
  // present tick of 0x00000100 give 512 ms. RestartHost clears m_hostKnown to get past this wait.
  if (m_hostKnown && GetTickCount() - m_startTick <= kStartGraceMs) return;
  std::wstring commandLine = GetModuleFolder() + kHostProgram + L" -S";
  if (commandLine.size() >= kCommandChars) commandLine.resize(kCommandChars - 1);
  if (!StartHidden(commandLine, nullptr)) {
    Log(FormatWStr(L"CreateProcess [%ls] fail [%d]", commandLine.c_str(), static_cast<int>(GetLastError())));
    return;
  }
  m_hostKnown = true;
  m_startTick = GetTickCount();
  // A short pause lets a quick host show its window at once; a slower one is looked for by the
  // search timer.
  Sleep(100);
  m_hostWindow = FindHostWindow();
  // A non-zero m_searchTimer also tells Queue that a search is running, so every end of the search
  // has to reset it to 0.
  if (!m_hostWindow) m_searchTimer = SetTimer(window, kSearchTimer, kSearchPeriodMs, nullptr);
  // Setting a timer with the same id on the same window replaces it, so repeated starts still
  // leave one watchdog.
  SetTimer(window, kWatchdogTimer, kWatchdogPeriodMs, nullptr);
}

void CZTCEFWrapper::OnSearchTimer() {
  m_hostWindow = FindHostWindow();
  if (m_hostWindow) {
    KillTimer(m_window.GetHWND(), kSearchTimer);
    m_searchTimer = 0;
    // In a restart the pages need a fresh token first, so the second half of RestartHost runs
    // instead of the replay.
    if (m_restartPending) {
      RestartHost();
    } else {
      ReplayQueue();
    }
    return;
  }
  // The same limit as in StartHost, with the opposite comparison: at 10000 ms both still wait, at
  // 10001 ms the call below gets through and launches again.
  if (GetTickCount() - m_startTick > kStartGraceMs) {
    KillTimer(m_window.GetHWND(), kSearchTimer);
    m_searchTimer = 0;
    StartHost();
  }
}

// Acts on two conditions: the host's window is gone, or an earlier restart failed and cleared
// m_hostKnown.
void CZTCEFWrapper::OnWatchdog() {
  if (m_hostKnown && HostWindowExists()) return;
  RestartHost();
}

void CZTCEFWrapper::EndHostTree(DWORD processId) {
  // The id comes from a record another process sent: only the host's own tree is ended.
  DWORD hostProcess = 0;
  if (HostWindowExists()) GetWindowThreadProcessId(m_hostWindow, &hostProcess);
  if (processId && processId == hostProcess) {
    std::wstring command = FormatWStr(L"cmd.exe /c taskkill /F /T /PID %d", static_cast<int>(processId));
    if (command.size() >= kCommandChars) command.resize(kCommandChars - 1);
    PROCESS_INFORMATION process{};
    if (StartHidden(command, &process)) {
      // Waits for taskkill to finish, at most two seconds, so that the restart is less likely to
      // find the dying host's window and adopt it.
      WaitForSingleObject(process.hProcess, 2000);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      const std::wstring parameters = FormatWStr(L" /c taskkill /F /T /PID %d", static_cast<int>(processId));
      ShellExecuteW(nullptr, L"open", L"cmd.exe", parameters.c_str(), nullptr, SW_HIDE);
      // This way of starting gives no process handle to wait on, so a fixed pause takes its place.
      Sleep(1500);
    }
  } else {
    // Another process's post: neither that process nor the running host is touched.
    Log(FormatWStr(L"process %d is not the browser host; not ended", static_cast<int>(processId)));
    return;
  }
  RestartHost();
}

// Often runs in two passes. The first starts the host and returns if its window is not there yet,
// leaving m_restartPending set; OnSearchTimer calls again when the window appears, and that pass
// fetches the random text and reloads the pages.
void CZTCEFWrapper::RestartHost() {
  m_hostKnown = false;
  m_restartPending = true;
  StartHost();
  if (!m_hostKnown) return;
  m_hostWindow = FindHostWindow();
  if (!m_hostWindow) return;
  CZTConfigIni ini;
  const std::wstring url = L"http://" + ini.GetString(L"main", L"CurrAddr", L"127.0.0.1") + L":" +
                           ini.GetString(L"main", L"CurrPort", L"858") + L"/vmt2016/ztapi/getrand.php";
  std::string randomText;
  if (!RandomFromReply(HttpGet(url, L"", 6000), &randomText)) {
    // Clearing the flag makes the watchdog's next tick try again, even though the host's window
    // exists.
    m_hostKnown = false;
    Log(L"vistamere getrand fail:" + url);
    return;
  }
  // One token serves all the pages of this restart.
  const std::wstring token = MakeToken(randomText);
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // A control may unregister while it reloads: walk a copy, checking each is still there.
    const std::map<HWND, CCEFControlUI*> controls = m_controls;
    for (const auto& entry : controls) {
      auto it = m_controls.find(entry.first);
      if (it != m_controls.end() && it->second == entry.second) entry.second->Reload(token);
    }
  }
  m_restartPending = false;
  // The new host makes new browser windows and reports them by message; place and visibility can
  // be applied only after those reports.
  SetTimer(m_window.GetHWND(), kReapplyTimer, kReapplyDelayMs, nullptr);
  Log(L"vistamere crashed, restart and reload url");
}

void CZTCEFWrapper::CloseAllBrowsers() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (HostWindowExists()) {
    // The wParam names the browser to close; the destructor's request to close the host itself
    // carries 0.
    for (const auto& entry : m_controls) PostMessageW(m_hostWindow, WM_CLOSE, reinterpret_cast<WPARAM>(entry.first), 0);
  }
  // From here on requests of the old controls are ignored, since ControlOf no longer finds them.
  m_controls.clear();
  m_browserWindows.clear();
  m_queue.clear();
  for (auto& stage : m_visibleStages) stage.clear();
}

// ---- requests of the page controls ----

CCEFControlUI* CZTCEFWrapper::ControlOf(HWND browserId) const {
  // Takes no lock itself: callers hold it already, and must keep it while they use the returned
  // pointer.
  auto it = m_controls.find(browserId);
  return it == m_controls.end() ? nullptr : it->second;
}

size_t CZTCEFWrapper::QueuedRequests() const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return m_queue.size();
}

HWND CZTCEFWrapper::BrowserWindowOf(HWND browserId) const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = m_browserWindows.find(browserId);
  return it == m_browserWindows.end() ? nullptr : it->second;
}

void CZTCEFWrapper::AddControl(CCEFControlUI* control) {
  if (!control) return;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // One window stands for one control: a later control with the same window handle takes the
    // earlier one's place.
    m_controls[control->GetKey()] = control;
  }
  // Called outside the block above, so this method does not hold the lock while the host is
  // launched and the thread sleeps.
  StartHost();
}

void CZTCEFWrapper::RemoveControl(CCEFControlUI* control) {
  if (!control) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  auto it = m_controls.find(id);
  // The pointer is compared too, so a control that was replaced under its window does not close
  // its successor's browser.
  if (it != m_controls.end() && it->second == control) {
    if (HostWindowExists()) PostMessageW(m_hostWindow, WM_CLOSE, reinterpret_cast<WPARAM>(id), 0);
    m_controls.erase(it);
  }
  m_browserWindows.erase(id);
  // Queued requests hold bare pointers that ReplayQueue dereferences, so none may outlive its
  // control.
  std::erase_if(m_queue, [control](const ZTCEFRequest& request) { return request.control == control; });
}

void CZTCEFWrapper::Queue(ZTCEFRequest request) {
  // While a search is running, its timer takes care of starting the host again.
  if (!m_searchTimer) StartHost();
  m_queue.push_back(std::move(request));
  // A host found by that start at once gets no search timer, whose replay would send the queue.
  if (!m_searchTimer && !m_restartPending && HostWindowExists()) ReplayQueue();
}

void CZTCEFWrapper::SendText(HWND browserId, ULONG_PTR kind, const std::wstring& text) {
  std::string bytes = utf::Utf16LeFromWide(text);
  // Two zero bytes end the UTF-16 text, so "ab" is sent as 6 bytes.
  bytes.append(2, '\0');
  COPYDATASTRUCT copy{kind, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR result = 0;
  // WM_COPYDATA has to be sent, not posted, because the buffer lives only until this call returns.
  // A host that does not answer holds the main thread for 3.5 seconds at most; a text that failed
  // is logged and not queued again.
  if (SendMessageTimeoutW(m_hostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(browserId),
                          reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, kSendTimeoutMs,
                          &result)) {
    return;
  }
  const int error = static_cast<int>(GetLastError());
  // Addresses carry the page token and scripts the pages' data: neither is logged as it is.
  if (kind == kCopyLoadUrl) {
    Log(FormatWStr(L"Load Url fail:%d,", error) + WithoutToken(text));
  } else {
    Log(FormatWStr(L"Exec JS fail:%d,", error) + WithoutToken(text.substr(0, 200)));
  }
}

// A browser the host has not reported yet is skipped. MoveWindow wants a size, not corners: left
// 10 and right 110 give a width of 100.
void CZTCEFWrapper::MoveBrowser(HWND browserId, const RECT& rect) {
  auto it = m_browserWindows.find(browserId);
  if (it == m_browserWindows.end()) return;
  MoveWindow(it->second, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CZTCEFWrapper::ShowBrowserWindow(HWND browserId, int showCommand) {
  auto it = m_browserWindows.find(browserId);
  if (it == m_browserWindows.end()) return;
  ShowWindow(it->second, showCommand);
}

void CZTCEFWrapper::LoadUrl(CCEFControlUI* control, const std::wstring& url) {
  if (!control) return;
  // The empty page as well: the page windows write their HTML into it.
  if (!IsWebAddress(url) && url != L"about:blank") {
    Log(L"only http and https pages are loaded; refused: " + WithoutToken(url.substr(0, 200)));
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  // A control that is not registered, for instance after CloseAllBrowsers, has its request dropped
  // instead of queued.
  if (!ControlOf(id)) return;
  if (HostWindowExists()) {
    SendText(id, kCopyLoadUrl, url);
    return;
  }
  ZTCEFRequest request;
  request.control = control;
  request.kind = ZTCEFRequest::kLoadUrl;
  request.text = url;
  Queue(std::move(request));
}

void CZTCEFWrapper::ExecuteScript(CCEFControlUI* control, const std::wstring& script) {
  if (!control) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  if (!ControlOf(id)) return;
  if (HostWindowExists()) {
    SendText(id, kCopyRunScript, script);
    return;
  }
  ZTCEFRequest request;
  request.control = control;
  request.kind = ZTCEFRequest::kRunScript;
  request.text = script;
  Queue(std::move(request));
}

void CZTCEFWrapper::ReloadBrowser(CCEFControlUI* control) {
  if (!control) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  if (!ControlOf(id)) return;
  if (HostWindowExists()) {
    // Posted, not sent: there is no buffer to keep alive, so the main thread need not wait for the
    // host.
    PostMessageW(m_hostWindow, kHostReload, reinterpret_cast<WPARAM>(id), 0);
    return;
  }
  ZTCEFRequest request;
  request.control = control;
  request.kind = ZTCEFRequest::kReload;
  Queue(std::move(request));
}

void CZTCEFWrapper::SetBrowserPos(CCEFControlUI* control, const RECT& rect) {
  if (!control) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  if (!ControlOf(id)) return;
  // With a host present the browser window is moved directly. Without one every move is queued,
  // and the replay in order ends on the latest place.
  if (HostWindowExists()) {
    MoveBrowser(id, rect);
    return;
  }
  ZTCEFRequest request;
  request.control = control;
  request.kind = ZTCEFRequest::kMove;
  request.rect = rect;
  Queue(std::move(request));
}

void CZTCEFWrapper::ShowBrowser(CCEFControlUI* control, int showCommand) {
  if (!control) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  const HWND id = control->GetKey();
  if (!ControlOf(id)) return;
  if (HostWindowExists()) {
    ShowBrowserWindow(id, showCommand);
    return;
  }
  ZTCEFRequest request;
  request.control = control;
  // The show command is stored as given, so hiding and showing while the host is missing are
  // replayed in the same order.
  request.kind = ZTCEFRequest::kShow;
  request.show = showCommand;
  Queue(std::move(request));
}

void CZTCEFWrapper::CheckVisibleLater(CCEFControlUI* control) {
  if (!control) return;
  m_visibleStages[0].push_back(control->GetKey());
  // A further call within 500 ms restarts this timer, and the controls gathered so far are handled
  // together.
  SetTimer(m_window.GetHWND(), kVisibleTimer1, 500, nullptr);
}

void CZTCEFWrapper::ReplayQueue() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::vector<ZTCEFRequest> queue;
  // The queue is emptied before anything is sent, so a request added during the replay lands in
  // the new queue and cannot disturb this loop.
  queue.swap(m_queue);
  for (const ZTCEFRequest& request : queue) {
    // The pointer is still valid because RemoveControl deletes a control's requests along with its
    // registration.
    const HWND id = request.control->GetKey();
    switch (request.kind) {
      case ZTCEFRequest::kLoadUrl: SendText(id, kCopyLoadUrl, request.text); break;
      case ZTCEFRequest::kRunScript: SendText(id, kCopyRunScript, request.text); break;
      case ZTCEFRequest::kMove: MoveBrowser(id, request.rect); break;
      case ZTCEFRequest::kShow: ShowBrowserWindow(id, request.show); break;
      case ZTCEFRequest::kReload:
        PostMessageW(m_hostWindow, kHostReload, reinterpret_cast<WPARAM>(id), 0);
        break;
      default: break;
    }
  }
}

// Three passes refresh a browser window that may have failed to draw, about 500, 1100 and 1800 ms
// after the request (500, then 600, then 700 more). Each hides and shows a visible window; the
// last also asks the host to reload it.
void CZTCEFWrapper::OnVisibleStage(int stage) {
  static constexpr UINT kTimers[] = {kVisibleTimer1, kVisibleTimer2, kVisibleTimer3};
  static constexpr UINT kNextPeriodMs[] = {600, 700};
  // Windows timers repeat, so each stage stops its own to run once per request.
  KillTimer(m_window.GetHWND(), kTimers[stage]);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::vector<HWND> ids;
  ids.swap(m_visibleStages[stage]);
  for (HWND id : ids) {
    auto it = m_browserWindows.find(id);
    // An id whose browser window is unknown leaves the sequence here and is not passed on.
    if (it == m_browserWindows.end()) continue;
    const HWND browser = it->second;
    const bool visible = IsWindowVisible(browser) != FALSE;
    // A window that is hidden at this moment stays hidden and, in the last pass, is not reloaded.
    if (visible) {
      ShowWindow(browser, SW_HIDE);
      ShowWindow(browser, SW_SHOW);
    }
    if (stage < 2) {
      m_visibleStages[stage + 1].push_back(id);
    } else if (visible && HostWindowExists()) {
      PostMessageW(m_hostWindow, kHostReload, reinterpret_cast<WPARAM>(id), 0);
    }
  }
  // The last stage must not get here: the table of periods has just two entries.
  if (stage < 2) SetTimer(m_window.GetHWND(), kTimers[stage + 1], kNextPeriodMs[stage], nullptr);
}

void CZTCEFWrapper::OnReapplyTimer() {
  KillTimer(m_window.GetHWND(), kReapplyTimer);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // Reads each control's present state, so changes made during the delay are applied as well.
  for (const auto& entry : m_controls) {
    ShowBrowserWindow(entry.first, entry.second->IsVisible() ? SW_SHOW : SW_HIDE);
    MoveBrowser(entry.first, entry.second->GetPos());
  }
}

// ---- the wrapper window ----

bool CZTCEFWrapper::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != m_window.GetHWND()) return false;
  // In the host's messages wParam is the control's window handle. Timers and download results use
  // wParam differently and ignore this value.
  const HWND id = reinterpret_cast<HWND>(wParam);
  switch (message) {
    case WM_DESTROY:
      // Reported as handled, which the destructor depends on when it destroys the window before
      // detaching.
      return true;
    case WM_TIMER:
      switch (wParam) {
        case kSearchTimer: OnSearchTimer(); return true;
        case kVisibleTimer1: OnVisibleStage(0); return true;
        case kVisibleTimer2: OnVisibleStage(1); return true;
        case kVisibleTimer3: OnVisibleStage(2); return true;
        case kWatchdogTimer: OnWatchdog(); return true;
        case kReapplyTimer: OnReapplyTimer(); return true;
        default: return false;
      }
    case kMsgBrowserCreated: {
      std::lock_guard<std::recursive_mutex> guard(Lock());
      // A restarted host reports new windows for the same ids, and the assignment replaces the
      // dead handles.
      m_browserWindows[id] = reinterpret_cast<HWND>(lParam);
      return true;
    }
    case kMsgLoadState: {
      std::lock_guard<std::recursive_mutex> guard(Lock());
      // Anything but 1 counts as loaded, so a report of 0 also gives 2 and never returns the
      // control to its initial state.
      if (CCEFControlUI* control = ControlOf(id)) control->SetLoadState(lParam == 1 ? 1 : 2);
      return true;
    }
    case kMsgLoadError: {
      std::lock_guard<std::recursive_mutex> guard(Lock());
      if (CCEFControlUI* control = ControlOf(id)) control->OnLoadError();
      return true;
    }
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!copy || !copy->lpData) return true;
      // These numbers are compared with dwData, not with the message, so kCopyDownload and
      // kMsgDownloaded can both be 2242 without a clash.
      if (copy->dwData == kCopyPageCall) {
        OnPageCall(id, *copy);
      } else if (copy->dwData == kCopyDownload) {
        OnDownloadRequest(id, *copy);
      }
      return true;
    }
    case kMsgEndHost:
      EndHostTree(static_cast<DWORD>(lParam));
      return true;
    case kMsgDownloaded:
      ShowDownloadResult(wParam == 1, reinterpret_cast<ZTCEFDownloadRecord*>(lParam));
      return true;
    default:
      return false;
  }
}

void CZTCEFWrapper::OnPageCall(HWND browserId, const COPYDATASTRUCT& copy) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  CCEFControlUI* control = ControlOf(browserId);
  if (!control) return;
  std::wstring name;
  std::vector<std::wstring> arguments;
  // The sender's buffer is valid only during the message, so the text is split into strings of our
  // own; a call that cannot be split is dropped.
  if (!SplitPageCall(CopyDataText(copy.lpData, copy.cbData), &name, &arguments)) return;
  // The handler runs with the lock held and may load pages or run scripts from here, as it is on
  // the same thread.
  control->DispatchPageCall(name, arguments);
}
