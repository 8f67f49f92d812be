// The viewer's time value: a signed count of milliseconds since 1970-01-01 00:00, the unit in which
// every file time travels.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "windows.h"

class DateTime {
 public:
  // The file time (100 ns units since 1601-01-01) of 1970-01-01 00:00.
  static constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;

  DateTime();
  explicit DateTime(int64_t timeMs);
  explicit DateTime(const FILETIME& fileTime);

  int64_t getTime() const { return m_timeMs; }

  // The local wall-clock time, read as if it were UTC (so that its fields are the local ones).
  static DateTime now();

  void toFileTime(FILETIME* fileTime) const;
  // The calendar fields of the value, without zone conversion.
  void toSystemTime(SYSTEMTIME* systemTime) const;
  // The value taken as UTC, shown in local time as short date, a blank and the time
  // ("2024/3/7 9:05:01").
  void toString(StringStorage* out) const;

 private:
  int64_t m_timeMs;
};
