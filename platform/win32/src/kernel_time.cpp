// Clocks and calendar conversions. FILETIME counts 100 ns intervals since 1601-01-01 UTC.
#include <time.h>

#include "clock_internal.h"
#include "core.h"

namespace {

// Reads the system clocks and converts between SYSTEMTIME and FILETIME. Tick counts and local time
// come from win32::clock while it is virtual and from the system otherwise; the UTC functions read
// CLOCK_REALTIME directly. SystemTimeToFileTime turns the date into days with DaysFromCivil, then
// into seconds and 100 ns intervals, and FileTimeToSystemTime goes back through CivilFromDays.
// Both day helpers count from 1970, so their callers shift by kDaysFrom1601To1970.
constexpr ULONGLONG kIntervalsPerSecond = 10000000ull;
// 369 years of 365 days are 134685 days, plus 89 leap days.
constexpr long long kDaysFrom1601To1970 = 134774;
constexpr WORD kLastYear = 30827;  // the last year a FILETIME can hold

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  year -= month <= 2;
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // years too.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
  // and so on.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the year is 1969, the era 4, yearOfEra 369 and dayOfYear 306, so 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years.
void CivilFromDays(long long days, long long* year, unsigned* month, unsigned* day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. For 2000-02-29 dayOfEra is 146096, giving
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<long long>(yearOfEra) + era * 400 + (*month <= 2);
}

// The month must be 1 to 12, since it indexes the table unchecked.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

void FromTm(const struct tm& parts, long nanoseconds, LPSYSTEMTIME time) {
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

ULONGLONG MonotonicMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec / 1000000);
}

}  // namespace

// The 32-bit count wraps to 0 after 2^32 ms, about 49.7 days; GetTickCount64 keeps the full value.
DWORD GetTickCount() {
  return win32::clock::Virtual() ? static_cast<DWORD>(win32::clock::TickMs()) : static_cast<DWORD>(MonotonicMilliseconds());
}

ULONGLONG GetTickCount64() {
  return win32::clock::Virtual() ? static_cast<ULONGLONG>(win32::clock::TickMs()) : MonotonicMilliseconds();
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (win32::clock::VirtualLocalTime(time)) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  localtime_r(&now.tv_sec, &parts);
  FromTm(parts, now.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  gmtime_r(&now.tv_sec, &parts);
  FromTm(parts, now.tv_nsec, time);
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The shift to 1601 is made in whole seconds before scaling; the nanoseconds then add 0 to
  // 9999999 intervals.
  ULONGLONG value = (static_cast<ULONGLONG>(now.tv_sec) + kDaysFrom1601To1970 * 86400ull) * kIntervalsPerSecond +
                    static_cast<ULONGLONG>(now.tv_nsec / 100);
  time->dwLowDateTime = static_cast<DWORD>(value);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (systemTime == nullptr || fileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& t = *systemTime;
  // The month is tested before DaysInMonth uses it. wDayOfWeek is not looked at.
  bool valid = t.wYear >= 1601 && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
               t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
               t.wMilliseconds < 1000;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long long days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysFrom1601To1970;
  ULONGLONG seconds = static_cast<ULONGLONG>(days) * 86400ull + t.wHour * 3600ull + t.wMinute * 60ull + t.wSecond;
  ULONGLONG value = seconds * kIntervalsPerSecond + t.wMilliseconds * 10000ull;
  fileTime->dwLowDateTime = static_cast<DWORD>(value);
  fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  // Values with the top bit set are refused. SystemTimeToFileTime yields none, as the end of year
  // 30827 lies below 2^63 intervals.
  if (fileTime == nullptr || systemTime == nullptr || (fileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  ULONGLONG seconds = value / kIntervalsPerSecond;
  long long days = static_cast<long long>(seconds / 86400);
  ULONGLONG secondOfDay = seconds % 86400;
  long long year;
  unsigned month, day;
  CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
  systemTime->wYear = static_cast<WORD>(year);
  systemTime->wMonth = static_cast<WORD>(month);
  systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  systemTime->wDay = static_cast<WORD>(day);
  systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
  systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
  // The part below a millisecond is cut off: 19999 intervals give 1 ms.
  systemTime->wMilliseconds = static_cast<WORD>(value % kIntervalsPerSecond / 10000);
  return TRUE;
}
