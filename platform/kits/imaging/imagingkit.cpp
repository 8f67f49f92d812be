/*
 * Decodes PNG, JPEG, GIF and BMP bytes into frames of 32-bit pixels and turns them into JPEG, DIB
 * handles, dumps or drawings. Load feeds Decode, which picks a decoder by the leading bytes. The
 * decoders check the header's size against the shared limits before they allocate pixels, build
 * frames in local variables and store them in the members at the end, so a failed decode leaves an
 * empty image with an error text. Frames are stored top row first without padding, and the output
 * methods rely on that.
 */
#include "imagingkit.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace imaging {
namespace {

// One set of limits for every image. Access takes no lock, so set them before other threads
// decode.
Limits g_limits;

// Sides are compared before they are multiplied, so no product of huge header values is formed.
// With 32 MiB allowed in total, 1024 x 1024 frames take 4 MiB each: 8 frames pass this last test
// and a ninth fails.
bool SizeAllowed(uint64_t width, uint64_t height, uint64_t frames) {
  if (width == 0 || height == 0) return false;
  if (width > g_limits.maxSide || height > g_limits.maxSide) return false;
  if (width * height > g_limits.maxFramePixels) return false;
  return frames <= g_limits.maxFrames && width * height * 4 * frames <= g_limits.maxTotalBytes;
}

// Blue goes in the lowest byte, so on a little-endian machine the bytes lie as B, G, R, A, the
// order of 32-bit DIBs. Red 0x11, green 0x22, blue 0x33 and alpha 0xFF give 0xFF112233.
uint32_t Bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

bool GetU32(const std::string& in, size_t& at, uint32_t& v) {
  // The subtraction wraps to a large number when at lies past the end; the second test catches
  // that case.
  if (in.size() - at < 4 || at > in.size()) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
  at += 4;
  return true;
}

bool ReadFileBytes(const std::wstring& path, std::string& out) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before memory is taken for the contents.
  bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= g_limits.maxInputBytes;
  if (ok) {
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file needs no read; for others, fewer bytes than asked counts as failure.
    ok = out.empty() || (ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size());
  }
  CloseHandle(file);
  return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(file);
  return ok;
}

// libpng and libjpeg report errors by jumping back to the decoder's setjmp.
struct PngSource {
  const std::string* bytes;
  size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t size) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // at never passes the end, so the subtraction cannot wrap. png_error does not return, so the
  // copy below runs only when enough bytes are left.
  if (size > source->bytes->size() - source->at) png_error(png, "truncated");
  std::memcpy(out, source->bytes->data() + source->at, size);
  source->at += size;
}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

// base must stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that
// pointer to the whole struct to reach the jump target.
struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// libjpeg carries on after a warning, so a JPEG that is cut short can still decode, with the lost
// part filled in.
void JpegQuiet(j_common_ptr, int) {}

