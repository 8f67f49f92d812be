// The Tight encoding: solid fills, JPEG pictures, and pixel data compressed in one of four zlib
// streams with the copy, palette or gradient filter. While the input gate records, compressed data
// is written to the recording re-compressed in a fresh stream of its own, so that every recorded
// rectangle can be decoded without the ones before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/core/Decoder.h"
#include "viewer/core/Inflater.h"
#include "viewer/core/JpegDecompressor.h"

class TightDecoder : public Decoder {
 public:
  static constexpr int kStreamCount = 4;
  // Data shorter than this travels uncompressed.
  static constexpr size_t kMinToCompress = 12;
  // Room for the headers and tables of a JPEG picture beside its pixels.
  static constexpr size_t kJpegOverhead = 65536;

  explicit TightDecoder(LogWriter* logWriter);
  ~TightDecoder() override;

  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kTight; }

  // One to three bytes, 7 + 7 + 8 bits.
  static size_t readCompactLength(RfbInputGate* input);
  // Throws the protocol error when a compressed length is past what the rectangle can need.
  static void checkCompressedLength(size_t length, size_t limit);
  // True for 32 bits, depth 24, maxima 255, shifts 16/8/0, little-endian: pixels then travel as
  // three bytes red, green, blue.
  static bool isCompactFormat(const PixelFormat& format);

 private:
  uint32_t readTightPixel(RfbInputGate* input, int bytesPerPixel);
  void decodeJpeg(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect& rect);
  void decodeBasic(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect& rect, uint8_t control);
  // The data of a basic rectangle: as read when below kMinToCompress, else inflated. Exactly
  // size bytes or an Exception.
  const uint8_t* readData(RfbInputGate* input, int stream, size_t size);
  // Hands the drawn rectangle's inflated data to the recording, when readData left it one.
  void takeRecordedData(RfbInputGate* input);
  void drawCopy(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data);
  void drawPalette(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data, const uint32_t* palette,
                   size_t paletteSize);
  void drawGradient(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data);

  std::unique_ptr<Inflater> m_streams[kStreamCount];
  JpegDecompressor m_jpeg;
  bool m_compact = false;
  std::vector<uint8_t> m_raw;
  std::vector<uint8_t> m_compressed;
  std::vector<uint8_t> m_rgb;
  // The inflated data of the rectangle being decoded, while a recording still has to take it.
  int m_recordStream = -1;
  size_t m_recordSize = 0;
  std::vector<uint8_t> m_handOver;
};
