/*
 * Maps a level to its encoding code while the base class is being initialized, so a bad level
 * throws before any object exists.
 */
#include "viewer/core/CompressionLevel.h"

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

int32_t CompressionLevel::codeOf(int level) {
  if (level < 0 || level > 9) {
    StringStorage message;
    message.format(L"Compression level \"%d\" is not valid", level);
    throw Exception(message.getString());
  }
  // Level 0 gives -256 and level 9 gives -247.
  return level - 256;
}

CompressionLevel::CompressionLevel(LogWriter* logWriter, int level)
    : PseudoDecoder(logWriter, codeOf(level)), m_level(level) {}