struct GifSource {
  const std::string* bytes;
  size_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // Near the end of the data it hands over what is left, and giflib treats the short count as a
  // read error. A negative size counts as zero.
  size_t n = std::min(source->bytes->size() - source->at, static_cast<size_t>(size < 0 ? 0 : size));
  std::memcpy(out, source->bytes->data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

}  // namespace

const Limits& GetLimits() { return g_limits; }
void SetLimits(const Limits& limits) { g_limits = limits; }

// Goes by the leading bytes alone, never by a file name. A match says nothing about the rest of
// the data, which the decoder has to check.
ImageFormat DetectFormat(const std::string& bytes) {
  auto starts = [&](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return kFormatPng;
  if (starts("\xFF\xD8\xFF", 3)) return kFormatJpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return kFormatGif;
  if (starts("BM", 2)) return kFormatBmp;
  return kFormatUnknown;
}

// Leaves m_error alone, so Fail can clear the picture and still report; the methods that start a
// new picture reset the text themselves.
void CKitImage::Clear() {
  m_frames.clear();
  m_width = m_height = 0;
  m_type = kFormatUnknown;
}

// Returns false so that a caller can drop the picture, set the text and leave in one statement.
bool CKitImage::Fail(const std::string& why) {
  Clear();
  m_error = why;
  return false;
}

bool CKitImage::Load(const std::wstring& path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return Fail("cannot read the file or it is too large");
  return Decode(bytes);
}

bool CKitImage::Decode(const std::string& bytes) {
  Clear();
  m_error.clear();
  if (bytes.size() > g_limits.maxInputBytes) return Fail("picture too large");
  bool ok = false;
  switch (DetectFormat(bytes)) {
    case kFormatPng: ok = DecodePng(bytes); break;
    case kFormatJpeg: ok = DecodeJpeg(bytes); break;
    case kFormatGif: ok = DecodeGif(bytes); break;
    case kFormatBmp: ok = DecodeBmp(bytes, false); break;
    default: return Fail("unknown picture format");
  }
  if (ok) m_error.clear();
  return ok;
}

bool CKitImage::DecodePng(const std::string& bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return Fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail("out of memory");
  }
  PngSource source{&bytes, 0};
  // Kept outside the jump's reach so that its memory is freed whichever way the read ends.
  std::vector<uint32_t> pixels;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> rgba;
  bool ok = false;
  bool tooLarge = false;
  png_uint_32 width = 0, height = 0;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Only the header has been read at this point, so an oversized picture is refused before its
    // pixel memory is allocated.
    if (!SizeAllowed(width, height, 1)) {
      tooLarge = true;
    } else {
      // These steps bring every PNG to 8-bit R, G, B, A: palettes, low depths and transparency
      // entries are expanded, 16-bit samples cut, grey widened to colour, and an opaque alpha
      // added where there is none. The buffer of 4 bytes per pixel depends on all of them.
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      rgba.resize(size_t(width) * height * 4);
      rows.resize(height);
      // The row pointers lead into rgba, so it must not be resized after this.
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  // Both outcomes of setjmp meet here, so the libpng structures are freed once before any return.
  png_destroy_read_struct(&png, &info, nullptr);
  if (tooLarge) return Fail("picture too large");
  if (!ok) return Fail("damaged PNG");
  Frame frame;
  frame.pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = Bgra(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_type = kFormatPng;
  m_frames.push_back(std::move(frame));
  return true;
}

bool CKitImage::DecodeJpeg(const std::string& bytes) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.emit_message = JpegQuiet;
  std::vector<uint8_t> rgb;
  bool ok = false;
  bool tooLarge = false;
  JDIMENSION width = 0, height = 0;
  jpeg_create_decompress(&info);
  if (setjmp(error.jump) == 0) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Asks libjpeg to convert to three bytes per pixel, which the buffer size and the loop below
    // assume.
    info.out_color_space = JCS_RGB;
    if (!SizeAllowed(info.image_width, info.image_height, 1)) {
      tooLarge = true;
    } else {
      jpeg_start_decompress(&info);
      width = info.output_width;
      height = info.output_height;
      rgb.resize(size_t(width) * height * 3);
      // libjpeg advances output_scanline itself, by the number of rows it has delivered.
      while (info.output_scanline < height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      ok = true;
    }
  }
  jpeg_destroy_decompress(&info);
  if (tooLarge) return Fail("picture too large");
  if (!ok) return Fail("damaged JPEG");
  Frame frame;
  frame.pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = Bgra(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0xFF);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_type = kFormatJpeg;
  m_frames.push_back(std::move(frame));
  return true;
}

// Reads the GIF record by record (not the whole file at once), so that a picture of too many
// frames stops at the limit before its frames are decoded.
bool CKitImage::DecodeGif(const std::string& bytes) {
  GifSource source{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &error);
  if (!gif) return Fail("damaged GIF");
  // Closes the GIF on every return below, of which there are many.
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } closer{gif};
  const uint32_t width = static_cast<uint32_t>(std::max(0, gif->SWidth));
  const uint32_t height = static_cast<uint32_t>(std::max(0, gif->SHeight));
  if (!SizeAllowed(width, height, 1)) return Fail(width && height ? "picture too large" : "damaged GIF");
  // Zero is a fully transparent pixel, so places that no frame paints stay transparent.
  std::vector<uint32_t> canvas(size_t(width) * height, 0);
  std::vector<Frame> frames;
  std::vector<GifByteType> line;
  int delay = 0, transparent = -1, disposal = 0;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) != GIF_OK) return Fail("damaged GIF");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif, &code, &data) != GIF_OK) return Fail("damaged GIF");
      // data[0] is the length of the block, and the four bytes after it are used. A flags byte of
      // 0x0D gives disposal 3 (0x0D >> 2 is 3) and, with its lowest bit set, a transparent index
      // from data[4].
      if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4) {
        disposal = (data[1] >> 2) & 7;
        delay = data[2] | data[3] << 8;
        transparent = (data[1] & 1) ? data[4] : -1;
      }
      // The remaining blocks of the extension must be read to the end, or the next record would
      // start in the middle of them.
      while (data) {
        if (DGifGetExtensionNext(gif, &data) != GIF_OK) return Fail("damaged GIF");
      }
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) return Fail("damaged GIF");
      // Counts the frame about to be decoded, so the limits on frames and total bytes hold before
      // its canvas is copied.
      if (!SizeAllowed(width, height, frames.size() + 1)) return Fail("picture too large");
      const GifImageDesc& desc = gif->Image;
      // The frame's own colours win over the shared ones. With neither, the rows are still read
      // but paint nothing.
      ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > int(g_limits.maxSide) || desc.Height > int(g_limits.maxSide))
        return Fail("damaged GIF");
      std::vector<uint32_t> before;
      // Disposal 3 puts back the canvas as it was before this frame, so the copy has to be taken
      // before drawing.
      if (disposal == 3) before = canvas;
      line.resize(static_cast<size_t>(desc.Width));
      // Interlaced pictures store rows in four passes.
      std::vector<int> order;
      if (desc.Interlace) {
        // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. For 10 rows the order
        // is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        for (int start : {0, 4, 2, 1})
          for (int y = start; y < desc.Height; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) order.push_back(y);
      } else {
        for (int y = 0; y < desc.Height; ++y) order.push_back(y);
      }
      for (int y : order) {
        // A row outside the screen must be read too, because the rows are one compressed stream;
        // only its painting is skipped.
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return Fail("damaged GIF");
        int cy = desc.Top + y;
        if (cy < 0 || cy >= int(height)) continue;
        for (int x = 0; x < desc.Width; ++x) {
          int cx = desc.Left + x;
          if (cx < 0 || cx >= int(width)) continue;
          int index = line[size_t(x)];
          // A transparent pixel leaves the earlier frames' colour in place. The value -1 matches
          // no index.
          if (index == transparent || !map || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          canvas[size_t(cy) * width + size_t(cx)] = Bgra(c.Red, c.Green, c.Blue, 0xFF);
        }
      }
      // Each frame stores the whole canvas, not just the changed part, so it can be drawn without
      // its predecessors.
      frames.push_back(Frame{canvas, delay});
      // When only the first frame is wanted, the rest of the data is not read, so damage there
      // goes unnoticed.
      if (!m_allFrames) break;
      // Disposal comes after the frame is stored and shapes only the canvas for the next one. The
      // rectangle is clipped, since a frame may reach past the screen.
      if (disposal == 2) {
        for (int y = std::max(0, desc.Top); y < std::min(int(height), desc.Top + desc.Height); ++y)
          for (int x = std::max(0, desc.Left); x < std::min(int(width), desc.Left + desc.Width); ++x)
            canvas[size_t(y) * width + size_t(x)] = 0;
      } else if (disposal == 3) {
        canvas = std::move(before);
      }
      // A graphics extension applies only to the image that follows it, so its values must not
      // carry over.
      delay = 0;
      transparent = -1;
      disposal = 0;
    }
  } while (record != TERMINATE_RECORD_TYPE);
  if (frames.empty()) return Fail("GIF without frames");
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_type = kFormatGif;
  m_frames = std::move(frames);
  return true;
}

