/*
 * Turns a quality level into its encoding code and rejects a bad level before the base decoder is
 * built.
 */
#include "viewer/core/JpegQualityLevel.h"

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

int32_t JpegQualityLevel::codeOf(int level) {
  if (level < 0 || level > 9) {
    StringStorage message;
    message.format(L"Quality of jpeg \"%d\" is not valid", level);
    throw Exception(message.getString());
  }
  // Level 0 gives -32 and level 9 gives -23.
  return level - 32;
}

JpegQualityLevel::JpegQualityLevel(LogWriter* logWriter, int level)
    : PseudoDecoder(logWriter, codeOf(level)), m_level(level) {}
