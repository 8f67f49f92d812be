// Decodes a 1920 x 1080 full-screen update of desktop-like content in each encoding, in a loop,
// and in the same run the reference work on the same bytes: memcpy of the pixels (Raw, CopyRect,
// RRE, Hextile), zlib's inflate of the same compressed bytes (Tight zlib, ZRLE), libjpeg's own
// decode of the same JPEG data (Tight JPEG). The updates are encoded here at start, so that no
// large file is kept. Prints Mpixel/s, input MB/s, the ratio to the reference and the target.
// Then the cost per frame of the update notifier and the DIB copy of a full-screen update.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include "bench/interleaved_ratio.h"
#include "viewer/core/BufferedInputStream.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/DibFrameBuffer.h"
#include "viewer/core/FbUpdateNotifier.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/WindowsEvent.h"
#include "testing/rfbkit/update_reader.h"
#include "testing/rfbkit/zrle_tiles.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const size_t kPixels = size_t(kWidth) * kHeight;
const double kSecondsPerCase = 1.0;

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// ---- the picture --------------------------------------------------------------------------

std::vector<uint32_t> MakeDesktop() {
  std::vector<uint32_t> p(kPixels, 0x3A6EA5);
  auto fill = [&](int x0, int y0, int w, int h, uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(kHeight, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(kWidth, x0 + w); ++x) p[size_t(y) * kWidth + x] = c;
  };
  fill(0, kHeight - 40, kWidth, 40, 0xD4D0C8);
  for (int i = 0; i < 10; ++i) fill(8 + i * 60, kHeight - 34, 52, 28, 0xC0C0C0);
  const int windows[][4] = {{60, 40, 900, 620}, {700, 300, 800, 560}, {1300, 80, 560, 420}};
  for (const auto& w : windows) {
    fill(w[0] - 2, w[1] - 2, w[2] + 4, w[3] + 4, 0x404040);
    fill(w[0], w[1], w[2], w[3], 0xFFFFFF);
    fill(w[0], w[1], w[2], 24, 0x0A246A);
    for (int line = 0; line < (w[3] - 40) / 16; ++line) {  // lines of text-like marks
      int y = w[1] + 34 + line * 16;
      for (int x = w[0] + 10; x < w[0] + w[2] - 20; x += 7) {
        if (((x * 13 + line * 7) % 11) < 2) continue;  // gaps between words
        fill(x, y, ((x + line) % 3) + 2, 9 - ((x / 7) % 3), 0x000000);
      }
    }
  }
  for (int y = 0; y < 320; ++y)  // a photo: smooth colour with noise
    for (int x = 0; x < 480; ++x) {
      uint32_t r = (x * 255 / 480 + (x * y) % 7) & 0xFF;
      uint32_t g = (y * 255 / 320 + (x * 31 + y * 17) % 9) & 0xFF;
      uint32_t b = (128 + ((x - y) % 97)) & 0xFF;
      p[size_t(700 + y) * kWidth + 1380 + x] = r << 16 | g << 8 | b;
    }
  return p;
}

// ---- encoders -----------------------------------------------------------------------------

