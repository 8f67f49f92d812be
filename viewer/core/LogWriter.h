// The logging front end each viewer component holds. Formats wide printf-style arguments (no
// length limit) and hands the line to the logger; does nothing without one.
#pragma once

#include <cstdarg>

#include "viewer/core/Logger.h"

class LogWriter {
 public:
  static constexpr int kInternalError = 0;
  static constexpr int kError = 1;
  static constexpr int kMessage = 3;
  static constexpr int kInfo = 4;
  static constexpr int kDetail = 5;
  static constexpr int kDebug = 9;

  explicit LogWriter(Logger* logger);
  virtual ~LogWriter();

  void logInternalError(const wchar_t* fmt, ...);
  void logError(const wchar_t* fmt, ...);
  void logMessage(const wchar_t* fmt, ...);
  void logInfo(const wchar_t* fmt, ...);
  void logDetail(const wchar_t* fmt, ...);
  void logDebug(const wchar_t* fmt, ...);

 private:
  void vprint(int level, const wchar_t* fmt, va_list args);

  Logger* m_logger;
};
