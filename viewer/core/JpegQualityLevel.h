// The JPEG-quality pseudo-encodings: level 0 to 9 is code level - 32.
#pragma once

#include "viewer/core/PseudoDecoder.h"

class JpegQualityLevel : public PseudoDecoder {
 public:
  // Throws Exception for a level outside 0 to 9.
  JpegQualityLevel(LogWriter* logWriter, int level);
  int getLevel() const { return m_level; }
  static int32_t codeOf(int level);

 private:
  int m_level;
};
