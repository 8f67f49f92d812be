/*
 * Small window helpers built directly on Win32 calls. Most of them do their work within the call;
 * ShakeWindow instead starts a timer and returns, and ShakeStep does the moving from the thread's
 * message loop, with the map in Shakes() carrying the state between ticks.
 */
#include "foundation/window_helpers.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTOEM.h"
#include "foundation/file_helpers.h"
#include "platform/base/utf.h"

namespace {

constexpr UINT kDroppedPathMax = 512;
constexpr size_t kClipboardPathMax = 520;
constexpr UINT kClipboardFileList = 15;  // CF_HDROP
constexpr UINT kShakeStepMs = 30;
constexpr int kShakeRounds = 5;
constexpr int kShakePixels = 2;

// One shake in progress per window, stepped by a thread timer.
struct Shake {
  HWND window = nullptr;
  POINT home{0, 0};
  int step = 0;
};
// Keyed by timer id, because that id is what ShakeStep gets to tell one shake from another. There
// is no lock: the map relies on a single thread.
std::map<UINT_PTR, Shake>& Shakes() {
  static std::map<UINT_PTR, Shake> shakes;
  return shakes;
}

void CALLBACK ShakeStep(HWND, UINT, UINT_PTR timer, DWORD) {
  // A tick that was already queued when its timer was killed can still arrive, and finds no entry.
  auto it = Shakes().find(timer);
  if (it == Shakes().end()) {
    KillTimer(nullptr, timer);
    return;
  }
  Shake& shake = it->second;
  // The four moves of a round: right, down, left, up.
  static const POINT kOffsets[] = {{kShakePixels, 0}, {kShakePixels, kShakePixels}, {0, kShakePixels}, {0, 0}};
  // Steps 0 to 19 are the moves; the tick after them puts the window back and drops the entry. A
  // window destroyed meanwhile ends its shake at the next tick.
  const bool done = shake.step >= kShakeRounds * 4 || !IsWindow(shake.window);
  if (done) {
    if (IsWindow(shake.window)) {
      SetWindowPos(shake.window, nullptr, shake.home.x, shake.home.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    KillTimer(nullptr, timer);
    Shakes().erase(it);
    return;
  }
  // For a home of (100,100) a round visits (102,100), (102,102), (100,102) and (100,100). Offsets
  // are added to home, not to the current place, so moves cannot add up to a drift.
  const POINT& offset = kOffsets[shake.step % 4];
  SetWindowPos(shake.window, nullptr, shake.home.x + offset.x, shake.home.y + offset.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ++shake.step;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::towlower(text[text.size() - end.size() + i]) != std::towlower(end[i])) return false;
  }
  return true;
}

}  // namespace

void GetDroppedFiles(HDROP drop, std::vector<std::wstring>& paths) {
  if (!drop) return;
  // The index 0xFFFFFFFF asks for the number of files. Paths are appended, so what the caller
  // already had in the vector stays.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[kDroppedPathMax + 1] = {0};
    UINT length = DragQueryFileW(drop, i, path, kDroppedPathMax + 1);
    if (length > 0) paths.emplace_back(path, length);
  }
  DragFinish(drop);
}

void GetClipboardFiles(HWND window, std::vector<std::wstring>& paths) {
  if (!OpenClipboard(window)) return;
  // The list stays the clipboard's: it is read, never finished.
  if (HDROP list = static_cast<HDROP>(GetClipboardData(kClipboardFileList))) {
    const UINT count = DragQueryFileW(list, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::vector<wchar_t> path(kClipboardPathMax + 1, L'\0');
      const UINT length = DragQueryFileW(list, i, path.data(), static_cast<UINT>(path.size()));
      if (length == 0) break;  // the list ends with an empty name
      paths.emplace_back(path.data(), length);
    }
  }
  CloseClipboard();
}

bool SelectRecordFile(bool open, HWND parent, std::wstring& path) {
  const std::wstring label = CZTLanguage::GetInstance().GetText(L"Share", L"record_file", L"录像文件");
  // The dialog wants pairs of label and pattern, each ended by a null, and one more null after the
  // last pair. The nulls are appended one by one because a literal would be cut at its first.
  std::wstring filter = label + L" (*.fbs)";
  filter += L'\0';
  filter += L"*.fbs";
  filter += L'\0';
  filter += L'\0';
  std::vector<wchar_t> buffer(MAX_PATH * 4, L'\0');
  if (!open) {
    const std::wstring proposed = label + L".fbs";
    // At most size - 1 characters are copied, so the last one stays null and the name is
    // terminated.
    std::copy(proposed.begin(), proposed.begin() + std::min(proposed.size(), buffer.size() - 1), buffer.begin());
  }
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = parent;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrDefExt = L"fbs";
  ofn.Flags = open ? (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY) : (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  const BOOL chosen = open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  if (!chosen) return false;
  path = buffer.data();
  // "a.FBS" stays as it is, while "a.txt" becomes "a.txt.fbs".
  if (!open && !EndsWithNoCase(path, L".fbs")) path += L".fbs";
  return !path.empty();
}

void ShakeWindow(HWND window) {
  if (!IsWindow(window)) return;
  // Going topmost and back leaves the window above the other ordinary windows. This happens even
  // when a shake is already running.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  for (const auto& [timer, shake] : Shakes()) {
    if (shake.window == window) return;  // already shaking: one shake at a time
  }
  RECT rc;
  // These are screen coordinates, which SetWindowPos takes for a top-level window; a child window
  // would be placed relative to its parent.
  GetWindowRect(window, &rc);
  UINT_PTR timer = SetTimer(nullptr, 0, kShakeStepMs, ShakeStep);
  if (!timer) return;
  Shakes()[timer] = Shake{window, POINT{rc.left, rc.top}, 0};
}

void SetWindowIcons(HWND window, bool agent) {
  if (!IsWindow(window)) return;
  std::wstring path;
  const std::wstring oem = CZTOEM::GetInstance().GetValue(agent ? L"support_logo_ico" : L"user_logo_ico", L"");
  // A configured name whose file is missing falls back to the default icon as well.
  if (!oem.empty() && FileExists(GetModuleFolder() + L"skin\\" + oem)) {
    path = GetModuleFolder() + L"skin\\" + oem;
  } else {
    path = GetModuleFolder() + L"icon\\logo.ico";
  }
  // Both sizes are loaded separately from the file. A load that fails sends no message, so the
  // window keeps the icon it had for that size.
  HANDLE big = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                          LR_LOADFROMFILE);
  HANDLE small = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                            GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE);
  // The window keeps its icons for its life; a later call hands it new ones.
  if (big) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}
