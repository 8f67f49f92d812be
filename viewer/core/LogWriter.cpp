/*
 * Turns the printf-style call for each level into one formatted line for the logger, with vprint
 * as the shared path.
 */
#include "viewer/core/LogWriter.h"

#include <string>

#include "viewer/core/wide_format.h"

LogWriter::LogWriter(Logger* logger) : m_logger(logger) {}

LogWriter::~LogWriter() = default;

void LogWriter::vprint(int level, const wchar_t* fmt, va_list args) {
  // Tested before formatting, so a refused line costs no string building.
  if (!m_logger || !m_logger->acceptsLevel(level)) return;
  std::wstring text = wide_format::formatList(fmt, args);
  m_logger->print(level, text.c_str());
}

// Generates one variadic method per level; va_start and va_end must stay in the function that owns
// the arguments.
#define LOG_WRITER_LEVEL(name, level)          \
  void LogWriter::name(const wchar_t* fmt, ...) { \
    va_list args;                              \
    va_start(args, fmt);                       \
    vprint(level, fmt, args);                  \
    va_end(args);                              \
  }

LOG_WRITER_LEVEL(logInternalError, kInternalError)
LOG_WRITER_LEVEL(logError, kError)
LOG_WRITER_LEVEL(logMessage, kMessage)
LOG_WRITER_LEVEL(logInfo, kInfo)
LOG_WRITER_LEVEL(logDetail, kDetail)
LOG_WRITER_LEVEL(logDebug, kDebug)

#undef LOG_WRITER_LEVEL
