/*
 * Turns one ZRLE rectangle into frame-buffer pixels in three stages: the compressed bytes are
 * collected, inflated, and then parsed tile by tile. The inflater carries its stream from one
 * rectangle to the next, so rectangles must arrive in the order they were sent. The tile readers
 * share one cursor, m_position within m_data and m_dataSize, which points into the inflater's
 * output and is set anew for each rectangle. The pixel layout must be settled before the first
 * tile, since each pixel read depends on it. Bad data ends in an Exception, and tiles decoded
 * before it stay in the frame buffer.
 */
#include "viewer/core/ZrleDecoder.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/TileUnpack.h"

namespace {

// The most a tile can take in the data: 64 x 64 pixels of 4 bytes plus palette-RLE overhead,
// as the encoding bounds it.
const size_t kMaxTileBytes = 20481;
// Compressed bytes are read in pieces of this size, so a length the server lied about costs no
// more memory than the bytes that really arrive.
const size_t kReadPiece = 256 * 1024;

// One text for each kind of shortage, so that the message tells which part of a tile ran out of
// data.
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

using tileunpack::UnpackRow;

[[noreturn]] void RunPastTile() { throw Exception(L"Error in protocol: run past the end of the tile (zrle-decoder)"); }

}  // namespace

ZrleDecoder::ZrleDecoder(LogWriter* logWriter)
    : Decoder(logWriter), m_inflater(L"zrle-decoder", true), m_unpackers(tileunpack::Fastest()) {}

ZrleDecoder::~ZrleDecoder() = default;

// The length is checked against the limit before any memory is taken for it. The buffer then grows
// only as bytes arrive: 600000 bytes are read as 262144, 262144 and 75712.
void ZrleDecoder::readCompressed(RfbInputGate* input, size_t length, size_t limit) {
  if (length > limit) {
    StringStorage message;
    message.format(L"Error in protocol: %zu compressed bytes for a rectangle of at most %zu (zrle-decoder)", length,
                   limit);
    throw Exception(message.getString());
  }
  // Clearing keeps the vector's capacity, so later rectangles reuse the memory.
  m_compressed.clear();
  size_t have = 0;
  while (have < length) {
    size_t piece = std::min(kReadPiece, length - have);
    // Growing may move the storage, so the write address is taken from data() again for each
    // piece.
    m_compressed.resize(have + piece);
    input->readFully(m_compressed.data() + have, piece);
    have += piece;
  }
}

void ZrleDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  // While recording, the compressed data is not copied as read: the inflated data goes into the
  // recording's own stream (appendZrleData), which begins with the recording, so that a recording
  // started in the middle of a session plays from its start.
  const bool recording = input->isRecording();
  // This comes before the length is read, so the length word is kept out of the copy too.
  if (recording) input->setTeeFlag(false);
  size_t length = 0;
  try {
    length = input->readUInt32();
    checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of tile (zrle-decoder)");
  } catch (...) {
    // Copying is switched on again on the failure paths as well, otherwise the gate would stay
    // without it after the exception.
    if (recording) input->setTeeFlag(true);
    throw;
  }
  // Partial tiles count as whole ones: 100 x 65 pixels make 2 x 2 tiles, so unpacked is 4 * 20481
  // + 4 = 81928 and the limit for the compressed bytes is 81928 + 819 + 1024 = 83771.
  size_t tiles = size_t((rect->getWidth() + kTileSize - 1) / kTileSize) *
                 size_t((rect->getHeight() + kTileSize - 1) / kTileSize);
  size_t unpacked = tiles * kMaxTileBytes + 4;
  // Deflate never grows data by more than a few bytes per 16 KB block.
  try {
    readCompressed(input, length, unpacked + unpacked / 100 + 1024);
  } catch (...) {
    if (recording) input->setTeeFlag(true);
    throw;
  }
  if (recording) input->setTeeFlag(true);

  m_inflater.setUnpackedSize(unpacked);
  m_inflater.setInput(reinterpret_cast<const char*>(m_compressed.data()), length);
  m_inflater.inflate();
  if (m_inflater.getOutputSize() == 0) throw Exception(L"empty unpacked data (zrle-decoder)");
  if (recording) input->appendZrleData(m_inflater.getOutput(), m_inflater.getOutputSize());
  // These point into the inflater's own output, so they must not be used once the next rectangle
  // is inflated.
  m_data = reinterpret_cast<const uint8_t*>(m_inflater.getOutput());
  m_dataSize = m_inflater.getOutputSize();
  m_position = 0;

  const PixelFormat f = frameBuffer->getPixelFormat();
  m_pixelSize = frameBuffer->getBytesPerPixel();
  m_compact = false;
  if (f.bitsPerPixel == 32 && f.colorDepth <= 24) {
    // The bits that the three colours occupy decide whether pixels come as three bytes. Maxima of
    // 255 at shifts 16, 8 and 0 give 0x00FFFFFF, the low bytes; shifts 24, 16 and 8 give
    // 0xFFFFFF00, the high bytes. Shifts 24, 8 and 0 touch both ends, so such pixels keep all four
    // bytes.
    uint32_t maxima = uint32_t(f.redMax) << f.redShift | uint32_t(f.greenMax) << f.greenShift |
                      uint32_t(f.blueMax) << f.blueShift;
    if ((maxima & 0xFF000000u) == 0) {
      m_compact = true;
      m_compactHigh = false;
    } else if ((maxima & 0xFFu) == 0) {
      m_compact = true;
      m_compactHigh = true;
    }
    // From here m_pixelSize is the size in the data only; the frame buffer's pixels still take
    // four bytes.
    if (m_compact) m_pixelSize = 3;
  }

  // A large rectangle is written past the caches (see TileUnpack.h); a smaller one stays in them,
  // and the next tile's rows are fetched while a tile is decoded.
  m_stream = frameBuffer->getBytesPerPixel() == 4 &&
             size_t(rect->getWidth()) * size_t(rect->getHeight()) * 4 >= kStreamingBytes;
  // A destructor does this so that the fence also runs when a tile throws after others were
  // streamed. A rectangle of 512 x 1024 pixels, exactly 2097152 bytes, is the smallest of that
  // width to be streamed.
  struct FenceAtEnd {
    bool streamed;
    ~FenceAtEnd() {
      if (streamed) tileunpack::Fence();
    }
  } fence{m_stream};
  for (int ty = rect->top; ty < rect->bottom; ty += kTileSize) {
    for (int tx = rect->left; tx < rect->right; tx += kTileSize) {
      // Tiles at the right and bottom edges are cut to the rectangle: a width of 100 gives tiles
      // of 64 and 36.
      Rect tile(tx, ty, std::min(tx + kTileSize, rect->right), std::min(ty + kTileSize, rect->bottom));
      checkRect(frameBuffer, tile, L"Error in protocol: incorrect size of tile (zrle-decoder)");
      uint8_t type = readByte(L"error in read type (zrle-decoder): out of input-buffer");
      // Left out when streaming, as it would pull into the caches the very rows that are to be
      // written past them.
      if (!m_stream) prefetchTile(frameBuffer, tx + kTileSize, rect->right, tile.top, tile.bottom);
      decodeTile(frameBuffer, tile, type);
    }
  }
}

void ZrleDecoder::prefetchTile(FrameBuffer* frameBuffer, int left, int right, int top, int bottom) {
  // The last tile of a row has no neighbour on its right.
  if (left >= right) return;
  const PixelRows rows = rowsOf(frameBuffer);
  const size_t bytes = size_t(std::min(right - left, kTileSize)) * rows.bytesPerPixel;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* row = rows.at(left, y);
    // One request per 64 bytes, so a full row of four-byte pixels takes four; the argument 1
    // announces a write.
    for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(row + k, 1);
  }
}

uint8_t ZrleDecoder::readByte(const wchar_t* shortage) {
  if (m_position >= m_dataSize) throw Exception(shortage);
  return m_data[m_position++];
}