// A BMP file, or (packedDib) the same without its 14-byte file header: 24 or 32 bits per pixel,
// uncompressed or with bit fields in the usual order.
bool CKitImage::DecodeBmp(const std::string& bytes, bool packedDib) {
  size_t at = packedDib ? 0 : 14;
  if (bytes.size() < at + sizeof(BITMAPINFOHEADER)) return Fail("damaged BMP");
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data() + at, sizeof(header));
  // Longer headers are accepted; the fields used here lie in their first 40 bytes.
  if (header.biSize < sizeof(header) || header.biSize > bytes.size() - at) return Fail("damaged BMP");
  if (header.biBitCount != 24 && header.biBitCount != 32) return Fail("unsupported BMP");
  if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return Fail("unsupported BMP");
  int64_t width = header.biWidth;
  // Widened to 64 bits before the sign changes, since the lowest 32-bit value has no positive
  // counterpart.
  int64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
  if (width <= 0 || !SizeAllowed(uint64_t(width), uint64_t(height), 1)) return Fail(width > 0 && height > 0 ? "picture too large" : "damaged BMP");
  // With bit fields, a 40-byte header is followed by three 4-byte masks, while longer headers hold
  // them inside. In a packed DIB the pixels then start at 52.
  size_t pixelsAt = at + header.biSize + (header.biCompression == BI_BITFIELDS && header.biSize == 40 ? 12 : 0);
  if (!packedDib) {
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    if (offset >= 14) pixelsAt = offset;
  }
  const size_t bpp = header.biBitCount / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, stored as 16.
  const size_t stride = (size_t(width) * bpp + 3) & ~size_t(3);
  // Dividing instead of multiplying keeps the test free of overflow. The last row must have its
  // padding too.
  if (pixelsAt > bytes.size() || (bytes.size() - pixelsAt) / stride < size_t(height)) return Fail("damaged BMP");
  Frame frame;
  frame.pixels.resize(size_t(width) * size_t(height));
  for (int64_t y = 0; y < height; ++y) {
    // A positive height means that the bottom row is stored first: with 3 rows, row 0 of the frame
    // comes from stored row 2.
    int64_t source = header.biHeight < 0 ? y : height - 1 - y;
    const auto* row = reinterpret_cast<const uint8_t*>(bytes.data() + pixelsAt + size_t(source) * stride);
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * bpp;
      // The fourth byte of a 32-bit pixel is ignored and the picture is taken as opaque.
      frame.pixels[size_t(y) * size_t(width) + size_t(x)] = Bgra(p[2], p[1], p[0], 0xFF);
    }
  }
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_type = kFormatBmp;
  m_frames.push_back(std::move(frame));
  return true;
}

