/*
 * Derives a key from the local time, hashes it with the shared text and a user name, and checks a
 * received authcode by computing the same hash again. No issued key is remembered. The one piece
 * of lasting state is the shared text, read at its first use and kept until the process ends, so a
 * changed registry value takes effect after a restart.
 */
#include "linkservice/session_key.h"

#include <cstdio>
#include <mutex>

#include "foundation/encoding_helpers.h"

namespace {

constexpr size_t kSharedTextChars = 8;
constexpr const char* kDefaultSharedText = "zTvMtL8k";
constexpr const wchar_t* kSettingsKey = L"Software\\zanthe\\vmt\\linkservice";
constexpr const wchar_t* kSharedTextValue = L"auth_text";
constexpr LONGLONG kFileTimeTicksPerMinute = 60LL * 10 * 1000 * 1000;

// The moment shifted by whole minutes, seconds dropped, with the calendar's carries.
bool ShiftMinutes(const SYSTEMTIME& moment, int minutes, SYSTEMTIME* shifted) {
  SYSTEMTIME whole = moment;
  whole.wSecond = 0;
  whole.wMilliseconds = 0;
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&whole, &fileTime)) return false;
  ULARGE_INTEGER ticks;
  ticks.u.LowPart = fileTime.dwLowDateTime;
  ticks.u.HighPart = fileTime.dwHighDateTime;
  // For -1 the unsigned sum wraps round and so takes 600000000 ticks off.
  ticks.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(minutes) * kFileTimeTicksPerMinute);
  fileTime.dwLowDateTime = ticks.u.LowPart;
  fileTime.dwHighDateTime = ticks.u.HighPart;
  return FileTimeToSystemTime(&fileTime, shifted) != FALSE;
}

bool IsPrintableAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

std::string ReadSharedText() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kDefaultSharedText;
  wchar_t value[64] = {};
  // One element is held back, so the zeroed array still ends in a zero when the registry value is
  // stored without one.
  DWORD bytes = sizeof value - sizeof value[0];
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(key, kSharedTextValue, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return kDefaultSharedText;
  std::string text;
  for (const wchar_t* c = value; *c; ++c) {
    // Tested before the cast, which would turn a wide character into an unrelated byte.
    if (*c > 0x7E) return kDefaultSharedText;
    text += static_cast<char>(*c);
  }
  if (text.size() != kSharedTextChars || !IsPrintableAscii(text)) return kDefaultSharedText;
  return text;
}

}  // namespace

// 25 characters: the three fixed parts are 13 of them, and the pages build the same text.
std::string MakeSessionText(const SYSTEMTIME& t) {
  // 14:03 on 1 March 2026 gives "zte-20260301-vml-1400-lnk"; at 14:05 the slot becomes 01. The
  // remainders hold each number to its width, so the text fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "zte-%04u%02u%02u-vml-%02u%02u-lnk", t.wYear % 10000u, t.wMonth % 100u,
                t.wDay % 100u, t.wHour % 100u, (t.wMinute / 5u) % 100u);
  return text;
}

std::string MakeSessionKey(const SYSTEMTIME& localTime) { return Md5Hex(Base64Encode(MakeSessionText(localTime))); }

std::string MakeAuthCode(const std::string& sessionKey, const std::string& userName) {
  return Md5Hex(SharedAuthText() + sessionKey + userName);
}

bool CheckAuthCode(const std::string& authcode, const std::string& userName, const SYSTEMTIME& now) {
  // At 14:04 the later moment falls into the next slot, so two keys pass; at 14:02 the three
  // moments share one key. A failed shift merely repeats now.
  SYSTEMTIME moments[3] = {now, now, now};
  if (!ShiftMinutes(now, 1, &moments[1])) moments[1] = now;
  if (!ShiftMinutes(now, -1, &moments[2])) moments[2] = now;
  for (const SYSTEMTIME& moment : moments) {
    if (authcode == MakeAuthCode(MakeSessionKey(moment), userName)) return true;
  }
  return false;
}

const std::string& SharedAuthText() {
  static const std::string text = ReadSharedText();
  return text;
}
