/*
 * Lets a later start detect the running instance through a named mutex and pass its command line
 * to that instance's window. The mutex has to be created first, since its result tells whether to
 * hand over. Sender and receiver both use UTF-16LE bytes, whatever the width of wchar_t.
 */
#include "foundation/single_instance.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "platform/base/byte_order.h"
#include "platform/base/utf.h"

HANDLE SingleInstanceMutex = nullptr;

bool CreateSingleInstanceMutex() {
  SingleInstanceMutex = CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
  if (!SingleInstanceMutex) {
    WriteLog(L"CreateMutex Fail:" + std::to_wstring(GetLastError()));
    return true;  // without the mutex there is no other instance to hand over to
  }
  // CreateMutexW returns a valid handle for an existing mutex too, so only the last error tells
  // the cases apart; read it before another call can change it.
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

bool ForwardToRunningInstance(const std::wstring& commandLine, bool hasArguments) {
  HWND window = nullptr;
  // The first instance may still be starting: give its window a moment to appear.
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  while (!(window = FindWindowW(kSupportWindowName, kSupportWindowName)) && GetTickCount() - start < kForwardTimeoutMs) {
    Sleep(50);
  }
  if (!window) {
    WriteLog(L"another agentdesk runs, but its window was not found");
    return false;
  }
  if (!hasArguments) return PostMessageW(window, kMessageBringForward, 0, 0) != FALSE;
  std::string bytes = utf::Utf16LeFromWide(commandLine, utf::Surrogates::kKeep);
  bytes.append(2, '\0');
  COPYDATASTRUCT data{kCopyDataCommandLine, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR result = 0;
  // This send blocks, unlike the post above, because data points into bytes, which must live until
  // the receiver has read them.
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                           kForwardTimeoutMs, &result)) {
    WriteLog(L"handing the command line to the running agentdesk failed: " + std::to_wstring(GetLastError()));
    return false;
  }
  return true;
}

std::wstring CommandLineFromCopyData(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData || data->cbData < 2) return std::wstring();
  const auto* bytes = static_cast<const uint8_t*>(data->lpData);
  // Without a NUL the byte count ends the scan: 6 bytes give at most 3 units.
  size_t units = 0;
  while (units < data->cbData / 2 && byte_order::LoadLe16(bytes + 2 * units) != 0) ++units;
  return utf::WideFromUtf16Le(bytes, units * 2, utf::Surrogates::kKeep);
}