uint32_t ZrleDecoder::readDataPixel(const wchar_t* shortage) {
  // The subtraction cannot wrap, because m_position moves only after a check that the bytes are
  // there and so never passes m_dataSize.
  if (m_dataSize - m_position < size_t(m_pixelSize)) throw Exception(shortage);
  return takePixel();
}

void ZrleDecoder::readPalette(size_t size, uint32_t* palette) {
  for (size_t i = 0; i < size; ++i) palette[i] = readDataPixel(kPaletteShortage);
}

// Reads the rows at m_position, so it must be called before the caller moves past them. Indexes
// are packed from the top bit down: with 2 bits, pixel 5 starts at bit 10, which is byte 1 shifted
// right by 4.
void ZrleDecoder::checkPackedIndexes(int width, int height, int bits, size_t rowBytes, size_t paletteSize) const {
  uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = m_data + m_position + rowBytes * y;
    for (int x = 0; x < width; ++x) {
      size_t bit = size_t(x) * bits;
      size_t index = (in[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
      if (index >= paletteSize) PaletteIndexError(index, paletteSize);
    }
  }
}

// Adds up bytes until one is not 255, then adds 1, so a run is never empty: a single 0 means 1
// pixel, and 255, 255, 10 mean 521. The caller must check the result against the tile.
size_t ZrleDecoder::readRunLength() {
  size_t run = 0;
  uint8_t b;
  do {
    b = readByte(kRunShortage);
    run += b;
  } while (b == 255);
  return run + 1;
}

void ZrleDecoder::decodeTile(FrameBuffer* frameBuffer, const Rect& tile, uint8_t type) {
  PixelRows rows = rowsOf(frameBuffer);
  int bpp = rows.bytesPerPixel;
  int width = tile.getWidth(), height = tile.getHeight();
  size_t count = size_t(width) * height;
  // Large enough for any type: the biggest palette, from type 255, has 127 colours.
  uint32_t palette[128];

  if (type == 0) {
    if ((m_dataSize - m_position) / size_t(m_pixelSize) < count) throw Exception(kRawShortage);
    // Local copies: the stores into the frame buffer could otherwise alias the members.
    const uint8_t* in = m_data + m_position;
    if (m_compact) {
      m_unpackers.compact({in, m_data + m_dataSize, width, height, m_compactHigh ? 8 : 0,
                           rows.at(tile.left, tile.top), rows.stride, m_stream});
    } else {
      // Without compact pixels the data and the frame buffer hold pixels of the same size, so rows
      // are copied unchanged.
      for (int y = 0; y < height; ++y, in += size_t(width) * bpp) {
        std::memcpy(rows.at(tile.left, tile.top + y), in, size_t(width) * bpp);
      }
    }
    m_position += count * size_t(m_pixelSize);
    return;
  }
  if (type == 1) {
    const uint32_t pixel = readDataPixel(kSolidShortage);
    if (m_stream) {
      m_unpackers.fill({width, height, pixel, rows.at(tile.left, tile.top), rows.stride, true});
    } else {
      fillArea(rows, tile.left, tile.top, width, height, pixel);
    }
    return;
  }
  // Types 2 to 16 are themselves the palette size, 0 and 1 having returned above.
  if (type <= 16) {
    size_t paletteSize = type;
    readPalette(paletteSize, palette);
    int bits = paletteSize == 2 ? 1 : paletteSize <= 4 ? 2 : 4;
    // Each row starts on a byte of its own: 10 pixels of 2 bits are 20 bits and take 3 bytes.
    size_t rowBytes = (size_t(width) * bits + 7) / 8;
    if ((m_dataSize - m_position) / rowBytes < size_t(height)) throw Exception(kPackedShortage);
    // With 3 or 5 to 15 colours an index can name a colour that is not there: the rows say so
    // as they are unpacked, and only then are the indexes looked at again for the error's text.
    const uint8_t* in = m_data + m_position;
    bool ok = true;
    if (bpp == 4 && bits < 4) {
      // Text and flat areas, the common tiles.
      const tileunpack::IndexTile indexes{in, rowBytes, width, height, palette, paletteSize,
                                          rows.at(tile.left, tile.top), rows.stride, m_stream};
      ok = bits == 1 ? m_unpackers.indexes1(indexes) : m_unpackers.indexes2(indexes);
    } else {
      for (int y = 0; y < height; ++y, in += rowBytes) {
        uint8_t* out = rows.at(tile.left, tile.top + y);
        // The key joins index bits and pixel bytes, so 4 bits into 2 bytes is 34; 4 bits into 4
        // bytes goes to the default.
        switch (bits * 8 + bpp) {
          case 1 * 8 + 1: ok &= UnpackRow<1, 1>(in, width, palette, paletteSize, out); break;
          case 1 * 8 + 2: ok &= UnpackRow<1, 2>(in, width, palette, paletteSize, out); break;
          case 1 * 8 + 4: ok &= UnpackRow<1, 4>(in, width, palette, paletteSize, out); break;
          case 2 * 8 + 1: ok &= UnpackRow<2, 1>(in, width, palette, paletteSize, out); break;
          case 2 * 8 + 2: ok &= UnpackRow<2, 2>(in, width, palette, paletteSize, out); break;
          case 2 * 8 + 4: ok &= UnpackRow<2, 4>(in, width, palette, paletteSize, out); break;
          case 4 * 8 + 1: ok &= UnpackRow<4, 1>(in, width, palette, paletteSize, out); break;
          case 4 * 8 + 2: ok &= UnpackRow<4, 2>(in, width, palette, paletteSize, out); break;
          default:
            // With 16 colours every 4-bit index names a colour, so this size has a variant of its
            // own.
            ok &= paletteSize == 16 ? UnpackRow<4, 4, false>(in, width, palette, paletteSize, out)
                                    : UnpackRow<4, 4>(in, width, palette, paletteSize, out);
            break;
        }
      }
    }
    if (!ok) checkPackedIndexes(width, height, bits, rowBytes, paletteSize);
    m_position += rowBytes * height;
    return;
  }
  // Types 17 to 127 and 129 match no branch and reach the error at the end.
  if (type == 128 || type >= 130) {
    bool plain = type == 128;
    size_t paletteSize = plain ? 0 : size_t(type) - 128;
    if (!plain) readPalette(paletteSize, palette);
    size_t filled = 0;
    while (filled < count) {
      uint32_t pixel;
      size_t run;
      if (plain) {
        pixel = readDataPixel(kPlainRleShortage);
        run = readRunLength();
      } else {
        uint8_t b = readByte(kPaletteRleShortage);
        size_t index = b & 0x7F;
        // The top bit says that a run length follows: 0x83 0x04 is 5 pixels of colour 3, while
        // 0x03 alone is one.
        run = (b & 0x80) ? readRunLength() : 1;
        if (index >= paletteSize) PaletteIndexError(index, paletteSize);
        pixel = palette[index];
      }
      // Checked before the run is drawn, so nothing is written outside the tile. Since filled
      // never exceeds count, the subtraction cannot wrap.
      if (run > count - filled) RunPastTile();
      fillRun(rows, tile, filled, run, pixel);
      filled += run;
    }
    return;
  }
  StringStorage message;
  message.format(L"Error: subencoding %d of Zrle encoding is unused", int(type));
  throw Exception(message.getString());
}

// Splits the run at the tile's right edge: in a tile 64 wide, start 60 and run 10 give 4 pixels on
// row 0 and 6 on row 1. The caller must have checked that the run ends inside the tile.
void ZrleDecoder::fillRun(const PixelRows& rows, const Rect& tile, size_t start, size_t run, uint32_t pixel) {
  int width = tile.getWidth();
  int x = int(start % width), y = int(start / width);
  while (run > 0) {
    int piece = int(std::min<size_t>(run, size_t(width - x)));
    if (piece == 1) {
      storePixel(rows.at(tile.left + x, tile.top + y), pixel, rows.bytesPerPixel);
    } else {
      fillArea(rows, tile.left + x, tile.top + y, piece, 1, pixel);
    }
    run -= piece;
    x = 0;
    ++y;
  }
}
