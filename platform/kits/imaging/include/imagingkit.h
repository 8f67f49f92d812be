// The imaging kit: one picture of one or more frames, decoded from PNG, JPEG, GIF or BMP bytes.
// Frames are kept as 32-bit BGRA pixels, rows top-down, all of the picture's size (a GIF's frames
// are composed onto its canvas as the disposal methods say). Decoding is bounded by Limits: a
// picture beyond them, or damaged, fails to decode and leaves the picture empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace imaging {

// The format codes that callers store and compare with.
enum ImageFormat : long { kFormatUnknown = 0, kFormatBmp = 1, kFormatGif = 2, kFormatJpeg = 3, kFormatPng = 4 };

struct Limits {
  uint32_t maxSide = 16384;                   // pixels on either axis
  uint64_t maxFramePixels = 40'000'000;       // width × height
  uint32_t maxFrames = 1000;
  uint64_t maxTotalBytes = 256ull << 20;      // decoded bytes of all frames together
  uint64_t maxInputBytes = 64ull << 20;       // encoded bytes read from a file or handle
};

struct Frame {
  std::vector<uint32_t> pixels;  // BGRA (blue in the low byte), width × height, top-down
  int delay = 0;                 // hundredths of a second
};

// The limits every picture is decoded under; tests lower them.
const Limits& GetLimits();
void SetLimits(const Limits& limits);

ImageFormat DetectFormat(const std::string& bytes);

class CKitImage {
 public:
  // retrieveAllFrames off keeps only the first frame of an animated GIF.
  explicit CKitImage(bool retrieveAllFrames = true) : m_allFrames(retrieveAllFrames) {}

  bool Decode(const std::string& bytes);
  bool Load(const std::wstring& path);
  // A packed DIB (BITMAPINFOHEADER, colour table, rows) in a global memory block.
  bool CreateFromHandle(HGLOBAL dib);
  bool CreateFromBitmap(HBITMAP bitmap);
  // A new 32-bit bottom-up packed DIB of the current frame; null when empty.
  HGLOBAL CopyToHandle() const;

  bool EncodeJpeg(int quality, std::string& out) const;
  bool SaveJpeg(const std::wstring& path, int quality) const;

  // The kit's own dump of all frames, read back by Undump.
  std::string Dump() const;
  size_t DumpSize() const;
  bool Undump(const std::string& dump);

  // Stretches one frame into the rectangle of the device context.
  bool Draw(HDC dc, const RECT& rect, int frame, bool smooth) const;

  void Clear();
  bool IsValid() const { return !m_frames.empty(); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  ImageFormat Type() const { return m_type; }
  int FrameCount() const { return static_cast<int>(m_frames.size()); }
  // The delay of the picture: its first frame's, in hundredths of a second.
  int FrameDelay() const { return m_frames.empty() ? 0 : m_frames[0].delay; }
  const Frame& GetFrame(int index) const { return m_frames.at(static_cast<size_t>(index)); }
  // Why the last decode failed ("" after a success).
  const std::string& LastError() const { return m_error; }

 private:
  bool Fail(const std::string& why);
  bool DecodePng(const std::string& bytes);
  bool DecodeJpeg(const std::string& bytes);
  bool DecodeGif(const std::string& bytes);
  bool DecodeBmp(const std::string& bytes, bool packedDib);

  bool m_allFrames;
  int m_width = 0;
  int m_height = 0;
  ImageFormat m_type = kFormatUnknown;
  std::vector<Frame> m_frames;
  std::string m_error;
};

}  // namespace imaging
