/*
 * Decodes one Tight rectangle per call from the input gate into the frame buffer. The control byte
 * first resets the zlib streams it names, then selects a solid fill, a JPEG picture or filtered
 * pixel data. Filtered data goes through readData, which returns raw or inflated bytes, and then
 * to the draw method of its filter. The inflaters keep their history from one rectangle to the
 * next, so rectangles must be decoded in the order they arrive. The pixel layout is determined
 * anew at the start of each call, and the helpers rely on it. While recording, inflated data is
 * handed to the gate after drawing.
 */
#include "viewer/core/TightDecoder.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

namespace {

// Values of the control byte's high four bits; 0 to 7 mean basic compression. kExplicitFilter, by
// contrast, is tested against the whole control byte.
const uint8_t kFill = 8;
const uint8_t kJpeg = 9;
const uint8_t kMaxSubencoding = 9;
const uint8_t kExplicitFilter = 0x40;
const uint8_t kCopyFilter = 0;
const uint8_t kPaletteFilter = 1;
const uint8_t kGradientFilter = 2;

// While recording, the bytes of compressed data are written to the recording by the decoder
// itself; the gate copies everything else. Restores the copying on every way out.
class TeeOff {
 public:
  TeeOff(RfbInputGate* input, bool recording) : m_input(input), m_recording(recording) {
    if (m_recording) m_input->setTeeFlag(false);
  }
  ~TeeOff() {
    if (m_recording) m_input->setTeeFlag(true);
  }

 private:
  RfbInputGate* m_input;
  bool m_recording;
};

// Stores the low bytes of the pixel in the machine's own byte order. memcpy is used because the
// target address need not be aligned for the pixel's type.
void StorePixel(uint8_t* target, uint32_t pixel, int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: *target = static_cast<uint8_t>(pixel); break;
    case 2: {
      uint16_t v = static_cast<uint16_t>(pixel);
      std::memcpy(target, &v, 2);
      break;
    }
    default: std::memcpy(target, &pixel, 4); break;
  }
}

// Three bytes are taken as red, green, blue and give 0xRRGGBB, which fits the compact format's
// shifts of 16, 8 and 0. Other sizes are little-endian: the bytes 34 12 give 0x1234.
uint32_t LoadPixel(const uint8_t* source, int size) {
  if (size == 3) return uint32_t(source[0]) << 16 | uint32_t(source[1]) << 8 | source[2];
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | source[i];
  return v;
}

}  // namespace

TightDecoder::TightDecoder(LogWriter* logWriter) : Decoder(logWriter) {
  // All the streams exist from the start, so a rectangle may use one that no control byte has
  // reset yet.
  for (auto& stream : m_streams) stream = std::make_unique<Inflater>(L"tight-decoder", true);
}

TightDecoder::~TightDecoder() = default;

bool TightDecoder::isCompactFormat(const PixelFormat& f) {
  return f.bitsPerPixel == 32 && f.colorDepth == 24 && f.redMax == 255 && f.greenMax == 255 && f.blueMax == 255 &&
         f.redShift == 16 && f.greenShift == 8 && f.blueShift == 0 && !f.bigEndian;
}

// Each of the first two bytes carries seven bits, lowest first, and its top bit says that another
// byte follows. The bytes 0x90 0x4E give 16 + 78 * 128 = 10000. The third byte counts with all
// eight bits, so the largest length is 4194303.
size_t TightDecoder::readCompactLength(RfbInputGate* input) {
  uint8_t b = input->readUInt8();
  size_t length = b & 0x7F;
  if (b & 0x80) {
    b = input->readUInt8();
    length |= size_t(b & 0x7F) << 7;
    if (b & 0x80) length |= size_t(input->readUInt8()) << 14;
  }
  return length;
}

uint32_t TightDecoder::readTightPixel(RfbInputGate* input, int bytesPerPixel) {
  if (!m_compact) return readPixel(input, bytesPerPixel);
  uint8_t rgb[3];
  input->readFully(rgb, 3);
  return LoadPixel(rgb, 3);
}

