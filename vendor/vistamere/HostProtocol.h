// The host's side of the window protocol with agentdesk's browser wrapper: the window classes,
// the messages in both directions and the download record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistamere {

constexpr const wchar_t* kHostWindowClass = L"_ZT_VMT_Support_CEF_External_Window_";
constexpr const wchar_t* kWrapperWindowName = L"_ZT_VMT_Support_CEF_Wrapper_Window_";
constexpr const wchar_t* kBrowserWindowClass = L"_ZT_VMT_Support_CEF_Browser_Window_";

// To the host (wParam = browser id: the agentdesk window that holds the page).
constexpr unsigned kCopyLoadUrl = 1125;    // WM_COPYDATA: UTF-16LE URL with its NUL
constexpr unsigned kCopyRunScript = 1126;  // WM_COPYDATA: UTF-16LE script with its NUL
constexpr unsigned kReload = 1127;         // posted
// WM_CLOSE: wParam = browser id closes that browser, 0 ends the host.

// To the wrapper window.
constexpr unsigned kBrowserCreated = 2238;  // lParam = the browser window
constexpr unsigned kLoadState = 2236;       // lParam 1 loading, 0 ended
constexpr unsigned kLoadError = 2241;
constexpr unsigned kCopyPageCall = 2237;  // WM_COPYDATA: "name;arg1;arg2..." UTF-16LE with its NUL;
                                          // ";" in a piece as "\\;", "\\" before ";", "\\" or the end as "\\\\"
constexpr unsigned kCopyDownload = 2242;  // WM_COPYDATA: the download record

// Download record: process id u32 | file name UTF-8 [260] | URL UTF-8 [1200], NUL-terminated.
constexpr size_t kRecordBytes = 1464;
constexpr size_t kRecordNameOffset = 4;
constexpr size_t kRecordNameBytes = 260;
constexpr size_t kRecordUrlOffset = 264;
constexpr size_t kRecordUrlBytes = 1200;

}  // namespace vistamere