struct Writer {
  Bytes b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void pixel(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
  }
  void cpixel(uint32_t v) {  // ZRLE: the three low bytes, least significant first
    u8(v);
    u8(v >> 8);
    u8(v >> 16);
  }
  void rgb(uint32_t v) {  // Tight: red, green, blue
    u8(v >> 16);
    u8(v >> 8);
    u8(v);
  }
  void raw(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  void header(int x, int y, int w, int h, int32_t encoding) {
    u16(x);
    u16(y);
    u16(w);
    u16(h);
    u32(static_cast<uint32_t>(encoding));
  }
  void compactLength(size_t n) {
    u8((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
    if (n > 0x7F) {
      u8(((n >> 7) & 0x7F) | (n > 0x3FFF ? 0x80 : 0));
      if (n > 0x3FFF) u8(n >> 14);
    }
  }
};

void Begin(Writer& w, int rects) {
  w.u8(0);
  w.u8(0);
  w.u16(rects);
}

class Deflate {
 public:
  Deflate() { deflateInit(&m_z, 6); }
  ~Deflate() { deflateEnd(&m_z); }
  // A full flush ends a frame: what follows refers to nothing before it, so a later frame's
  // bytes can be fed again and again to one inflate stream, as a session's stream runs on.
  Bytes compress(const Bytes& data, bool endOfFrame = false) {
    Bytes out(deflateBound(&m_z, data.size()) + 64);
    m_z.next_in = const_cast<Bytef*>(data.data());
    m_z.avail_in = static_cast<uInt>(data.size());
    m_z.next_out = out.data();
    m_z.avail_out = static_cast<uInt>(out.size());
    deflate(&m_z, endOfFrame ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
    out.resize(out.size() - m_z.avail_out);
    return out;
  }

 private:
  z_stream m_z{};
};

Bytes EncodeRaw(const std::vector<uint32_t>& p) {
  Writer w;
  Begin(w, 1);
  w.header(0, 0, kWidth, kHeight, 0);
  w.raw(p.data(), kPixels * 4);
  return w.b;
}

Bytes EncodeCopyRect() {
  Writer w;
  Begin(w, 1);
  w.header(0, 0, kWidth, kHeight - 10, 1);
  w.u16(0);
  w.u16(10);
  return w.b;
}

// The screen in blocks of kRreBlock x kRreBlock; a block goes as RRE when that is smaller than
// Raw, as a server's encoder chooses (a photo is cheaper raw than as single-pixel subrectangles).
const int kRreBlock = 128;

void EncodeRreBlock(const std::vector<uint32_t>& p, int bx, int by, int bw, int bh, Writer* w, int* rects) {
  std::map<uint32_t, int> counts;
  for (int y = by; y < by + bh; ++y)
    for (int x = bx; x < bx + bw; ++x) ++counts[p[size_t(y) * kWidth + x]];
  uint32_t background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  // Runs of one colour on a row, joined with the same run of the row above.
  struct Sub {
    int x, y, w, h;
    uint32_t c;
  };
  std::vector<Sub> subs;
  std::map<std::tuple<int, int, uint32_t>, size_t> open, next;
  for (int y = by; y < by + bh; ++y) {
    next.clear();
    const uint32_t* row = &p[size_t(y) * kWidth];
    for (int x = bx; x < bx + bw;) {
      int e = x;
      while (e < bx + bw && row[e] == row[x]) ++e;
      if (row[x] != background) {
        auto key = std::make_tuple(x, e - x, row[x]);
        auto it = open.find(key);
        if (it != open.end()) {
          ++subs[it->second].h;
          next[key] = it->second;
        } else {
          next[key] = subs.size();
          subs.push_back({x - bx, y - by, e - x, 1, row[x]});
        }
      }
      x = e;
    }
    open.swap(next);
  }
  ++*rects;
  if (8 + subs.size() * 12 >= size_t(bw) * bh * 4) {
    w->header(bx, by, bw, bh, 0);
    for (int y = by; y < by + bh; ++y) w->raw(&p[size_t(y) * kWidth + bx], size_t(bw) * 4);
    return;
  }
  w->header(bx, by, bw, bh, 2);
  w->u32(static_cast<uint32_t>(subs.size()));
  w->pixel(background);
  for (const Sub& s : subs) {
    w->pixel(s.c);
    w->u16(s.x);
    w->u16(s.y);
    w->u16(s.w);
    w->u16(s.h);
  }
}

Bytes EncodeRre(const std::vector<uint32_t>& p) {
  Writer body;
  int rects = 0;
  for (int by = 0; by < kHeight; by += kRreBlock)
    for (int bx = 0; bx < kWidth; bx += kRreBlock)
      EncodeRreBlock(p, bx, by, std::min(kRreBlock, kWidth - bx), std::min(kRreBlock, kHeight - by), &body, &rects);
  Writer w;
  Begin(w, rects);
  w.raw(body.b.data(), body.b.size());
  return w.b;
}

Bytes EncodeHextile(const std::vector<uint32_t>& p) {
  Writer w;
  Begin(w, 1);
  w.header(0, 0, kWidth, kHeight, 5);
  for (int ty = 0; ty < kHeight; ty += 16) {
    for (int tx = 0; tx < kWidth; tx += 16) {
      int tw = std::min(16, kWidth - tx), th = std::min(16, kHeight - ty);
      std::map<uint32_t, int> counts;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) ++counts[p[size_t(ty + y) * kWidth + tx + x]];
      uint32_t bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      if (counts.size() == 1) {
        w.u8(2);
        w.pixel(bg);
        continue;
      }
      // Runs of one colour on a row, joined with the same run of the rows above, as a server's
      // encoder finds rectangles.
      struct Sub {
        int x, y, len, h;
        uint32_t c;
      };
      std::vector<Sub> subs;
      for (int y = 0; y < th; ++y) {
        const uint32_t* row = &p[size_t(ty + y) * kWidth + tx];
        for (int x = 0; x < tw;) {
          int e = x;
          while (e < tw && row[e] == row[x]) ++e;
          if (row[x] != bg) {
            bool joined = false;
            for (Sub& s : subs) {
              if (s.x == x && s.len == e - x && s.c == row[x] && s.y + s.h == y) {
                ++s.h;
                joined = true;
                break;
              }
            }
            if (!joined) subs.push_back({x, y, e - x, 1, row[x]});
          }
          x = e;
        }
      }
      bool two = counts.size() == 2;
      size_t size = 1 + 4 + (two ? 4 : 0) + 1 + subs.size() * (two ? 2 : 6);
      if (subs.size() > 255 || size >= size_t(tw) * th * 4) {
        w.u8(1);
        for (int y = 0; y < th; ++y) w.raw(&p[size_t(ty + y) * kWidth + tx], size_t(tw) * 4);
        continue;
      }
      w.u8(2 | 8 | (two ? 4 : 16));
      w.pixel(bg);
      if (two) w.pixel(subs[0].c);
      w.u8(static_cast<uint32_t>(subs.size()));
      for (const Sub& s : subs) {
        if (!two) w.pixel(s.c);
        w.u8(s.x << 4 | s.y);
        w.u8((s.len - 1) << 4 | (s.h - 1));
      }
    }
  }
  return w.b;
}

const int kTightStripRows = 16;

// One frame of full-width strips in stream 0; the stream goes on from the frame before.
Bytes EncodeTightZlib(const std::vector<uint32_t>& p, Deflate* stream, std::vector<Bytes>* chunks) {
  int rects = (kHeight + kTightStripRows - 1) / kTightStripRows;
  Writer w;
  Begin(w, rects);
  for (int i = 0; i < rects; ++i) {
    int y0 = i * kTightStripRows, rows = std::min(kTightStripRows, kHeight - y0);
    Writer data;
    for (size_t k = size_t(y0) * kWidth; k < size_t(y0 + rows) * kWidth; ++k) data.rgb(p[k]);
    Bytes z = stream->compress(data.b, i == rects - 1);
    chunks->push_back(z);
    w.header(0, y0, kWidth, rows, 7);
    w.u8(0x00);
    w.compactLength(z.size());
    w.raw(z.data(), z.size());
  }
  return w.b;
}

const int kJpegStripRows = 64;

Bytes Jpeg(const std::vector<uint32_t>& p, int y0, int rows) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = rows;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(kWidth) * 3);
  while (c.next_scanline < c.image_height) {
    const uint32_t* src = &p[size_t(y0 + c.next_scanline) * kWidth];
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = static_cast<uint8_t>(src[x] >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

Bytes EncodeTightJpeg(const std::vector<uint32_t>& p, std::vector<Bytes>* chunks) {
  int rects = (kHeight + kJpegStripRows - 1) / kJpegStripRows;
  Writer w;
  Begin(w, rects);
  for (int i = 0; i < rects; ++i) {
    int y0 = i * kJpegStripRows, rows = std::min(kJpegStripRows, kHeight - y0);
    Bytes jpeg = Jpeg(p, y0, rows);
    chunks->push_back(jpeg);
    w.header(0, y0, kWidth, rows, 7);
    w.u8(0x90);
    w.compactLength(jpeg.size());
    w.raw(jpeg.data(), jpeg.size());
  }
  return w.b;
}

Bytes EncodeZrle(const std::vector<uint32_t>& p, Deflate* stream, Bytes* compressed) {
  const Bytes tiles = rfbtest::ZrleTiles(p.data(), kWidth, 0, 0, kWidth, kHeight);
  *compressed = stream->compress(tiles, true);
  Writer w;
  Begin(w, 1);
  w.header(0, 0, kWidth, kHeight, 16);
  w.u32(static_cast<uint32_t>(compressed->size()));
  w.raw(compressed->data(), compressed->size());
  return w.b;
}

// ---- references ---------------------------------------------------------------------------

// One inflate stream for the run, as the decoders keep theirs.
class Inflate {
 public:
  // Like the decoders' streams, which never end: no running adler32 sum.
  Inflate() {
    inflateInit(&m_z);
    inflateValidate(&m_z, 0);
  }
  ~Inflate() { inflateEnd(&m_z); }
  void chunks(const std::vector<Bytes>& chunks, Bytes* out) {
    for (const Bytes& c : chunks) {
      m_z.next_in = const_cast<Bytef*>(c.data());
      m_z.avail_in = static_cast<uInt>(c.size());
      m_z.next_out = out->data();
      m_z.avail_out = static_cast<uInt>(out->size());
      inflate(&m_z, Z_SYNC_FLUSH);
    }
  }

 private:
  z_stream m_z{};
};

void DecodeJpegChunks(const std::vector<Bytes>& chunks, Bytes* rgb) {
  jpeg_decompress_struct d;
  jpeg_error_mgr errors;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  for (const Bytes& c : chunks) {
    jpeg_mem_src(&d, const_cast<unsigned char*>(c.data()), static_cast<unsigned long>(c.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = rgb->data() + size_t(d.output_scanline) * kWidth * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
}

// Seconds per run of fn: the best of the runs made within kSecondsPerCase (at least 5).
double Time(const std::function<void()>& fn, double seconds = kSecondsPerCase) {
  double best = 1e9;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (int runs = 0; runs < 5 || Clock::now() < end; ++runs) {
    auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

struct Case {
  const char* name;
  Bytes first;   // decoded once before the timing: it starts the zlib streams
  Bytes update;  // decoded again and again
  const char* referenceName;
  std::function<void()> referenceFirst;
  std::function<void()> reference;
  double target;
};

void Decode(rfbtest::UpdateReader* reader, const Bytes& update, FrameBuffer* fb, bool* ok, const char* name) {
  ByteArrayInputStream source(update.data(), update.size());
  BufferedInputStream buffered(&source);
  RfbInputGate gate(&buffered);
  try {
    reader->readUpdate(&gate, fb);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %ls\n", name, e.getMessage());
    *ok = false;
  }
}

}  // namespace

// An argument names the one encoding to run (for profiling); the notifier part then runs too.
// A second argument, seconds, runs that encoding's decoder alone for so long, and prints no
// figures.
int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  const double profileSeconds = argc > 2 ? std::atof(argv[2]) : 0;
  std::vector<uint32_t> desktop = MakeDesktop();
  LogWriter log(nullptr);
  PixelFormat format = PixelFormat::fullColor();
  Dimension size(kWidth, kHeight);
  FrameBuffer fb;
  fb.setProperties(&size, &format);
  std::memcpy(fb.getBuffer(), desktop.data(), kPixels * 4);
  // memcpy's target is a frame buffer like the decoders', allocated the same way.
  FrameBuffer copyTarget;
  copyTarget.setProperties(&size, &format);

  std::vector<Bytes> tightFirstChunks, tightChunks, jpegChunks;
  Deflate tightStream, zrleStream;
  Bytes tightFirst = EncodeTightZlib(desktop, &tightStream, &tightFirstChunks);
  Bytes tightZlib = EncodeTightZlib(desktop, &tightStream, &tightChunks);
  Bytes tightJpeg = EncodeTightJpeg(desktop, &jpegChunks);
  Bytes zrleFirstCompressed, zrleCompressed;
  Bytes zrleFirst = EncodeZrle(desktop, &zrleStream, &zrleFirstCompressed);
  Bytes zrle = EncodeZrle(desktop, &zrleStream, &zrleCompressed);
  Bytes inflated(kPixels * 4 + 65536);
  Bytes rgb(kPixels * 3);
  Inflate tightInflate, zrleInflate;

  auto memcpyPixels = [&] { std::memcpy(copyTarget.getBuffer(), desktop.data(), kPixels * 4); };
  auto nothing = [] {};
  Bytes raw = EncodeRaw(desktop), copyRect = EncodeCopyRect(), rre = EncodeRre(desktop), hextile = EncodeHextile(desktop);
  std::vector<Case> cases;
  cases.push_back({"Raw", raw, raw, "memcpy", nothing, memcpyPixels, 0.50});
  cases.push_back({"CopyRect", copyRect, copyRect, "memcpy", nothing, memcpyPixels, 0.50});
  cases.push_back({"RRE", rre, rre, "memcpy", nothing, memcpyPixels, 0.25});
  cases.push_back({"Hextile", hextile, hextile, "memcpy", nothing, memcpyPixels, 0.40});
  cases.push_back({"Tight zlib", tightFirst, tightZlib, "inflate", [&] { tightInflate.chunks(tightFirstChunks, &inflated); },
                   [&] { tightInflate.chunks(tightChunks, &inflated); }, 0.75});
  cases.push_back({"Tight JPEG", tightJpeg, tightJpeg, "libjpeg", nothing, [&] { DecodeJpegChunks(jpegChunks, &rgb); }, 0.85});
  cases.push_back({"ZRLE", zrleFirst, zrle, "inflate", [&] { zrleInflate.chunks({zrleFirstCompressed}, &inflated); },
                   [&] { zrleInflate.chunks({zrleCompressed}, &inflated); }, 0.75});

  std::printf("Full-screen update %dx%d, 32 bits per pixel; each ratio the median of 15 rounds of decoder and\n"
              "reference in turn (the spread: the median's 95%% interval)\n",
              kWidth, kHeight);
  std::printf("%-11s %10s %10s %10s %9s %8s %13s %7s %s\n", "encoding", "bytes", "Mpixel/s", "MB/s", "reference",
              "ratio", "spread", "target", "result");
  bool allPassed = true;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    bool ok = true;
    rfbtest::UpdateReader reader(&log);  // one per session, as the engine keeps its decoders
    Decode(&reader, c.first, &fb, &ok, c.name);
    Decode(&reader, c.update, &fb, &ok, c.name);
    bool same = std::memcmp(fb.getBuffer(), desktop.data(), kPixels * 4) == 0;
    c.referenceFirst();
    if (profileSeconds > 0) {  // the decoder alone, for a profiler
      Time([&] { Decode(&reader, c.update, &fb, &ok, c.name); }, profileSeconds);
      continue;
    }
    const bench::RatioFigure r =
        bench::MeasureRatio([&] { Decode(&reader, c.update, &fb, &ok, c.name); }, c.reference, c.target);
    // Lossless encodings must give back the picture; CopyRect moves it, JPEG is near.
    bool lossless = std::string(c.name) != "Tight JPEG" && std::string(c.name) != "CopyRect";
    if (lossless && !same) {
      std::fprintf(stderr, "%s: the decoded picture differs from the one encoded\n", c.name);
      ok = false;
    }
    const char* result = ok ? r.verdictText() : "FAIL";
    allPassed = allPassed && ok && r.verdict != bench::RatioFigure::kMissed;
    std::printf("%-11s %10zu %10.1f %10.1f %9s %7.0f%% %5.0f%%-%5.0f%% %6.0f%% %s%s\n", c.name, c.update.size(),
                kPixels / r.subjectSeconds / 1e6, c.update.size() / r.subjectSeconds / 1e6, c.referenceName,
                r.median * 100, r.low * 100, r.high * 100, c.target * 100, result,
                r.verdict == bench::RatioFigure::kUnclear ? " (the spread is wider than the margin)" : "");
  }

  if (profileSeconds > 0) return 0;

  // From bytes to window: the notifier's pass with the window copying the frame into its DIB.
  DibFrameBuffer dib;
  dib.setProperties(&size, &format, nullptr);
  Rect all(0, 0, kWidth, kHeight);
  double dibCopy = Time([&] { dib.copyRectFrom(&all, &fb, 0, 0); });

  class CopyingWindow : public CoreEventsAdapter {
   public:
    explicit CopyingWindow(DibFrameBuffer* target) : m_target(target) {}
    void frameBufferUpdated(const FrameBuffer* source, const Rect* rect) override {
      m_target->copyRectFrom(rect, source, rect->left, rect->top);
      done.notify();
    }
    WindowsEvent done;

   private:
    DibFrameBuffer* m_target;
  } window(&dib);
  LocalMutex fbLock;
  FbUpdateNotifier notifier(&fb, &fbLock, &log);
  notifier.setAdapter(&window);
  notifier.resume();
  double pass = Time([&] {
    notifier.addRect(&all);
    window.done.waitForEvent();
  });
  notifier.terminate();
  notifier.wait();
  std::printf("\nper full-screen frame: DIB copy %.2f ms, notifier pass with the DIB copy %.2f ms (notifier alone %.2f ms)\n",
              dibCopy * 1e3, pass * 1e3, std::max(0.0, pass - dibCopy) * 1e3);
  std::printf("%s\n", allPassed ? "all targets met" : "some targets missed");
  return allPassed ? 0 : 1;
}