// The low four bits of the control byte reset streams 0 to 3 and the high four give the kind. For
// example, 0x61 resets stream 0, then reads a basic rectangle from stream 2 with an explicit
// filter byte.
void TightDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  m_compact = isCompactFormat(frameBuffer->getPixelFormat());
  uint8_t control;
  if (input->isRecording()) {
    {
      // The tee is off for this one byte because a possibly changed copy of it is appended to the
      // recording instead.
      TeeOff off(input, true);
      control = input->readUInt8();
    }
    uint8_t kind = control >> 4;
    // Basic rectangles are recorded with all four reset bits: their data is re-compressed below
    // in fresh streams.
    uint8_t recorded = kind == kFill || kind == kJpeg ? control : static_cast<uint8_t>(control | 0x0F);
    input->appendToBlock(&recorded, 1);
  } else {
    control = input->readUInt8();
  }
  // Resets come before the kind is looked at, so they also take effect on fill and JPEG
  // rectangles. A new Inflater drops the old history; missing a reset would make later data of
  // that stream undecodable.
  for (int i = 0; i < kStreamCount; ++i) {
    if (control & (1 << i)) m_streams[i] = std::make_unique<Inflater>(L"tight-decoder", true);
  }
  uint8_t kind = control >> 4;
  if (kind > kMaxSubencoding) throw Exception(L"Sub-encoding in Tight-encoder are not valid");
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle (tight-decoder)");
  if (kind == kFill) {
    frameBuffer->fillRect(rect, readTightPixel(input, frameBuffer->getBytesPerPixel()));
  } else if (kind == kJpeg) {
    decodeJpeg(input, frameBuffer, *rect);
  } else {
    decodeBasic(input, frameBuffer, *rect, control);
  }
}

// A zero or oversized length throws to the caller, since the input can no longer be followed. Once
// the whole picture has been read, a decompression Exception is only logged, because the input
// already stands at the next item.
void TightDecoder::decodeJpeg(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect& rect) {
  size_t length = readCompactLength(input);
  if (length == 0) throw Exception(L"Error in protocol: empty byffer of jpeg (tight-decoder)");
  // A picture is never larger than its pixels in plain RGB and its tables and headers.
  checkCompressedLength(length, size_t(rect.getWidth()) * size_t(rect.getHeight()) * 3 + kJpegOverhead);
  m_compressed.resize(length);
  input->readFully(m_compressed.data(), length);
  size_t width = size_t(rect.getWidth()), height = size_t(rect.getHeight());
  // An empty rectangle returns only here, after its bytes have been consumed, so that the next
  // read starts in the right place.
  if (width == 0 || height == 0) return;
  try {
    if (m_compact) {
      // libjpeg writes the frame buffer's own pixels directly: no copy of the picture.
      m_jpeg.decompressToBgrx(m_compressed.data(), length, &rect,
                              static_cast<uint8_t*>(frameBuffer->getPixelAddress(rect.left, rect.top)),
                              frameBuffer->getBytesPerRow());
      return;
    }
    m_rgb.resize(width * height * 3);
    m_jpeg.decompress(m_compressed.data(), length, &rect, m_rgb.data(), m_rgb.size());
    const PixelFormat f = frameBuffer->getPixelFormat();
    int bpp = frameBuffer->getBytesPerPixel();
    const uint8_t* in = m_rgb.data();
    for (size_t y = 0; y < height; ++y) {
      uint8_t* out = static_cast<uint8_t*>(frameBuffer->getPixelAddress(rect.left, rect.top + int(y)));
      for (size_t x = 0; x < width; ++x, in += 3, out += bpp) {
        // Scales each 0 to 255 sample to the channel's maximum, rounding to the nearest value.
        // With a maximum of 31, a sample of 128 gives (31 * 128 + 127) / 255 = 16, and 255 gives
        // 31.
        uint32_t pixel = ((uint32_t(f.redMax) * in[0] + 127) / 255) << f.redShift |
                         ((uint32_t(f.greenMax) * in[1] + 127) / 255) << f.greenShift |
                         ((uint32_t(f.blueMax) * in[2] + 127) / 255) << f.blueShift;
        StorePixel(out, pixel, bpp);
      }
    }
  } catch (const Exception& e) {
    // A broken picture costs its rectangle only; the rest of the update is still good.
    m_logWriter->logError(L"Error in tight-decoder, subencoding \"jpeg\": %s", e.getMessage());
  }
}

// Must run after drawing, because the draw methods read straight from the inflater's output
// buffer, which is swapped away here. A negative m_recordStream means there is nothing to hand
// over: no recording, or data short enough to have been read raw.
void TightDecoder::takeRecordedData(RfbInputGate* input) {
  if (m_recordStream < 0) return;
  Inflater* inflater = m_streams[m_recordStream].get();
  m_recordStream = -1;
  input->setTeeFlag(true);
  inflater->swapOutput(&m_handOver);
  input->takeTightData(&m_handOver, m_recordSize);
  inflater->swapOutput(&m_handOver);  // the buffer the recording gave back, or the data's own
}

