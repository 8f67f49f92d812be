/*
 * Checks DateTime, which counts milliseconds from 1970, against Windows file times, calendar
 * fields and local text. The helpers convert between a FILETIME and one 64-bit tick count, so the
 * expected values can be written as plain numbers. The text test changes the process's time zone,
 * which stays changed afterwards.
 */
#include <gtest/gtest.h>

#include "viewer/core/DateTime.h"

namespace {

FILETIME fileTimeOf(uint64_t ticks) {
  FILETIME ft;
  // The cast keeps the low 32 bits; the shift below supplies the rest.
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

uint64_t ticksOf(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

TEST(DateTime, ToAndFromFileTime) {
  // A tick is 100 ns, so a millisecond has 10000 of them, and 1970 lies at tick
  // 116444736000000000. Each pair is checked in both directions.
  struct Case {
    int64_t ms;
    uint64_t ticks;
  } cases[] = {
      {0, 116444736000000000ULL},
      {1000, 116444736010000000ULL},
      {-11644473600000LL, 0},                              // the file-time epoch, 1601-01-01
      {1700000000123LL, 116444736000000000ULL + 1700000000123ULL * 10000},
      {-1, 116444736000000000ULL - 10000},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    DateTime(c.ms).toFileTime(&ft);
    EXPECT_EQ(c.ticks, ticksOf(ft)) << c.ms;
    EXPECT_EQ(c.ms, DateTime(fileTimeOf(c.ticks)).getTime()) << c.ms;
  }
  // Sub-millisecond ticks round down, also before 1970.
  EXPECT_EQ(0, DateTime(fileTimeOf(116444736000009999ULL)).getTime());
  // One tick before 1970 is -1 ms; a division that cuts towards zero would give 0.
  EXPECT_EQ(-1, DateTime(fileTimeOf(116444736000000000ULL - 1)).getTime());
}

TEST(DateTime, CalendarFieldsWithoutZone) {
  // 3723004 ms are 1 h, 2 min, 3 s and 4 ms, added to midnight of a leap day. Days of the week
  // count from Sunday as 0.
  struct Case {
    int64_t ms;
    WORD year, month, day, dayOfWeek, hour, minute, second, milli;
  } cases[] = {
      {0, 1970, 1, 1, 4, 0, 0, 0, 0},
      {951782400000LL + 3723004, 2000, 2, 29, 2, 1, 2, 3, 4},
      {-1, 1969, 12, 31, 3, 23, 59, 59, 999},
      {4102444800000LL, 2100, 1, 1, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st;
    DateTime(c.ms).toSystemTime(&st);
    EXPECT_EQ(c.year, st.wYear) << c.ms;
    EXPECT_EQ(c.month, st.wMonth) << c.ms;
    EXPECT_EQ(c.day, st.wDay) << c.ms;
    EXPECT_EQ(c.dayOfWeek, st.wDayOfWeek) << c.ms;
    EXPECT_EQ(c.hour, st.wHour) << c.ms;
    EXPECT_EQ(c.minute, st.wMinute) << c.ms;
    EXPECT_EQ(c.second, st.wSecond) << c.ms;
    EXPECT_EQ(c.milli, st.wMilliseconds) << c.ms;
  }
}

TEST(DateTime, StringIsLocalShortDateAndTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  StringStorage text;
  DateTime(951782400000LL + 3723004).toString(&text);
  EXPECT_STREQ(L"2000/2/29 1:02:03", text.getString());
  setenv("TZ", "Asia/Shanghai", 1);
  // Makes the C library read TZ again; Shanghai is eight hours ahead, so 1:02:03 becomes 9:02:03.
  tzset();
  DateTime(951782400000LL + 3723004).toString(&text);
  EXPECT_STREQ(L"2000/2/29 9:02:03", text.getString());
}

}  // namespace
