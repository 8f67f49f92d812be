// The ZRLE encoding: one zlib stream for the whole session, each rectangle's data cut into tiles
// of 64 x 64 pixels that are raw, solid, packed-palette or run-length coded. Every count, index
// and run is checked against the tile and the inflated data.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/Decoder.h"
#include "viewer/core/Inflater.h"

class ZrleDecoder : public Decoder {
 public:
  static constexpr int kTileSize = 64;

  explicit ZrleDecoder(LogWriter* logWriter);
  ~ZrleDecoder() override;

  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kZrle; }

 private:
  void readCompressed(RfbInputGate* input, size_t length, size_t limit);
  void decodeTile(const Rect& tile, uint8_t type);
  uint8_t readByte(const wchar_t* shortage);
  uint32_t readDataPixel(const wchar_t* shortage);
  void readPalette(size_t size, uint32_t* palette);
  size_t readRunLength();
  void writeTile(FrameBuffer* frameBuffer, const Rect& tile);

  Inflater m_inflater;
  std::vector<uint8_t> m_compressed;
  // Per rectangle: the pixel size in the data, and for 3-byte compact pixels whether they are
  // the frame-buffer pixel's most significant bytes.
  int m_pixelSize = 0;
  bool m_compact = false;
  bool m_compactHigh = false;
  const uint8_t* m_data = nullptr;
  size_t m_dataSize = 0;
  size_t m_position = 0;
  std::vector<uint32_t> m_tile;
};
