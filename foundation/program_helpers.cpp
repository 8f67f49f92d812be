/*
 * Starts programs, opens web pages and plays notification sounds on the user's behalf. Pages reach
 * the browser through OpenUrlInBrowser, which lets only addresses accepted by IsWebAddress
 * through; OpenForwardPage first builds a login-forwarding address and then takes that same path.
 * Failures are logged, and only StartModuleProgram reports them to its caller.
 */
#include "foundation/program_helpers.h"

#include <cwctype>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "mmsystem.h"
#include "windows.h"

bool StartModuleProgram(const std::wstring& commandLine, bool show) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show ? SW_SHOW : SW_HIDE;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets a private, NUL-terminated copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  const std::wstring folder = GetModuleFolder();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    WriteLog(FormatWStr(L"CreateProcess [%s] Fail:%d\n", commandLine.c_str(),
                        static_cast<int>(GetLastError())));
    return false;
  }
  // Closing the handles does not end the new program; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool IsWebAddress(const std::wstring& url) {
  std::wstring lower;
  for (wchar_t c : url.substr(0, 8)) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  const bool scheme = lower.compare(0, 7, L"http://") == 0 || lower.compare(0, 8, L"https://") == 0;
  if (!scheme) return false;
  for (wchar_t c : url) {
    // Spaces, control characters and quotes are refused because the address is later placed inside
    // a quoted command-line argument, which a quote would end early.
    if (c < 0x21 || c == 0x7F || c == L'"') return false;
  }
  return true;
}

void OpenUrlInBrowser(const std::wstring& url) {
  if (!IsWebAddress(url)) {
    WriteLog(L"refused to open a non-web address: " +
             MaskUrlParameters(url.substr(0, 200), {L"AuthCode", L"token", L"pwd"}));
    return;
  }
  const std::wstring parameter = L"\"" + url + L"\"";
  HINSTANCE result = ShellExecuteW(nullptr, L"open", L"chrome.exe", parameter.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecuteW signals success with a value above 32. If Chrome cannot be started, the address
  // goes to the system's default handler instead.
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  result = ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    WriteLog(FormatWStr(L"no browser opened the page (%d)", static_cast<int>(reinterpret_cast<INT_PTR>(result))));
  }
}

// The suffix is added to dest before the base64 step, so it travels inside DestURL rather than as
// a parameter of the forwarding page.
std::wstring MakeForwardPageUrl(const std::wstring& webHost, const std::wstring& dest,
                                const std::wstring& token, const std::wstring& login) {
  // Each value is form-encoded: base64 holds "+", "/" and "=", which a query would misread.
  return FormatWStr(L"http://%s/ztapi/forward.php?UserName=%s&AuthCode=%s&DestURL=%s",
                    webHost.c_str(), UrlEncodeW(login).c_str(), UrlEncodeW(token).c_str(),
                    UrlEncodeW(WStrToBase64(dest + L"?FromPF=5")).c_str());
}

void OpenForwardPage(const std::wstring& dest, const std::wstring& token, const std::wstring& login) {
  OpenUrlInBrowser(MakeForwardPageUrl(CZTConfig::GetInstance().GetWebHost(), dest, token, login));
}

void PlayNotifySound(bool newMessage) {
  // Stops a sound that is still playing, so notifications do not queue up or overlap. The new one
  // plays asynchronously, and a missing file stays silent instead of giving the system's default
  // sound.
  PlaySoundW(nullptr, nullptr, 0);
  const std::wstring path = GetModuleFolder() + (newMessage ? L"message.wav" : L"queue.wav");
  if (!PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT)) {
    WriteLog(FormatWStr(L"cannot play %s (%d)", path.c_str(), static_cast<int>(GetLastError())));
  }
}