void TightDecoder::decodeBasic(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect& rect, uint8_t control) {
  // Clears what an earlier rectangle may have left behind when its drawing threw before
  // takeRecordedData ran.
  m_recordStream = -1;
  // Bits 4 and 5 pick the stream. The filter byte, the palette and the pixel data follow in that
  // order, so the reads below cannot be rearranged.
  int stream = (control >> 4) & 3;
  uint8_t filter = (control & kExplicitFilter) ? input->readUInt8() : kCopyFilter;
  int bpp = frameBuffer->getBytesPerPixel();
  size_t pixelSize = m_compact ? 3 : size_t(bpp);
  size_t width = size_t(rect.getWidth()), height = size_t(rect.getHeight());
  switch (filter) {
    case kCopyFilter: drawCopy(frameBuffer, rect, readData(input, stream, width * height * pixelSize)); break;
    case kPaletteFilter: {
      // The byte holds the count less one, giving 1 to 256 colours, which the array below can
      // always hold.
      size_t paletteSize = size_t(input->readUInt8()) + 1;
      uint32_t palette[256];
      for (size_t i = 0; i < paletteSize; ++i) palette[i] = readTightPixel(input, bpp);
      // Two colours take one bit a pixel with each row padded to a whole byte; other counts take
      // one byte a pixel. A two-colour rectangle 10 wide and 3 high needs 2 * 3 = 6 bytes, which
      // is below kMinToCompress and so arrives raw.
      size_t size = paletteSize == 2 ? height * ((width + 7) / 8) : width * height;
      drawPalette(frameBuffer, rect, readData(input, stream, size), palette, paletteSize);
      break;
    }
    case kGradientFilter: drawGradient(frameBuffer, rect, readData(input, stream, width * height * pixelSize)); break;
    default: {
      // The length of an unknown filter's data is unknown: the stream cannot be read in step.
      StringStorage message;
      message.format(L"Error in tight-decoder: unknown filter %u", unsigned(filter));
      m_logWriter->logError(L"%s", message.getString());
      throw Exception(message.getString());
    }
  }
  takeRecordedData(input);
}

// Called before the buffer is resized and filled, so an impossible length fails without waiting
// for its bytes. A length equal to the limit passes.
void TightDecoder::checkCompressedLength(size_t length, size_t limit) {
  if (length <= limit) return;
  StringStorage message;
  message.format(L"Error in protocol: %zu compressed bytes for a rectangle of at most %zu (tight-decoder)", length,
                 limit);
  throw Exception(message.getString());
}

// The result points into m_raw or the inflater's output, so it must be used before the next read
// reuses that buffer. Short data has no length prefix and is read with the tee untouched, so the
// gate itself copies it to a recording.
const uint8_t* TightDecoder::readData(RfbInputGate* input, int stream, size_t size) {
  if (size < kMinToCompress) {
    // At least one byte is kept so that the returned pointer is not null even for an empty
    // rectangle.
    m_raw.resize(std::max<size_t>(size, 1));
    if (size > 0) input->readFully(m_raw.data(), size);
    return m_raw.data();
  }
  bool recording = input->isRecording();
  // Covers the length as well as the data, since neither fits the re-compressed form, and lasts
  // until the method returns or throws.
  TeeOff off(input, recording);
  size_t length = readCompactLength(input);
  // zlib never grows data by more than this (stored blocks and the stream's own bytes).
  checkCompressedLength(length, size + size / 100 + 1024);
  m_compressed.resize(std::max<size_t>(length, 1));
  if (length > 0) input->readFully(m_compressed.data(), length);
  Inflater* inflater = m_streams[stream].get();
  inflater->setUnpackedSize(size);
  inflater->setInput(reinterpret_cast<const char*>(m_compressed.data()), length);
  inflater->inflate();
  // The draw methods do no bounds checks on their data, so a short result must stop here.
  if (inflater->getOutputSize() != size) {
    StringStorage message;
    message.format(L"Error in protocol: %zu bytes unpacked where %zu were expected (tight-decoder)",
                   inflater->getOutputSize(), size);
    throw Exception(message.getString());
  }
  // A recording takes the inflated data once it is drawn (takeRecordedData): its buffer is
  // handed over, not copied.
  if (recording) {
    m_recordStream = stream;
    m_recordSize = size;
  }
  return reinterpret_cast<const uint8_t*>(inflater->getOutput());
}

