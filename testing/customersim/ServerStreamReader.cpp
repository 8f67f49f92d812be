/*
 * Walks through a server's RFB stream and finds where each message ends, throwing the contents
 * away. readServerInit comes first, as it takes the pixel format that later lengths depend on;
 * then each readMessage call consumes one message, going down through updates and rectangles to
 * the encoding's own headers. Every read passes through readBytes, and the first failure is kept
 * as the error. A new pixel format may be set from another thread, and it takes effect at the
 * start of the next update.
 */
#include "testing/customersim/ServerStreamReader.h"

#include <algorithm>
#include <vector>

namespace customersim {

namespace {

enum ServerMessage : uint32_t { kFramebufferUpdate = 0, kColourMap = 1, kBell = 2, kCutText = 3 };

enum Encoding : int32_t {
  kRaw = 0,
  kCopyRect = 1,
  kRre = 2,
  kHextile = 5,
  kTight = 7,
  kZrle = 16,
  kCursor = -239,
  kPointerPosition = -232,
  kLastRect = -224,
  kDesktopSize = -223,
};

// Hextile sub-encoding bits.
constexpr uint32_t kHextileRaw = 1, kHextileBackground = 2, kHextileForeground = 4, kHextileAnySubrects = 8,
                   kHextileColoured = 16;

// Tight: the kinds of the control byte's upper half, the explicit-filter bit and the filters.
constexpr uint32_t kTightFill = 8, kTightJpeg = 9, kTightExplicitFilter = 4, kTightCopy = 0, kTightPalette = 1,
                   kTightGradient = 2;
// Tight data smaller than this is sent uncompressed and without a length field.
constexpr uint32_t kTightMinToCompress = 12;

// Unwanted data is read in pieces of at most this size, so memory use does not grow with the
// lengths the server states.
constexpr size_t kSkipPiece = 64 * 1024;

}  // namespace

// Takes only the fields that decide how many bytes a pixel needs; the byte order flag in b[2] and
// the shifts from b[10] on do not change that. The maxima are big-endian: 0x00, 0xFF gives 255.
ServerPixelFormat ServerStreamReader::parsePixelFormat(const uint8_t b[16]) {
  ServerPixelFormat f;
  f.bitsPerPixel = b[0];
  f.depth = b[1];
  f.trueColour = b[3] != 0;
  f.redMax = static_cast<uint16_t>(b[4] << 8 | b[5]);
  f.greenMax = static_cast<uint16_t>(b[6] << 8 | b[7]);
  f.blueMax = static_cast<uint16_t>(b[8] << 8 | b[9]);
  return f;
}

void ServerStreamReader::setPixelFormat(const ServerPixelFormat& format) {
  std::lock_guard<std::mutex> guard(m_formatLock);
  m_pending = format;
}

// Keeps the first reason, as later failures only follow from it. Returning false lets callers end
// with one return statement.
bool ServerStreamReader::fail(const std::string& why) {
  if (m_error.empty()) m_error = why;
  return false;
}

bool ServerStreamReader::readBytes(void* bytes, size_t n) {
  // An empty read succeeds without asking the source, so a zero length is fine even at the end of
  // the stream.
  if (n == 0) return true;
  if (!m_source->read(bytes, n)) return fail("the server's stream ended");
  return true;
}

bool ServerStreamReader::skip(uint64_t n) {
  uint8_t piece[kSkipPiece];
  while (n > 0) {
    size_t step = static_cast<size_t>(std::min<uint64_t>(n, sizeof(piece)));
    if (!readBytes(piece, step)) return false;
    n -= step;
  }
  return true;
}

bool ServerStreamReader::u8(uint32_t* v) {
  uint8_t b;
  if (!readBytes(&b, 1)) return false;
  *v = b;
  return true;
}

bool ServerStreamReader::u16(uint32_t* v) {
  uint8_t b[2];
  if (!readBytes(b, 2)) return false;
  *v = uint32_t(b[0]) << 8 | b[1];
  return true;
}

bool ServerStreamReader::u32(uint32_t* v) {
  uint8_t b[4];
  if (!readBytes(b, 4)) return false;
  *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return true;
}

bool ServerStreamReader::readServerInit() {
  uint8_t head[20];
  if (!readBytes(head, sizeof(head))) return false;
  // The head is width and height, two bytes each, and then the 16 bytes of the pixel format at
  // offset 4.
  setPixelFormat(parsePixelFormat(head + 4));
  uint32_t nameLength;
  if (!u32(&nameLength)) return false;
  return skip(nameLength);
}

bool ServerStreamReader::readMessage() {
  uint32_t type;
  if (!u8(&type)) return false;
  bool ok = false;
  switch (type) {
    case kFramebufferUpdate: ok = readUpdate(); break;
    case kColourMap: {
      uint8_t head[5];
      // After a padding byte and the first colour's index come the number of colours and 6 bytes
      // for each, so 256 colours take 1536 bytes.
      ok = readBytes(head, sizeof(head)) && skip(6ull * (uint32_t(head[3]) << 8 | head[4]));
      break;
    }
    case kBell: ok = true; break;
    case kCutText: {
      uint8_t padding[3];
      uint32_t length;
      ok = readBytes(padding, 3) && u32(&length) && skip(length);
      break;
    }
    // Without a length the start of the next message cannot be found, so reading cannot go on from
    // here.
    default: return fail("server message type " + std::to_string(type) + " has no known length");
  }
  if (ok) ++m_messages;
  return ok;
}

bool ServerStreamReader::readUpdate() {
  {
    // The sizes are copied once for each update, so a format set meanwhile cannot change them
    // between two rectangles. The block frees the lock before the reads below, which may wait for
    // the server.
    std::lock_guard<std::mutex> guard(m_formatLock);
    m_bytesPerPixel = std::max(1, m_pending.bitsPerPixel / 8);
    const ServerPixelFormat& f = m_pending;
    // Tight leaves out the unused byte of a 32-bit pixel when depth is 24 and each colour has 8
    // bits, giving 3 bytes; in other formats its pixels have the normal size.
    m_tightPixelBytes = f.trueColour && f.bitsPerPixel == 32 && f.depth == 24 && f.redMax == 255 &&
                                f.greenMax == 255 && f.blueMax == 255
                            ? 3
                            : m_bytesPerPixel;
  }
  uint32_t padding, count;
  if (!u8(&padding) || !u16(&count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    bool last = false;
    if (!readRectangle(&last)) return false;
    // A last-rectangle marker ends the update early, whatever count announced.
    if (last) break;
  }
  return true;
}

bool ServerStreamReader::readRectangle(bool* last) {
  uint32_t x, y, width, height, type;
  if (!u16(&x) || !u16(&y) || !u16(&width) || !u16(&height) || !u32(&type)) return false;
  // 64 bits are needed: 65535 x 65535 pixels of 4 bytes do not fit in 32.
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t bpp = static_cast<uint64_t>(m_bytesPerPixel);
  // Pseudo-encodings are negative numbers sent as unsigned ones: 0xFFFFFF20 becomes -224,
  // kLastRect.
  switch (static_cast<int32_t>(type)) {
    case kRaw: return skip(pixels * bpp);
    case kCopyRect: return skip(4);
    case kRre: {
      uint32_t subrects;
      // One background pixel, then for each subrectangle a pixel and four 16-bit coordinates.
      // Three of them at 4 bytes a pixel give 4 + 3 x 12 = 40 bytes.
      return u32(&subrects) && skip(bpp + uint64_t(subrects) * (bpp + 8));
    }
    case kHextile: return readHextile(width, height);
    case kTight: return readTight(width, height);
    case kZrle: {
      uint32_t length;
      return u32(&length) && skip(length);
    }
    // The pixels are followed by a mask of one bit each, with rows filled up to whole bytes: a
    // width of 10 takes 2 bytes a row.
    case kCursor: return skip(pixels * bpp + uint64_t(height) * ((width + 7) / 8));
    case kPointerPosition:
    case kDesktopSize: return true;
    case kLastRect: *last = true; return true;
    default: return fail("rectangle encoding " + std::to_string(static_cast<int32_t>(type)) + " has no known length");
  }
}

bool ServerStreamReader::readHextile(uint32_t width, uint32_t height) {
  const uint64_t bpp = static_cast<uint64_t>(m_bytesPerPixel);
  for (uint32_t ty = 0; ty < height; ty += 16) {
    for (uint32_t tx = 0; tx < width; tx += 16) {
      // Tiles at the right and bottom edges are cut to the rectangle: a width of 40 gives tiles of
      // 16, 16 and 8.
      const uint64_t tileWidth = std::min<uint32_t>(16, width - tx), tileHeight = std::min<uint32_t>(16, height - ty);
      uint32_t kind;
      if (!u8(&kind)) return false;
      // A raw tile holds only its pixels, so the other bits are not looked at.
      if (kind & kHextileRaw) {
        if (!skip(tileWidth * tileHeight * bpp)) return false;
        continue;
      }
      uint64_t colours = ((kind & kHextileBackground) ? bpp : 0) + ((kind & kHextileForeground) ? bpp : 0);
      if (!skip(colours)) return false;
      if (!(kind & kHextileAnySubrects)) continue;
      uint32_t subrects;
      // Position and size take 2 bytes, with a pixel before them when coloured. Five coloured ones
      // at 4 bytes a pixel are 5 x 6 = 30 bytes.
      if (!u8(&subrects) || !skip(subrects * (((kind & kHextileColoured) ? bpp : 0) + 2))) return false;
    }
  }
  return true;
}

// Reads a length of one to three bytes, lowest bits first. The top bit of the first two says that
// another follows, and the third gives all 8 bits, so the largest is 4194303. For example, 0x90
// 0x4E is 16 + 78 x 128 = 10000.
bool ServerStreamReader::readCompactLength(uint32_t* length) {
  uint32_t b;
  if (!u8(&b)) return false;
  *length = b & 0x7F;
  if (!(b & 0x80)) return true;
  if (!u8(&b)) return false;
  *length |= (b & 0x7F) << 7;
  if (!(b & 0x80)) return true;
  if (!u8(&b)) return false;
  *length |= b << 14;
  return true;
}

bool ServerStreamReader::readTight(uint32_t width, uint32_t height) {
  uint32_t control;
  if (!u8(&control)) return false;
  // The lower half of the control byte does not affect the length and is ignored.
  const uint32_t kind = control >> 4;
  const uint64_t pixel = static_cast<uint64_t>(m_tightPixelBytes);
  uint32_t length;
  if (kind == kTightFill) return skip(pixel);
  if (kind == kTightJpeg) return readCompactLength(&length) && skip(length);
  if (kind > kTightJpeg) return fail("Tight rectangle of kind " + std::to_string(kind) + " has no known length");
  uint32_t filter = kTightCopy;
  if ((kind & kTightExplicitFilter) && !u8(&filter)) return false;
  uint64_t size = 0;
  switch (filter) {
    case kTightCopy:
    case kTightGradient: size = uint64_t(width) * height * pixel; break;
    case kTightPalette: {
      uint32_t colours;
      // The byte holds the number of colours less one, and the palette itself follows
      // uncompressed.
      if (!u8(&colours) || !skip((colours + 1) * pixel)) return false;
      // Two colours need one bit a pixel in rows of whole bytes, more colours one byte a pixel. A
      // 10 x 3 rectangle is 6 bytes with two colours, sent without a length, but 30 with five,
      // sent with one.
      size = colours + 1 == 2 ? uint64_t(height) * ((width + 7) / 8) : uint64_t(width) * height;
      break;
    }
    default: return fail("Tight filter " + std::to_string(filter) + " has no known length");
  }
  if (size < kTightMinToCompress) return skip(size);
  return readCompactLength(&length) && skip(length);
}

}  // namespace customersim