// The handle stays the caller's; it is locked only while its bytes are copied. The block may be
// larger than the DIB, and DecodeBmp accepts bytes after the pixels.
bool CKitImage::CreateFromHandle(HGLOBAL dib) {
  Clear();
  m_error.clear();
  if (!dib) return Fail("no DIB");
  SIZE_T size = GlobalSize(dib);
  if (size > g_limits.maxInputBytes) return Fail("picture too large");
  const void* data = GlobalLock(dib);
  if (!data) return Fail("no DIB");
  std::string bytes(static_cast<const char*>(data), size);
  GlobalUnlock(dib);
  bool ok = DecodeBmp(bytes, true);
  if (ok) m_error.clear();
  return ok;
}

bool CKitImage::CreateFromBitmap(HBITMAP bitmap) {
  Clear();
  m_error.clear();
  if (!bitmap) return Fail("no bitmap");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  HDC dc = GetDC(nullptr);
  // Without a buffer and with a bit count of 0, this call only fills in the header, which gives
  // the size to check before allocating.
  bool ok = GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) != 0;
  LONG width = info.bmiHeader.biWidth;
  LONG height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
  Frame frame;
  if (ok && width > 0 && SizeAllowed(uint64_t(width), uint64_t(height), 1)) {
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // A negative height asks for the top row first, the order of the frame.
    info.bmiHeader.biHeight = -height;
    frame.pixels.resize(size_t(width) * size_t(height));
    ok = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), frame.pixels.data(), &info, DIB_RGB_COLORS) != 0;
  } else {
    ok = false;
  }
  ReleaseDC(nullptr, dc);
  if (!ok) return Fail("unreadable bitmap");
  // GDI does not supply a usable alpha here, so all pixels are made opaque.
  for (auto& p : frame.pixels) p |= 0xFF000000u;
  m_width = width;
  m_height = height;
  m_type = kFormatBmp;
  m_frames.push_back(std::move(frame));
  return true;
}

// Returns the first frame as a packed DIB in memory that belongs to the caller, or null for an
// empty image. CreateFromHandle reads this layout back, though with every pixel opaque.
HGLOBAL CKitImage::CopyToHandle() const {
  if (m_frames.empty()) return nullptr;
  const size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(m_width) * size_t(m_height) * 4;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  if (!memory) return nullptr;
  auto* out = static_cast<uint8_t*>(GlobalLock(memory));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = m_width;
  header.biHeight = m_height;  // bottom-up, as the clipboard's readers expect
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(bytes - sizeof(header));
  std::memcpy(out, &header, sizeof(header));
  const auto& pixels = m_frames[0].pixels;
  // Turns the rows over to match the positive height: of 3 rows, row 0 goes to place 2.
  for (int y = 0; y < m_height; ++y)
    std::memcpy(out + sizeof(header) + size_t(m_height - 1 - y) * size_t(m_width) * 4,
                pixels.data() + size_t(y) * size_t(m_width), size_t(m_width) * 4);
  GlobalUnlock(memory);
  return memory;
}

