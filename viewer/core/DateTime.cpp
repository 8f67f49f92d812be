/*
 * Converts between the millisecond count, file times and calendar fields. Divisions that may meet
 * times before 1970 round down, so the remainder within a day or second is never negative.
 * toSystemTime splits the value as it stands, while toString applies the local zone; a value from
 * now already contains the zone offset, and toString would add it again.
 */
#include "viewer/core/DateTime.h"

#include <ctime>

namespace {

const int64_t kMsPerDay = 86400000LL;

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day 0 becomes
  // 719468: era 4, year 369 of the era, day 306 of the year, which is 1 January 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are numbered from March as 0, so 10 and 11 are January and February and belong to the
  // next calendar year.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

// Plain division rounds toward zero; here -1 divided by 1000 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

DateTime::DateTime() : m_timeMs(0) {}

DateTime::DateTime(int64_t timeMs) : m_timeMs(timeMs) {}

DateTime::DateTime(const FILETIME& fileTime) {
  uint64_t ticks = (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  // The subtraction is signed, so file times before 1970 give negative values. Parts of a
  // millisecond are dropped downwards.
  m_timeMs = floorDiv(static_cast<int64_t>(ticks) - kFileTimeOf1970, 10000);
}

DateTime DateTime::now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  localtime_r(&ts.tv_sec, &local);
  // At 12:00 UTC in a zone one hour ahead, 3600 is added and the fields read 13:00.
  int64_t seconds = static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff;
  return DateTime(seconds * 1000 + ts.tv_nsec / 1000000);
}

void DateTime::toFileTime(FILETIME* fileTime) const {
  uint64_t ticks = static_cast<uint64_t>(m_timeMs * 10000 + kFileTimeOf1970);
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

void DateTime::toSystemTime(SYSTEMTIME* systemTime) const {
  int64_t days = floorDiv(m_timeMs, kMsPerDay);
  // For -1 ms the day is -1 and this leaves 86399999, which is 23:59:59.999 on 1969-12-31.
  int64_t msOfDay = m_timeMs - days * kMsPerDay;
  int64_t year;
  unsigned month, day;
  civilFromDays(days, &year, &month, &day);
  systemTime->wYear = static_cast<WORD>(year);
  systemTime->wMonth = static_cast<WORD>(month);
  systemTime->wDay = static_cast<WORD>(day);
  // 1970-01-01 was a Thursday (4, with Sunday 0).
  systemTime->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  systemTime->wHour = static_cast<WORD>(msOfDay / 3600000);
  systemTime->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  systemTime->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  systemTime->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

void DateTime::toString(StringStorage* out) const {
  time_t seconds = static_cast<time_t>(floorDiv(m_timeMs, 1000));
  struct tm local;
  // A time that cannot be expressed as a local date gives an empty text.
  if (!localtime_r(&seconds, &local)) {
    out->setString(L"");
    return;
  }
  out->format(L"%d/%d/%d %d:%.2d:%.2d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec);
}
