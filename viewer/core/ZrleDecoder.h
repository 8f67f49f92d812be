// The ZRLE encoding: one zlib stream for the whole session, each rectangle's data cut into tiles
// of 64 x 64 pixels that are raw, solid, packed-palette or run-length coded. Every count, index
// and run is checked against the tile and the inflated data.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/Decoder.h"
#include "viewer/core/Inflater.h"
#include "viewer/core/TileUnpack.h"

class ZrleDecoder : public Decoder {
 public:
  static constexpr int kTileSize = 64;
  // Rectangles of at least this many bytes of 32-bit pixels are written past the caches: more
  // than a core's own cache holds.
  static constexpr size_t kStreamingBytes = 2 * 1024 * 1024;

  explicit ZrleDecoder(LogWriter* logWriter);
  ~ZrleDecoder() override;

  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kZrle; }

 private:
  void readCompressed(RfbInputGate* input, size_t length, size_t limit);
  // Decodes one tile straight into the frame buffer.
  void decodeTile(FrameBuffer* frameBuffer, const Rect& tile, uint8_t type);
  // Pixels start..start + run - 1 of the tile, row after row.
  static void fillRun(const PixelRows& rows, const Rect& tile, size_t start, size_t run, uint32_t pixel);
  // The next pixel of the data; the caller has checked that it is there.
  uint32_t takePixel() {
    const uint8_t* p = m_data + m_position;
    m_position += m_pixelSize;
    if (m_compact) {
      uint32_t low3 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      return m_compactHigh ? low3 << 8 : low3;
    }
    return loadPixel(p, m_pixelSize);
  }
  // Asks the cache for the rows of the tile that starts at left, while the tile before it is
  // decoded: its rows lie a frame-buffer row apart, each in a page of its own, where the
  // processor's own prefetching does not reach, and its stores would wait for each row in turn.
  static void prefetchTile(FrameBuffer* frameBuffer, int left, int right, int top, int bottom);
  uint8_t readByte(const wchar_t* shortage);
  uint32_t readDataPixel(const wchar_t* shortage);
  void readPalette(size_t size, uint32_t* palette);
  size_t readRunLength();
  // Throws, naming the first index of a packed-palette tile that is past the palette (called
  // once unpacking found there is one).
  void checkPackedIndexes(int width, int height, int bits, size_t rowBytes, size_t paletteSize) const;

  Inflater m_inflater;
  const tileunpack::Unpackers& m_unpackers;
  std::vector<uint8_t> m_compressed;
  // Per rectangle: the pixel size in the data, and for 3-byte compact pixels whether they are
  // the frame-buffer pixel's most significant bytes.
  int m_pixelSize = 0;
  bool m_compact = false;
  bool m_compactHigh = false;
  bool m_stream = false;
  const uint8_t* m_data = nullptr;
  size_t m_dataSize = 0;
  size_t m_position = 0;
};