// Encodes the first frame only. Alpha is dropped, so a pixel of value 0 comes out black. libjpeg
// brings quality into the range 1 to 100, and out is left as it was when encoding fails.
bool CKitImage::EncodeJpeg(int quality, std::string& out) const {
  if (m_frames.empty()) return false;
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(size_t(m_width) * 3);
  bool ok = false;
  jpeg_create_compress(&info);
  if (setjmp(error.jump) == 0) {
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(m_width);
    info.image_height = static_cast<JDIMENSION>(m_height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const auto& pixels = m_frames[0].pixels;
    while (info.next_scanline < info.image_height) {
      const uint32_t* source = pixels.data() + size_t(info.next_scanline) * size_t(m_width);
      for (int x = 0; x < m_width; ++x) {
        // Takes the bytes apart in the reverse of Bgra: 0xFF112233 gives 0x11, 0x22, 0x33.
        row[3 * x] = uint8_t(source[x] >> 16);
        row[3 * x + 1] = uint8_t(source[x] >> 8);
        row[3 * x + 2] = uint8_t(source[x]);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer's final address and size are known only after jpeg_finish_compress.
    out.assign(reinterpret_cast<char*>(buffer), size);
    ok = true;
  }
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest leaves its buffer to the caller, and destroying the compressor does not free it.
  free(buffer);
  return ok;
}

bool CKitImage::SaveJpeg(const std::wstring& path, int quality) const {
  std::string bytes;
  // Encoding comes first, so a failure there leaves an existing file untouched.
  return EncodeJpeg(quality, bytes) && WriteFileBytes(path, bytes);
}

// Dump: "AKIM", format, width, height, frame count, then per frame its delay and pixels, all
// 32-bit little-endian.
std::string CKitImage::Dump() const {
  std::string out;
  if (m_frames.empty()) return out;
  out.reserve(DumpSize());
  out.append("AKIM", 4);
  PutU32(out, uint32_t(m_type));
  PutU32(out, uint32_t(m_width));
  PutU32(out, uint32_t(m_height));
  PutU32(out, uint32_t(m_frames.size()));
  for (const auto& frame : m_frames) {
    PutU32(out, uint32_t(frame.delay));
    for (uint32_t p : frame.pixels) PutU32(out, p);
  }
  return out;
}

// Must agree with what Dump writes: 20 bytes of header, then 4 bytes of delay and 4 per pixel for
// each frame. One 2 x 2 frame gives 20 + 4 + 16 = 40.
size_t CKitImage::DumpSize() const {
  if (m_frames.empty()) return 0;
  return 20 + m_frames.size() * (4 + size_t(m_width) * size_t(m_height) * 4);
}

bool CKitImage::Undump(const std::string& dump) {
  Clear();
  m_error.clear();
  size_t at = 4;
  uint32_t type = 0, width = 0, height = 0, count = 0;
  // With at least 20 bytes present, the four reads below cannot fail, so their results are not
  // checked.
  if (dump.size() < 20 || dump.compare(0, 4, "AKIM") != 0) return Fail("damaged dump");
  GetU32(dump, at, type);
  GetU32(dump, at, width);
  GetU32(dump, at, height);
  GetU32(dump, at, count);
  if (type > kFormatPng || count == 0 || !SizeAllowed(width, height, count)) return Fail("damaged dump");
  const size_t frameBytes = 4 + size_t(width) * height * 4;
  // The division comes first so that the product in the second test cannot overflow. The length
  // must then match exactly; missing and surplus bytes are both refused.
  if ((dump.size() - at) / frameBytes < count || dump.size() - at != frameBytes * count) return Fail("damaged dump");
  std::vector<Frame> frames(count);
  for (auto& frame : frames) {
    uint32_t delay = 0;
    GetU32(dump, at, delay);
    // Keeps 16 bits, the width of a GIF delay, so the value is never negative.
    frame.delay = static_cast<int>(delay & 0xFFFF);
    frame.pixels.resize(size_t(width) * height);
    // Copies the pixels as they lie, which equals Dump's byte order on a little-endian machine.
    std::memcpy(frame.pixels.data(), dump.data() + at, frame.pixels.size() * 4);
    at += frame.pixels.size() * 4;
  }
  m_type = static_cast<ImageFormat>(type);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_frames = std::move(frames);
  return true;
}

bool CKitImage::Draw(HDC dc, const RECT& rect, int frame, bool smooth) const {
  if (!dc || m_frames.empty() || frame < 0 || frame >= FrameCount()) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_width;
  // Negative for a section with the top row first, so the frame can be copied in one piece; 32-bit
  // rows need no padding.
  info.bmiHeader.biHeight = -m_height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap && bits) {
    const auto& pixels = m_frames[size_t(frame)].pixels;
    std::memcpy(bits, pixels.data(), pixels.size() * 4);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetStretchBltMode(dc, smooth ? HALFTONE : COLORONCOLOR);
    // SRCCOPY does not blend: alpha is ignored and transparent pixels overwrite the target with
    // their stored colour.
    ok = StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, m_width,
                    m_height, SRCCOPY) != FALSE;
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  return ok;
}

}  // namespace imaging
