#include "viewer/core/ZrleDecoder.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

namespace {

// The most a tile can take in the data: 64 x 64 pixels of 4 bytes plus palette-RLE overhead,
// as the encoding bounds it.
const size_t kMaxTileBytes = 20481;
// Compressed bytes are read in pieces of this size, so a length the server lied about costs no
// more memory than the bytes that really arrive.
const size_t kReadPiece = 256 * 1024;

const wchar_t kRawShortage[] = L"error in read raw-tile (zrle-decoder): out of input-buffer";
const wchar_t kSolidShortage[] = L"error in solid-tile (zrle-decoder): out of input-buffer";
const wchar_t kPaletteShortage[] = L"error in read palette (zrle-decoder): out of input-buffer";
const wchar_t kPackedShortage[] = L"error in packed-palette-tile (zrle-decoder): out of input-buffer";
const wchar_t kPlainRleShortage[] = L"error in plain-rre-tile in zrle-decoder: out of input-buffer";
const wchar_t kPaletteRleShortage[] = L"error in palette-rre-tile in zrle-decoder: out of input-buffer";
const wchar_t kRunShortage[] = L"error in read-run-lenght (zrle-decoder): out of input-buffer";

[[noreturn]] void PaletteIndexError(size_t index, size_t size) {
  StringStorage message;
  message.format(L"Error in protocol: palette index %zu is past the palette of %zu colours (zrle-decoder)", index,
                 size);
  throw Exception(message.getString());
}

[[noreturn]] void RunPastTile() { throw Exception(L"Error in protocol: run past the end of the tile (zrle-decoder)"); }

}  // namespace

ZrleDecoder::ZrleDecoder(LogWriter* logWriter) : Decoder(logWriter) {}

ZrleDecoder::~ZrleDecoder() = default;

void ZrleDecoder::readCompressed(RfbInputGate* input, size_t length, size_t limit) {
  if (length > limit) {
    StringStorage message;
    message.format(L"Error in protocol: %zu compressed bytes for a rectangle of at most %zu (zrle-decoder)", length,
                   limit);
    throw Exception(message.getString());
  }
  m_compressed.clear();
  size_t have = 0;
  while (have < length) {
    size_t piece = std::min(kReadPiece, length - have);
    m_compressed.resize(have + piece);
    input->readFully(m_compressed.data() + have, piece);
    have += piece;
  }
}

void ZrleDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  size_t length = input->readUInt32();
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of tile (zrle-decoder)");
  size_t tiles = size_t((rect->getWidth() + kTileSize - 1) / kTileSize) *
                 size_t((rect->getHeight() + kTileSize - 1) / kTileSize);
  size_t unpacked = tiles * kMaxTileBytes + 4;
  // Deflate never grows data by more than a few bytes per 16 KB block.
  readCompressed(input, length, unpacked + unpacked / 100 + 1024);

  m_inflater.setUnpackedSize(unpacked);
  m_inflater.setInput(reinterpret_cast<const char*>(m_compressed.data()), length);
  m_inflater.inflate();
  if (m_inflater.getOutputSize() == 0) throw Exception(L"empty unpacked data (zrle-decoder)");
  m_data = reinterpret_cast<const uint8_t*>(m_inflater.getOutput());
  m_dataSize = m_inflater.getOutputSize();
  m_position = 0;

  const PixelFormat f = frameBuffer->getPixelFormat();
  m_pixelSize = frameBuffer->getBytesPerPixel();
  m_compact = false;
  if (f.bitsPerPixel == 32 && f.colorDepth <= 24) {
    uint32_t maxima = uint32_t(f.redMax) << f.redShift | uint32_t(f.greenMax) << f.greenShift |
                      uint32_t(f.blueMax) << f.blueShift;
    if ((maxima & 0xFF000000u) == 0) {
      m_compact = true;
      m_compactHigh = false;
    } else if ((maxima & 0xFFu) == 0) {
      m_compact = true;
      m_compactHigh = true;
    }
    if (m_compact) m_pixelSize = 3;
  }

  for (int ty = rect->top; ty < rect->bottom; ty += kTileSize) {
    for (int tx = rect->left; tx < rect->right; tx += kTileSize) {
      Rect tile(tx, ty, std::min(tx + kTileSize, rect->right), std::min(ty + kTileSize, rect->bottom));
      checkRect(frameBuffer, tile, L"Error in protocol: incorrect size of tile (zrle-decoder)");
      uint8_t type = readByte(L"error in read type (zrle-decoder): out of input-buffer");
      decodeTile(tile, type);
      writeTile(frameBuffer, tile);
    }
  }
}

