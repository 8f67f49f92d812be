// Reads FramebufferUpdate messages the way the engine does, for the tests, the fuzz targets and
// the benchmark: each rectangle goes to the decoder of its encoding; cursor shapes are read and
// dropped; a last-rectangle marker ends the update. Throws Exception for anything else.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/core/CopyRectDecoder.h"
#include "viewer/core/DecoderStore.h"
#include "viewer/core/Exception.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/HexTileDecoder.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RichCursorDecoder.h"
#include "viewer/core/RreDecoder.h"
#include "viewer/core/TightDecoder.h"
#include "viewer/core/ZrleDecoder.h"

namespace rfbtest {

class UpdateReader {
 public:
  explicit UpdateReader(LogWriter* log) : m_store(log) {
    m_store.registerDecoder(new Decoder(log), 0);
    m_store.registerDecoder(new CopyRectDecoder(log), 10);
    m_store.registerDecoder(new RreDecoder(log), 1);
    m_store.registerDecoder(new HexTileDecoder(log), 4);
    m_store.registerDecoder(new TightDecoder(log), 9);
    m_store.registerDecoder(new ZrleDecoder(log), 9);
  }

  // Rectangles of other encodings are refused (Raw always passes); 0 lets every encoding through.
  void allowOnly(int32_t encoding) { m_only = encoding; }

  // One whole message; returns the number of rectangles drawn.
  int readUpdate(RfbInputGate* input, FrameBuffer* fb) {
    uint8_t type = input->readUInt8();
    if (type != 0) throw Exception(L"not a FramebufferUpdate");
    input->readUInt8();
    int count = input->readUInt16();
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
      int x = input->readUInt16(), y = input->readUInt16();
      int w = input->readUInt16(), h = input->readUInt16();
      int32_t encoding = input->readInt32();
      if (encoding == Decoder::kRichCursor) {
        RichCursorDecoder::readCursor(input, w, h, fb->getBytesPerPixel(), &m_cursorPixels, &m_cursorMask);
        continue;
      }
      if (encoding == Decoder::kLastRect) break;
      Decoder* decoder = m_store.findDecoder(encoding);
      if (!decoder || decoder->isPseudoEncoding()) throw Exception(L"unexpected encoding");
      if (m_only != 0 && encoding != m_only && encoding != Decoder::kRaw) throw Exception(L"encoding not allowed");
      Rect rect = Rect::fromSize(x, y, w, h);
      decoder->decode(input, fb, &rect);
      ++drawn;
    }
    return drawn;
  }

 private:
  DecoderStore m_store;
  int32_t m_only = 0;
  std::vector<uint8_t> m_cursorPixels;
  std::vector<uint8_t> m_cursorMask;
};

}  // namespace rfbtest
