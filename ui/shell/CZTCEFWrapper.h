// The client of the browser host vistamere: one per process. It starts the host ("CefExternal"
// under the program folder), finds its window, sends it the page controls' load, script, reload
// and close requests (queued while the host window is missing), moves and shows the host's
// browser windows over their controls, hands the host's reports to the controls, fetches the
// files pages ask for, and restarts a host that died, reloading every page under a fresh token.
//
// Threads: main thread only, but for OnDownloaded (a download's worker thread, which only posts
// to the wrapper window). The process-wide lock is re-entrant: a replay or a reload calls back
// into controls on the same thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "session/CZTWindow.h"
#include "transport/http_helpers.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/cef_records.h"
#include "windows.h"

class CCEFControlUI;

// A request made while the host window was missing.
struct ZTCEFRequest {
  static constexpr int kLoadUrl = 101;
  static constexpr int kRunScript = 102;
  static constexpr int kReload = 103;
  static constexpr int kMove = 104;
  static constexpr int kShow = 105;

  CCEFControlUI* control = nullptr;
  int kind = 0;
  std::wstring text;
  RECT rect{0, 0, 0, 0};
  int show = 0;
};

class CZTCEFWrapper : public CZTWindowCallback, public CZTDownloadFileCallback, public CZTMessageBoxDlgCallback {
 public:
  static constexpr const wchar_t* kWindowName = L"_ZT_VMT_Support_CEF_Wrapper_Window_";
  static constexpr const wchar_t* kHostWindowClass = L"_ZT_VMT_Support_CEF_External_Window_";
  static constexpr const wchar_t* kHostProgram = L"CefExternal\\vistamere.exe";

  // To the host.
  static constexpr ULONG_PTR kCopyLoadUrl = 1125;
  static constexpr ULONG_PTR kCopyRunScript = 1126;
  static constexpr UINT kHostReload = 1127;
  static constexpr UINT kSendTimeoutMs = 3500;
  // From the host.
  static constexpr UINT kMsgLoadState = 2236;
  static constexpr ULONG_PTR kCopyPageCall = 2237;
  static constexpr UINT kMsgBrowserCreated = 2238;
  static constexpr UINT kMsgLoadError = 2241;
  static constexpr ULONG_PTR kCopyDownload = 2242;
  // To itself: end a host process tree (lParam its id) and restart; a download's result.
  static constexpr UINT kMsgEndHost = 1125;
  static constexpr UINT kMsgDownloaded = 2242;

  static constexpr UINT kSearchTimer = 512;
  static constexpr UINT kSearchPeriodMs = 1000;
  static constexpr UINT kVisibleTimer1 = 513;
  static constexpr UINT kVisibleTimer2 = 514;
  static constexpr UINT kVisibleTimer3 = 515;
  static constexpr UINT kWatchdogTimer = 516;
  static constexpr UINT kWatchdogPeriodMs = 5000;
  static constexpr UINT kReapplyTimer = 517;
  static constexpr UINT kReapplyDelayMs = 1200;
  // A host started less than this long ago is still coming up.
  static constexpr DWORD kStartGraceMs = 10000;

  // The process-wide wrapper (null on Windows older than 6.1, and before Init and after Release).
  static void Init();
  static CZTCEFWrapper* Instance();
  static void Release();
  // Whether the wrapper was made already (without making it).
  static bool Exists();
  // Windows 6.1 or later, read once.
  static bool IsNewEnough();
  // The lock that guards the wrapper pointer and every table of the wrapper.
  static std::recursive_mutex& Lock();

  void SetCredentials(const std::wstring& accountName, const std::wstring& key);
  void StartHost();
  void RestartHost();
  void CloseAllBrowsers();

  // The page controls' operations.
  void AddControl(CCEFControlUI* control);
  void RemoveControl(CCEFControlUI* control);
  void LoadUrl(CCEFControlUI* control, const std::wstring& url);
  void ExecuteScript(CCEFControlUI* control, const std::wstring& script);
  void ReloadBrowser(CCEFControlUI* control);
  void SetBrowserPos(CCEFControlUI* control, const RECT& rect);
  void ShowBrowser(CCEFControlUI* control, int showCommand);
  void CheckVisibleLater(CCEFControlUI* control);

  // The page token with the server's random text and the current key text.
  std::wstring MakeToken(const std::string& randomText) const;

  // CZTWindowCallback
  bool PreTranslateMessage(MSG*) override { return false; }
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // CZTDownloadFileCallback (a download's worker thread)
  void OnDownloaded(int success, int reserved, void* userData) override;
  // CZTMessageBoxDlgCallback
  void OnMessageBoxResult(int callerId, bool ok) override;
  void OnMessageBoxClosed(int, CZTMessageBoxDlg*) override {}

  HWND GetWindow() const { return m_window.GetHWND(); }
  HWND GetHostWindow() const { return m_hostWindow; }
  size_t QueuedRequests() const;
  HWND BrowserWindowOf(HWND browserId) const;

 private:
  CZTCEFWrapper();
  ~CZTCEFWrapper() override;

  bool HostWindowExists() const;
  HWND FindHostWindow() const;
  void Queue(ZTCEFRequest request);
  void SendText(HWND browserId, ULONG_PTR kind, const std::wstring& text);
  void MoveBrowser(HWND browserId, const RECT& rect);
  void ShowBrowserWindow(HWND browserId, int showCommand);
  void ReplayQueue();
  void OnSearchTimer();
  void OnVisibleStage(int stage);
  void OnReapplyTimer();
  void OnWatchdog();
  void EndHostTree(DWORD processId);
  void OnPageCall(HWND browserId, const COPYDATASTRUCT& copy);
  void OnDownloadRequest(HWND owner, const COPYDATASTRUCT& copy);
  void StartDownload(ZTCEFDownloadRecord* record);
  void ShowDownloadResult(bool success, ZTCEFDownloadRecord* record);
  void ForgetDownloads();
  CCEFControlUI* ControlOf(HWND browserId) const;

  UINT_PTR m_searchTimer = 0;
  bool m_hostKnown = false;
  bool m_restartPending = false;
  DWORD m_startTick = 0;
  HWND m_hostWindow = nullptr;
  CZTWindow m_window;
  std::map<HWND, CCEFControlUI*> m_controls;
  std::map<HWND, HWND> m_browserWindows;
  std::vector<ZTCEFRequest> m_queue;
  std::vector<HWND> m_visibleStages[3];
  std::wstring m_accountName;
  std::wstring m_keyText;
  // Records waiting for the agent's answer to the overwrite question, by the question's id.
  std::map<int, ZTCEFDownloadRecord*> m_questions;
  int m_nextQuestion = 1;
  // Records of downloads under way: message 2242 is believed only for one of these (another
  // process can post any number to the window).
  std::set<ZTCEFDownloadRecord*> m_downloads;
};