uint8_t ZrleDecoder::readByte(const wchar_t* shortage) {
  if (m_position >= m_dataSize) throw Exception(shortage);
  return m_data[m_position++];
}

uint32_t ZrleDecoder::readDataPixel(const wchar_t* shortage) {
  if (m_dataSize - m_position < size_t(m_pixelSize)) throw Exception(shortage);
  const uint8_t* p = m_data + m_position;
  m_position += m_pixelSize;
  uint32_t pixel = 0;
  if (m_compact) {
    uint32_t low3 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return m_compactHigh ? low3 << 8 : low3;
  }
  std::memcpy(&pixel, p, m_pixelSize);
  return pixel;
}

void ZrleDecoder::readPalette(size_t size, uint32_t* palette) {
  for (size_t i = 0; i < size; ++i) palette[i] = readDataPixel(kPaletteShortage);
}

size_t ZrleDecoder::readRunLength() {
  size_t run = 0;
  uint8_t b;
  do {
    b = readByte(kRunShortage);
    run += b;
  } while (b == 255);
  return run + 1;
}

void ZrleDecoder::decodeTile(const Rect& tile, uint8_t type) {
  size_t width = size_t(tile.getWidth()), height = size_t(tile.getHeight());
  size_t count = width * height;
  m_tile.resize(count);
  uint32_t* out = m_tile.data();
  uint32_t palette[128];

  if (type == 0) {
    if ((m_dataSize - m_position) / size_t(m_pixelSize) < count) throw Exception(kRawShortage);
    for (size_t i = 0; i < count; ++i) out[i] = readDataPixel(kRawShortage);
    return;
  }
  if (type == 1) {
    std::fill(out, out + count, readDataPixel(kSolidShortage));
    return;
  }
  if (type <= 16) {
    size_t paletteSize = type;
    readPalette(paletteSize, palette);
    int bits = paletteSize == 2 ? 1 : paletteSize <= 4 ? 2 : 4;
    size_t rowBytes = (width * bits + 7) / 8;
    if ((m_dataSize - m_position) / rowBytes < height) throw Exception(kPackedShortage);
    uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* row = m_data + m_position;
      for (size_t x = 0; x < width; ++x) {
        size_t bit = x * bits;
        size_t index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        if (index >= paletteSize) PaletteIndexError(index, paletteSize);
        *out++ = palette[index];
      }
      m_position += rowBytes;
    }
    return;
  }
  if (type == 128) {
    size_t filled = 0;
    while (filled < count) {
      uint32_t pixel = readDataPixel(kPlainRleShortage);
      size_t run = readRunLength();
      if (run > count - filled) RunPastTile();
      std::fill(out + filled, out + filled + run, pixel);
      filled += run;
    }
    return;
  }
  if (type >= 130) {
    size_t paletteSize = size_t(type) - 128;
    readPalette(paletteSize, palette);
    size_t filled = 0;
    while (filled < count) {
      uint8_t b = readByte(kPaletteRleShortage);
      size_t index = b & 0x7F;
      size_t run = (b & 0x80) ? readRunLength() : 1;
      if (index >= paletteSize) PaletteIndexError(index, paletteSize);
      if (run > count - filled) RunPastTile();
      std::fill(out + filled, out + filled + run, palette[index]);
      filled += run;
    }
    return;
  }
  StringStorage message;
  message.format(L"Error: subencoding %d of Zrle encoding is unused", int(type));
  throw Exception(message.getString());
}

void ZrleDecoder::writeTile(FrameBuffer* frameBuffer, const Rect& tile) {
  int bpp = frameBuffer->getBytesPerPixel();
  size_t width = size_t(tile.getWidth());
  const uint32_t* in = m_tile.data();
  for (int y = tile.top; y < tile.bottom; ++y, in += width) {
    uint8_t* out = static_cast<uint8_t*>(frameBuffer->getPixelAddress(tile.left, y));
    if (bpp == 4) {
      std::memcpy(out, in, width * 4);
    } else if (bpp == 2) {
      for (size_t x = 0; x < width; ++x) {
        uint16_t v = static_cast<uint16_t>(in[x]);
        std::memcpy(out + 2 * x, &v, 2);
      }
    } else {
      for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(in[x]);
    }
  }
}
