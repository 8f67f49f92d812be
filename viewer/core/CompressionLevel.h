// The compression-level pseudo-encodings: level 0 to 9 is code level - 256.
#pragma once

#include "viewer/core/PseudoDecoder.h"

class CompressionLevel : public PseudoDecoder {
 public:
  // Throws Exception for a level outside 0 to 9.
  CompressionLevel(LogWriter* logWriter, int level);
  int getLevel() const { return m_level; }
  static int32_t codeOf(int level);

 private:
  int m_level;
};