// Without the compact format the data already has the frame buffer's pixel layout, and whole rows
// are copied. Rows are packed without padding in the data, while each target row's address is
// asked for separately.
void TightDecoder::drawCopy(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data) {
  size_t width = size_t(rect.getWidth());
  int bpp = frameBuffer->getBytesPerPixel();
  for (int y = rect.top; y < rect.bottom; ++y) {
    uint8_t* out = static_cast<uint8_t*>(frameBuffer->getPixelAddress(rect.left, y));
    if (!m_compact) {
      std::memcpy(out, data, width * bpp);
      data += width * bpp;
      continue;
    }
    // Red, green, blue into blue, green, red, 0: a byte-swapped 32-bit load shifted right by 8,
    // which reads one byte past the pixel, so the row's last pixel goes byte by byte.
    size_t x = 0;
    for (; x + 1 < width; ++x, data += 3, out += 4) {
      uint32_t word;
      std::memcpy(&word, data, 4);
      // The bytes 10 20 30 40 load as 0x40302010, swap to 0x10203040 and shift to 0x00102030,
      // which is stored as 30 20 10 00. The 40 belongs to the next pixel and drops out.
      const uint32_t pixel = __builtin_bswap32(word) >> 8;
      std::memcpy(out, &pixel, 4);
    }
    if (x < width) {
      out[0] = data[2];
      out[1] = data[1];
      out[2] = data[0];
      out[3] = 0;
      data += 3;
    }
  }
}

void TightDecoder::drawPalette(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data, const uint32_t* palette,
                               size_t paletteSize) {
  size_t width = size_t(rect.getWidth());
  int bpp = frameBuffer->getBytesPerPixel();
  for (int y = rect.top; y < rect.bottom; ++y) {
    uint8_t* out = static_cast<uint8_t*>(frameBuffer->getPixelAddress(rect.left, y));
    if (paletteSize == 2) {
      for (size_t x = 0; x < width; ++x, out += bpp) {
        // The leftmost pixel is the top bit: x = 10 reads bit 5 of the row's second byte. A single
        // bit cannot exceed a two-colour palette, so no index check is needed.
        StorePixel(out, palette[(data[x >> 3] >> (7 - (x & 7))) & 1], bpp);
      }
      data += (width + 7) / 8;
      continue;
    }
    for (size_t x = 0; x < width; ++x, out += bpp) {
      uint8_t index = data[x];
      // Entries past paletteSize were never filled in by decodeBasic. Pixels drawn before the bad
      // index stay in the frame buffer.
      if (index >= paletteSize) {
        StringStorage message;
        message.format(L"Error in protocol: palette index %u is past the palette of %zu colours (tight-decoder)",
                       unsigned(index), paletteSize);
        throw Exception(message.getString());
      }
      StorePixel(out, palette[index], bpp);
    }
    data += width;
  }
}

// Each channel is sent as its difference from a prediction: left plus above minus above-left,
// taken from pixels already rebuilt. The two rows swap roles on every line.
void TightDecoder::drawGradient(FrameBuffer* frameBuffer, const Rect& rect, const uint8_t* data) {
  const PixelFormat f = frameBuffer->getPixelFormat();
  const int maxima[3] = {f.redMax, f.greenMax, f.blueMax};
  const int shifts[3] = {f.redShift, f.greenShift, f.blueShift};
  int bpp = frameBuffer->getBytesPerPixel();
  int pixelSize = m_compact ? 3 : bpp;
  size_t width = size_t(rect.getWidth());
  std::vector<uint16_t> rows[2];
  // The extra column at index 0 is never written and stays zero, as does the previous row for the
  // first line, so edge pixels need no special case.
  rows[0].assign((width + 1) * 3, 0);
  rows[1].assign((width + 1) * 3, 0);
  for (int y = 0; y < rect.getHeight(); ++y) {
    uint16_t* current = rows[y % 2].data();
    const uint16_t* previous = rows[(y + 1) % 2].data();
    uint8_t* out = static_cast<uint8_t*>(frameBuffer->getPixelAddress(rect.left, rect.top + y));
    for (size_t x = 1; x <= width; ++x, data += pixelSize, out += bpp) {
      uint32_t value = LoadPixel(data, pixelSize);
      uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        int max = maxima[c];
        int d = int((value >> shifts[c]) & uint32_t(max));
        int p = int(current[(x - 1) * 3 + c]) + previous[x * 3 + c] - previous[(x - 1) * 3 + c];
        // With left 200, above 100 and above-left 50 the prediction is 250; a difference of 10
        // makes 260, which the mask 255 wraps to 4. A prediction outside the range is clamped
        // first, so 100 + 50 - 200 counts as 0.
        p = std::clamp(p, 0, max);
        current[x * 3 + c] = static_cast<uint16_t>((d + p) & max);
        pixel |= uint32_t(current[x * 3 + c]) << shifts[c];
      }
      StorePixel(out, pixel, bpp);
    }
  }
}
