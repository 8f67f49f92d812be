// skinpaint <skin image folder> <program folder>
//
// Draws the skin's images with cairo: the palette, the title-bar glyphs, the buttons, check and
// radio marks, edit and combo frames, list rows, tabs, scroll bars, status balls, avatars, the
// toolbar icons of the chat window and the viewer, the window backgrounds to choose from, the tray
// icons and the message-box icons; and the built-in emotion faces from the colour emoji font
// (Noto Color Emoji). Everything is drawn from this file at build time, so the skin needs no
// picture of anyone else's. Images of the skin go into the first folder (packed into skin.zip with
// the layouts), the icons and faces into icon\ and emotion\ of the program folder.
#include <cairo.h>
#include <gif_lib.h>
#include <pango/pangocairo.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- the palette ----
struct Rgb {
  // Channels run from 0 to 1, the range cairo's colour calls take, not 0 to 255.
  double r, g, b;
};
// Splits 0xRRGGBB into fractions of 255. Hex(0x2D8CF0) has the bytes 45, 140 and 240 and gives
// about 0.176, 0.549 and 0.941. Bits above the low 24 are masked away, so an alpha byte would be
// ignored; opacity is passed to Set instead.
constexpr Rgb Hex(uint32_t v) { return Rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
const Rgb kPrimary = Hex(0x2D8CF0);      // title bars, default buttons, selections
const Rgb kPrimaryDark = Hex(0x1F6FC5);  // pushed
const Rgb kPrimaryHot = Hex(0x57A3F3);   // hot
const Rgb kPrimaryPale = Hex(0xE8F3FE);  // hot rows
const Rgb kSelectedRow = Hex(0xD2E7FC);
const Rgb kFrame = Hex(0xB0B0B0);      // borders of edits and buttons
const Rgb kFrameHot = Hex(0x7FB6F5);
// Same value as kWhite but kept apart: it is the top colour of the plain button's gradient, so
// changing it leaves the white glyphs and edit faces alone.
const Rgb kFace = Hex(0xFFFFFF);       // face of a normal button
const Rgb kFaceLow = Hex(0xF0F2F5);
const Rgb kDisabled = Hex(0xE4E6EA);
const Rgb kDisabledText = Hex(0xB8BCC2);
const Rgb kInk = Hex(0x4A4F57);        // glyphs on light ground
const Rgb kGreen = Hex(0x19BE6B);
const Rgb kOrange = Hex(0xFF9900);
const Rgb kRed = Hex(0xE8453C);
const Rgb kCloseHot = Hex(0xE81123);
const Rgb kGrey = Hex(0x9AA0A6);
const Rgb kPurple = Hex(0x8E6CD8);
const Rgb kWhite = Hex(0xFFFFFF);

// Filled in by main before any painter runs. Png puts its name under g_skin; Icons and Faces build
// their subfolders under g_program. A "/" is added when they are joined, so the arguments need no
// trailing slash.
std::string g_skin, g_program;
// Raised by the writers and by the colour check in Faces. Painting goes on after a failure, so one
// run reports as many problems as it meets, and main turns a count above zero into exit code 1.
int g_failures = 0;

// Replaces the context's current source, whether that was a colour or a gradient. It draws
// nothing; the next fill, stroke or paint uses it.
void Set(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Adds a closed rounded rectangle to the path without painting it, so a caller can fill and then
// stroke the same outline.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius over half a side would make the corner arcs overlap. The scroll thumb, 6 wide with
  // radius 3, sits right at this limit and gets fully round ends.
  r = std::min({r, w / 2, h / 2});
  // Without a new sub-path, cairo_arc would draw a line from the current point of an earlier shape
  // to the first corner.
  cairo_new_sub_path(cr);
  // The corners follow in the order top right, bottom right, bottom left, top left. Each arc
  // starts where the previous edge ends, and cairo draws the straight sides itself by joining one
  // arc to the next.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Only extends the path: the caller strokes. The move starts a new sub-path, so several lines can
// share one stroke, and the current point stays at x2, y2 for a following cairo_line_to.
void Line(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
}

// Makes the gradient the current source. y0 and y1 are in the coordinates in force at the call, so
// Logo may use its own 64-unit grid after scaling. Beyond both ends cairo goes on with the end
// colour, so a shape reaching past y0 or y1 is still filled.
void VerticalGradient(cairo_t* cr, const Rgb& top, const Rgb& bottom, double y0, double y1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  // The context holds its own reference once the source is set, so this gives up just the local
  // one.
  cairo_pattern_destroy(p);
}

// Makes one level only: the parent must exist already. A path that is there already counts as
// success, which lets the tool run again over the same folders.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Draws one image of w x h (transparent ground) and writes it as PNG.
cairo_surface_t* Draw(int w, int h, const std::function<void(cairo_t*)>& paint) {
  // A new image surface starts out cleared to transparent, so whatever paint leaves untouched
  // stays see-through. The surface is returned to the caller, who must destroy it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // Round caps and joins are the default for glyphs here; paint may change them, and the change
  // ends with this context.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Runs before Draw returns, which is why the painters can pass lambdas that capture loop
  // variables and locals by reference.
  paint(cr);
  cairo_destroy(cr);
  // Quantize, Bmp and Faces read the pixel memory directly, and cairo requires a flush before that
  // so that pending drawing has reached it.
  cairo_surface_flush(s);
  return s;
}

// Reports a failure and counts it but does not stop the run. The surface stays the caller's. Icons
// calls this directly for pictures that go outside the skin folder.
void WritePng(cairo_surface_t* s, const std::string& path) {
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "skinpaint: cannot write %s\n", path.c_str());
    ++g_failures;
  }
}

// The usual way to a skin image: draw, write below g_skin, free. The name includes the extension.
void Png(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* s = Draw(w, h, paint);
  WritePng(s, g_skin + "/" + name);
  cairo_surface_destroy(s);
}

// Encodes the surface as PNG in memory, for Ico, which needs the byte length of each picture
// before it can write the directory in front of them.
std::string PngBytes(cairo_surface_t* s) {
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo may hand over the PNG in several pieces, so they are appended. The length is
        // passed along because the data contains zero bytes.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// Replaces the file with the bytes. A failed open leaves the stream in its failed state through
// the write, so the single test below covers both the open and the write.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "skinpaint: cannot write %s\n", path.c_str());
    ++g_failures;
  }
}

// Appends the low byte first, the order both the ICO and the BMP format use, whatever the byte
// order of the building machine. Bits above 16 are dropped.
void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so the whole value is little-endian: 54 becomes the bytes 36 00 00 00 in
// hexadecimal.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// An icon file of one PNG picture per size (the form icons of 256 pixels use on Windows).
void Ico(const std::string& path, const std::vector<int>& sizes, const std::function<void(cairo_t*, int)>& paint) {
  std::vector<std::string> pictures;
  for (int size : sizes) {
    // Each size is drawn afresh from the shapes instead of being scaled from a bigger picture, so
    // paint has to derive its coordinates from size.
    cairo_surface_t* s = Draw(size, size, [&](cairo_t* cr) { paint(cr, size); });
    pictures.push_back(PngBytes(s));
    cairo_surface_destroy(s);
  }
  std::string out;
  // The file header: a reserved zero, type 1 for an icon, and the number of pictures.
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(sizes.size()));
  // The pictures start after the 6-byte header and one 16-byte directory entry per size. With
  // three sizes that is 6 + 48 = 54; the second picture then starts at 54 plus the length of the
  // first, and so on.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each, and the format writes 256 as 0.
    out.push_back(static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]));
    out.push_back(static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]));
    // Two zero bytes, for the colour count (none, as there is no palette) and a reserved field.
    // One plane and 32 bits per pixel follow, then the length and offset of the picture.
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(pictures[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(pictures[i].size());
  }
  // Must keep the order of the directory loop above, since the offsets were added up in that
  // order.
  for (const std::string& p : pictures) out += p;
  WriteFile(path, out);
}

// ---- GIF: a palette of the picture's commonest colours, index 0 transparent ----
struct GifFrame {
  // One palette index per pixel, row after row without padding, so row y starts at y * width.
  std::vector<uint8_t> index;
  // Holds 256 entries when Quantize returns, the number Gif passes to giflib.
  std::vector<GifColorType> palette;
};

// Pixels that are mostly transparent become the transparent index; the others are laid over
// white (the chat's ground) so that their soft edges do not turn dark.
GifFrame Quantize(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Holds 0xRRGGBB per pixel, or -1 for one that will be transparent. Black is 0, so it stays
  // distinct from the marker.
  std::vector<int> rgb(static_cast<size_t>(w * h), -1);
  std::map<int, int> counts;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      // The pixel is read as a native 32-bit word with alpha in the top byte, which is how cairo
      // stores ARGB32. Rows are stride bytes apart, which may be more than w * 4.
      std::memcpy(&p, data + y * stride + x * 4, 4);
      int a = p >> 24;
      // A GIF pixel is either opaque or transparent, so alpha needs a cut: below 40 of 255 it is
      // left at -1 and becomes index 0.
      if (a < 40) continue;
      // premultiplied colour over white
      int r = ((p >> 16) & 0xFF) + (255 - a), g = ((p >> 8) & 0xFF) + (255 - a), b = (p & 0xFF) + (255 - a);
      // A premultiplied channel is at most its alpha, so the sums stay within 255 and this is just
      // a guard. Black at alpha 128, for example, is stored as 0 and becomes 0 + 127 = 127, a mid
      // grey.
      r = std::min(r, 255), g = std::min(g, 255), b = std::min(b, 255);
      int key = (r << 16) | (g << 8) | b;
      rgb[static_cast<size_t>(y * w + x)] = key;
      // Colours are counted in groups, by the top 5 bits of each channel, so the many near-equal
      // shades of a soft edge share one count. The exact colour is kept in rgb for the matching
      // below.
      ++counts[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
    }
  }
  std::vector<std::pair<int, int>> byCount;
  for (auto& [key, n] : counts) byCount.push_back({n, key});
  // Reverse iterators sort from the largest count down. Equal counts are ordered by the larger
  // key, so the same picture gives the same palette on every run.
  std::sort(byCount.rbegin(), byCount.rend());
  GifFrame frame;
  // Entry 0 is the transparent one. Its white is not meant for drawing, and the search below
  // starts at 1 so that no opaque pixel is given this index.
  frame.palette.push_back(GifColorType{255, 255, 255});
  // At most 255 colours fit beside the transparent entry. Rarer groups get no entry, and their
  // pixels take the nearest colour that has one.
  for (size_t i = 0; i < byCount.size() && frame.palette.size() < 256; ++i) {
    int k = byCount[i].second;
    // Stretches 5 bits back to 8 so that the top value reaches full brightness: 31 gives 255, 16
    // gives 131. A plain shift by 3 would end at 248 and tint white areas grey.
    frame.palette.push_back(GifColorType{static_cast<GifByteType>(((k >> 10) & 31) * 255 / 31),
                                         static_cast<GifByteType>(((k >> 5) & 31) * 255 / 31),
                                         static_cast<GifByteType>((k & 31) * 255 / 31)});
  }
  while (frame.palette.size() < 256) frame.palette.push_back(GifColorType{0, 0, 0});
  // Starts with all pixels transparent; those marked -1 are skipped below and stay so.
  frame.index.assign(rgb.size(), 0);
  for (size_t i = 0; i < rgb.size(); ++i) {
    if (rgb[i] < 0) continue;
    int r = (rgb[i] >> 16) & 0xFF, g = (rgb[i] >> 8) & 0xFF, b = rgb[i] & 0xFF;
    // The largest distance possible is 9 * 255 * 255 = 585225, far below the starting value, so
    // the first entry compared is taken.
    int best = 1, bestDistance = 1 << 30;
    for (size_t c = 1; c < frame.palette.size(); ++c) {
      int dr = r - frame.palette[c].Red, dg = g - frame.palette[c].Green, db = b - frame.palette[c].Blue;
      // A squared distance with weights 3, 4 and 2 for red, green and blue, so an error in green
      // counts most and one in blue least.
      int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
      // Strictly less, so of equally near entries the first is kept, which is the commoner colour.
      if (d < bestDistance) bestDistance = d, best = static_cast<int>(c);
    }
    frame.index[i] = static_cast<uint8_t>(best);
  }
  return frame;
}

// A GIF of the frames (all of one size); more than one frame loops, delay in hundredths.
void Gif(const std::string& path, const std::vector<cairo_surface_t*>& frames, int delay) {
  // Needs at least one frame, because the size is taken from the first. The surfaces are read, not
  // freed: they stay the caller's.
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) {
    std::fprintf(stderr, "skinpaint: cannot write %s (%s)\n", path.c_str(), GifErrorString(error));
    ++g_failures;
    return;
  }
  int w = cairo_image_surface_get_width(frames[0]), h = cairo_image_surface_get_height(frames[0]);
  // Must come before the screen descriptor, as giflib writes the file's signature with it.
  // Transparency, delays and the loop block belong to GIF89a.
  EGifSetGifVersion(gif, true);
  // No global colour map is given: each frame brings the palette Quantize made for it.
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, nullptr) == GIF_OK;
  if (ok && frames.size() > 1) {
    // The application block that viewers know as the request to repeat an animation. In the data
    // block, 1 is the sub-block id and the two zero bytes are the repeat count, low byte first,
    // where 0 means without end.
    unsigned char loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    unsigned char times[] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof times, times) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (cairo_surface_t* s : frames) {
    if (!ok) break;
    GifFrame frame = Quantize(s);
    GraphicsControlBlock gcb{};
    // Clears a frame before the next is drawn. Otherwise the old picture would show through
    // wherever the next frame is transparent.
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.DelayTime = frames.size() > 1 ? delay : 0;
    // Matches the entry Quantize reserves at index 0; the two have to change together.
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    // The map is a copy of the palette owned here, so it is freed below whether or not the writing
    // succeeded.
    ColorMapObject* map = GifMakeMapObject(256, frame.palette.data());
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, map) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, frame.index.data() + y * w, w) == GIF_OK;
    GifFreeMapObject(map);
  }
  // Closing comes even after an earlier error, because it releases the handle. Its own failure
  // counts too, and ok is never set back to true here.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  if (!ok) {
    std::fprintf(stderr, "skinpaint: writing %s failed\n", path.c_str());
    ++g_failures;
  }
}

// An uncompressed 24-bit bitmap (bottom-up rows).
void Bmp(const std::string& path, cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Rows of a bitmap are padded to a multiple of 4 bytes: a width of 8 gives 24 and needs no
  // padding, a width of 5 would give 15 and become 16.
  int rowBytes = (w * 3 + 3) & ~3;
  std::string out = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header, and also the place where the
  // pixels begin, written again two lines below.
  Put32(out, static_cast<uint32_t>(54 + rowBytes * h));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  // A positive height tells readers that the bottom row comes first, which is why the loop below
  // runs from h - 1 down.
  Put32(out, static_cast<uint32_t>(h));
  Put16(out, 1);
  Put16(out, 24);
  // The rest of the info header: compression, image size, two resolutions and two colour counts.
  // Zero stands for no compression and lets the reader work out or ignore the others.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + x * 4, 4);
      // Bytes go out as blue, green, red. Alpha is dropped and the premultiplied colour is written
      // as it is, so transparent parts would come out darkened: pass an opaque surface, as
      // ScrollBars and Icons do.
      out.push_back(static_cast<char>(p & 0xFF));
      out.push_back(static_cast<char>((p >> 8) & 0xFF));
      out.push_back(static_cast<char>((p >> 16) & 0xFF));
    }
    for (int pad = w * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  WriteFile(path, out);
}

// ---- glyphs ----
void CloseGlyph(cairo_t* cr, double cx, double cy, double r) {
  Line(cr, cx - r, cy - r, cx + r, cy + r);
  Line(cr, cx + r, cy - r, cx - r, cy + r);
  cairo_stroke(cr);
}

// Title-bar buttons, 28 x 28: a light glyph for the blue title bars, a dark one for white ones.
void TitleButtons() {
  enum Kind { kClose, kMin, kMax, kRestore };
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"close", kClose}, {"min", kMin}, {"max", kMax}, {"restore", kRestore}};
  const struct {
    const char* suffix;
    int state;  // 0 normal, 1 hot, 2 pushed
  } states[] = {{"", 0}, {"_hot", 1}, {"_pushed", 2}};
  // Makes 2 x 4 x 3 = 24 images. The name is put together in the order kind, ground, state, as in
  // close_dark_hot.png or min_pushed.png.
  for (bool dark : {false, true}) {
    for (const auto& k : kinds) {
      for (const auto& st : states) {
        std::string name = std::string(k.name) + (dark ? "_dark" : "") + st.suffix + ".png";
        Png(name, 28, 28, [&](cairo_t* cr) {
          if (st.state > 0) {
            RoundRect(cr, 2, 2, 24, 24, 3);
            // The close button gets a solid red patch on both grounds; the others get a thin veil
            // of the ink colour, so the title bar's own colour shows through.
            if (k.kind == kClose) Set(cr, st.state == 1 ? kCloseHot : Hex(0xB30E1C));
            else Set(cr, dark ? kInk : kWhite, st.state == 1 ? 0.18 : 0.32);
            cairo_fill(cr);
          }
          // On the red patch the cross is white even in the dark set, since dark ink would be hard
          // to see there. The dark close button therefore changes its ink between normal and hot.
          Rgb ink = dark && !(k.kind == kClose && st.state > 0) ? kInk : kWhite;
          Set(cr, ink);
          cairo_set_line_width(cr, 1.6);
          switch (k.kind) {
            case kClose:
              CloseGlyph(cr, 14, 14, 4.5);
              break;
            case kMin:
              Line(cr, 9, 18.5, 19, 18.5);
              cairo_stroke(cr);
              break;
            case kMax:
              cairo_set_line_width(cr, 1.4);
              cairo_rectangle(cr, 9.5, 9.5, 9, 9);
              cairo_stroke(cr);
              break;
            case kRestore:
              cairo_set_line_width(cr, 1.3);
              // The front window in full. The path after it draws just the part of the rear
              // window, shifted 3 to the right and 3 up, that the front one leaves visible.
              cairo_rectangle(cr, 8.5, 11.5, 8, 8);
              cairo_stroke(cr);
              cairo_move_to(cr, 11.5, 11.5);
              cairo_line_to(cr, 11.5, 8.5);
              cairo_line_to(cr, 19.5, 8.5);
              cairo_line_to(cr, 19.5, 16.5);
              cairo_line_to(cr, 16.5, 16.5);
              cairo_stroke(cr);
              break;
          }
        });
      }
    }
  }
}

// Buttons: 9-part pictures (corner='4,4,4,4'), normal, hot, pushed and disabled; the plain
// button and the primary one of a window.
void Buttons() {
  struct State {
    const char* suffix;
    Rgb top, bottom, frame;
  };
  // Both tables hold the four states in the same order, and the loop below picks from either by
  // the same index.
  const State plain[] = {{"normal", kFace, kFaceLow, kFrame},
                         {"hot", kWhite, kPrimaryPale, kFrameHot},
                         {"pushed", Hex(0xDCE9F7), Hex(0xE8F0FA), kPrimary},
                         {"disabled", kDisabled, kDisabled, Hex(0xD0D3D8)}};
  const State primary[] = {{"normal", kPrimaryHot, kPrimary, kPrimaryDark},
                           {"hot", Hex(0x74B4F6), kPrimaryHot, kPrimary},
                           {"pushed", kPrimaryDark, kPrimaryDark, Hex(0x1A5DA6)},
                           {"disabled", Hex(0xA9CDF5), Hex(0xA9CDF5), Hex(0x99C2F0)}};
  for (int kind = 0; kind < 2; ++kind) {
    for (int i = 0; i < 4; ++i) {
      const State& s = kind == 0 ? plain[i] : primary[i];
      std::string name = std::string(kind == 0 ? "btn_" : "btn_primary_") + s.suffix + ".png";
      Png(name, 40, 28, [&](cairo_t* cr) {
        // The half-pixel inset puts the 1-pixel frame on pixel centres, so it covers whole pixels
        // instead of smearing over two. The same is done for the edit frames and check boxes.
        RoundRect(cr, 0.5, 0.5, 39, 27, 4);
        VerticalGradient(cr, s.top, s.bottom, 0, 28);
        // Keeps the path, so that the frame is stroked along exactly the outline just filled, and
        // over its edge.
        cairo_fill_preserve(cr);
        Set(cr, s.frame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      });
    }
  }
}

// Check boxes and radio buttons, 16 x 16, placed at the left of the option with dest.
void Marks() {
  const char* states[] = {"normal", "hot", "disabled"};
  for (int checked = 0; checked < 2; ++checked) {
    for (int i = 0; i < 3; ++i) {
      bool disabled = i == 2, hot = i == 1;
      // Gives names such as checkbox_normal.png and radio_checked_hot.png; the box and the radio
      // button share the suffix.
      std::string suffix = std::string(checked ? "_checked_" : "_") + states[i] + ".png";
      Png("checkbox" + suffix, 16, 16, [&](cairo_t* cr) {
        RoundRect(cr, 1.5, 1.5, 13, 13, 2.5);
        if (checked) Set(cr, disabled ? Hex(0xA9CDF5) : hot ? kPrimaryHot : kPrimary);
        else Set(cr, disabled ? kDisabled : kWhite);
        cairo_fill_preserve(cr);
        // When checked, normal and hot have the same dark frame and differ in the fill alone. When
        // unchecked, the fill stays white and the frame shows the hot state. Disabled wins in both
        // cases.
        Set(cr, checked ? (disabled ? Hex(0xA9CDF5) : kPrimaryDark) : disabled ? Hex(0xD0D3D8) : hot ? kPrimary : kFrame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (checked) {
          Set(cr, kWhite);
          cairo_set_line_width(cr, 1.8);
          cairo_move_to(cr, 4.5, 8.2);
          cairo_line_to(cr, 7, 10.7);
          cairo_line_to(cr, 11.6, 5.4);
          cairo_stroke(cr);
        }
      });
      Png("radio" + suffix, 16, 16, [&](cairo_t* cr) {
        cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
        Set(cr, disabled ? kDisabled : kWhite);
        cairo_fill_preserve(cr);
        // Unlike the box, a checked radio button keeps its white face; the blue ring and dot mark
        // it. A checked one therefore looks the same in normal and hot.
        Set(cr, disabled ? Hex(0xD0D3D8) : (hot || checked) ? kPrimary : kFrame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (checked) {
          cairo_arc(cr, 8, 8, 3.5, 0, 2 * M_PI);
          Set(cr, disabled ? Hex(0xA9CDF5) : kPrimary);
          cairo_fill(cr);
        }
      });
    }
  }
  // The menu's check mark (15 x 15, no box).
  Png("checkbox_select.png", 15, 15, [](cairo_t* cr) {
    Set(cr, kPrimary);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 3.5, 7.8);
    cairo_line_to(cr, 6.3, 10.6);
    cairo_line_to(cr, 11.5, 4.5);
    cairo_stroke(cr);
  });
}

// Edit and combo frames (9-part, corner='3,3,3,3') and the combo's drop-down arrow.
void Edits() {
  const struct {
    const char* name;
    Rgb frame, face;
  } frames[] = {{"edit_normal.png", kFrame, kWhite},
                {"edit_hot.png", kFrameHot, kWhite},
                {"edit_focused.png", kPrimary, kWhite},
                {"edit_disabled.png", Hex(0xD0D3D8), Hex(0xF3F4F6)}};
  for (const auto& f : frames) {
    Png(f.name, 24, 24, [&](cairo_t* cr) {
      RoundRect(cr, 0.5, 0.5, 23, 23, 3);
      Set(cr, f.face);
      cairo_fill_preserve(cr);
      Set(cr, f.frame);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
  }
  // The position in this list chooses the look below: 1 and 2 get a tinted patch behind the arrow,
  // 3 a pale arrow, 0 a bare dark one.
  const char* arrows[] = {"combo_arrow.png", "combo_arrow_hot.png", "combo_arrow_pushed.png", "combo_arrow_disabled.png"};
  for (int i = 0; i < 4; ++i) {
    Png(arrows[i], 24, 28, [&](cairo_t* cr) {
      if (i == 1 || i == 2) {
        RoundRect(cr, 1, 1, 22, 26, 3);
        Set(cr, i == 1 ? kPrimaryPale : kSelectedRow);
        cairo_fill(cr);
      }
      Set(cr, i == 3 ? kDisabledText : kInk);
      cairo_move_to(cr, 7.5, 11.5);
      cairo_line_to(cr, 16.5, 11.5);
      cairo_line_to(cr, 12, 16.5);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  }
}

// List rows (hot and selected, 9-part) and tabs (normal, hot, selected).
void RowsAndTabs() {
  Png("list_hot.png", 8, 8, [](cairo_t* cr) {
    VerticalGradient(cr, Hex(0xF1F7FE), kPrimaryPale, 0, 8);
    cairo_paint(cr);
  });
  Png("list_selected.png", 8, 8, [](cairo_t* cr) {
    Set(cr, kSelectedRow);
    // cairo_paint covers the whole surface regardless of any path, so the blue bar, 2 pixels wide
    // at the left, has to be drawn after it.
    cairo_paint(cr);
    Set(cr, kPrimary);
    cairo_rectangle(cr, 0, 0, 2, 8);
    cairo_fill(cr);
  });
  Png("list_line.png", 8, 1, [](cairo_t* cr) {
    Set(cr, Hex(0xE6E9EE));
    cairo_paint(cr);
  });
  const char* tabs[] = {"tab_normal.png", "tab_hot.png", "tab_selected.png"};
  for (int i = 0; i < 3; ++i) {
    // The normal tab matches neither branch and stays fully transparent, so the ground behind the
    // tabs shows through. The selected one gets a blue line over its bottom three rows, 25 to 27.
    Png(tabs[i], 40, 28, [&](cairo_t* cr) {
      if (i == 1) {
        Set(cr, kPrimaryPale);
        cairo_paint(cr);
      }
      if (i == 2) {
        Set(cr, kWhite);
        cairo_paint(cr);
        Set(cr, kPrimary);
        cairo_rectangle(cr, 0, 25, 40, 3);
        cairo_fill(cr);
      }
    });
  }
}

// Scroll bars: the thumb (9-part, corner='0,4,0,4'), the track, the arrows.
void ScrollBars() {
  const char* thumbs[] = {"scroll_thumb.png", "scroll_thumb_hot.png", "scroll_thumb_pushed.png"};
  const Rgb colours[] = {Hex(0xC9CDD3), Hex(0xA8AEB6), Hex(0x8C939C)};
  for (int i = 0; i < 3; ++i) {
    Png(thumbs[i], 10, 20, [&](cairo_t* cr) {
      // Leaves 2 transparent columns at each side and 1 row at each end, so the thumb looks
      // narrower than the 10-pixel track it lies on.
      RoundRect(cr, 2, 1, 6, 18, 3);
      Set(cr, colours[i]);
      cairo_fill(cr);
    });
  }
  Png("scroll_track.png", 10, 8, [](cairo_t* cr) {
    Set(cr, Hex(0xF2F3F5));
    cairo_paint(cr);
    Set(cr, Hex(0xE4E6EA));
    cairo_rectangle(cr, 0, 0, 1, 8);
    cairo_fill(cr);
  });
  for (bool up : {true, false}) {
    Png(up ? "scroll_up.png" : "scroll_down.png", 16, 16, [&](cairo_t* cr) {
      Set(cr, kInk);
      if (up) {
        cairo_move_to(cr, 4, 10);
        cairo_line_to(cr, 12, 10);
        cairo_line_to(cr, 8, 5.5);
      } else {
        cairo_move_to(cr, 4, 6);
        cairo_line_to(cr, 12, 6);
        cairo_line_to(cr, 8, 10.5);
      }
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  }
  for (bool disabled : {false, true}) {
    Png(disabled ? "menu_sub_disable.png" : "menu_sub.png", 5, 7, [&](cairo_t* cr) {
      Set(cr, disabled ? kDisabledText : kInk);
      cairo_move_to(cr, 0.5, 0.5);
      cairo_line_to(cr, 4.5, 3.5);
      cairo_line_to(cr, 0.5, 6.5);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  }
  Png("menu_hot_bk.png", 8, 8, [](cairo_t* cr) {
    VerticalGradient(cr, kPrimaryPale, kSelectedRow, 0, 8);
    cairo_paint(cr);
  });
  Png("toolbar_itembk.png", 8, 8, [](cairo_t* cr) {
    VerticalGradient(cr, Hex(0x3A3F47), Hex(0x24282E), 0, 8);
    cairo_paint(cr);
  });
  Png("progress_fore.png", 8, 8, [](cairo_t* cr) {
    VerticalGradient(cr, kPrimaryHot, kPrimary, 0, 8);
    cairo_paint(cr);
  });
  // Drawn apart from Png because this one is written as a bitmap. The paint covers the whole
  // surface, so Bmp's dropping of alpha loses nothing.
  cairo_surface_t* line = Draw(8, 1, [](cairo_t* cr) {
    Set(cr, Hex(0xE0E3E8));
    cairo_paint(cr);
  });
  Bmp(g_skin + "/horizontal_border.bmp", line);
  cairo_surface_destroy(line);
}

// The agent's online state: balls and the status button's icons, 16 x 16.
void Status() {
  // The shared base of the state icons: a shaded disc with a white rim. It leaves the source
  // white, yet the callers set colour and width again before their own mark.
  auto ball = [](cairo_t* cr, const Rgb& c) {
    // The small circle sits up and to the left of the big one, which puts the highlight there and
    // makes the disc look round. The lighter colour adds 0.35 per channel, held at 1.
    cairo_pattern_t* p = cairo_pattern_create_radial(6, 6, 1, 8, 8, 7);
    cairo_pattern_add_color_stop_rgb(p, 0, std::min(1.0, c.r + 0.35), std::min(1.0, c.g + 0.35), std::min(1.0, c.b + 0.35));
    cairo_pattern_add_color_stop_rgb(p, 1, c.r, c.g, c.b);
    cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  };
  Png("ball_green.png", 16, 16, [&](cairo_t* cr) { ball(cr, kGreen); });
  Png("ball_grey.png", 16, 16, [&](cairo_t* cr) { ball(cr, kGrey); });
  Png("btn_idle.png", 16, 16, [&](cairo_t* cr) {
    ball(cr, kGreen);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 5.3, 8.2);
    cairo_line_to(cr, 7.3, 10.2);
    cairo_line_to(cr, 10.8, 6);
    cairo_stroke(cr);
  });
  Png("btn_busy.png", 16, 16, [&](cairo_t* cr) {
    ball(cr, kRed);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    Line(cr, 5, 8, 11, 8);
    cairo_stroke(cr);
  });
  Png("btn_leave.png", 16, 16, [&](cairo_t* cr) {
    ball(cr, kOrange);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.4);
    // The line leaves the current point at 8, 8.3, so the next cairo_line_to goes on from there
    // and the two hands of the clock form one bent stroke.
    Line(cr, 8, 4.8, 8, 8.3);
    cairo_line_to(cr, 10.5, 9.8);
    cairo_stroke(cr);
  });
  Png("btn_invisible.png", 16, 16, [&](cairo_t* cr) {
    cairo_arc(cr, 8, 8, 5.5, 0, 2 * M_PI);
    Set(cr, kWhite);
    cairo_fill_preserve(cr);
    Set(cr, kGrey);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
  });
  Png("btn_offline.png", 16, 16, [&](cairo_t* cr) {
    ball(cr, kGrey);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.4);
    CloseGlyph(cr, 8, 8, 2.3);
  });
  for (bool on : {true, false}) {
    Png(on ? "lock_enable.png" : "lock_disable.png", 16, 16, [&](cairo_t* cr) {
      Rgb c = on ? kPrimary : kGrey;
      Set(cr, c);
      cairo_set_line_width(cr, 1.6);
      if (on) {
        // The half circle runs from the left end over the top to the right, then down to the body
        // at y = 8. The left leg is added as a separate piece.
        cairo_arc(cr, 8, 6.5, 3, M_PI, 2 * M_PI);
        cairo_line_to(cr, 11, 8);
        cairo_move_to(cr, 5, 8);
        cairo_line_to(cr, 5, 6.5);
      } else {
        // Open: the shackle is moved 3 to the right and 1 up, and its legs end above the body,
        // which begins at y = 8.
        cairo_arc(cr, 11, 5.5, 3, M_PI, 2 * M_PI);
        cairo_line_to(cr, 14, 7);
      }
      cairo_stroke(cr);
      // Comes after the shackle so that the body covers the round ends of its legs.
      RoundRect(cr, 3, 8, 10, 7, 1.5);
      cairo_fill(cr);
      Set(cr, kWhite);
      cairo_arc(cr, 8, 11.3, 1.2, 0, 2 * M_PI);
      cairo_fill(cr);
    });
  }
}

// Avatars, 32 x 32: the agent's default, the remote customer, web and messenger visitors, the
// ticket badge; each in a normal and a hot (ringed) form.
void Heads() {
  // Paints the round ground and must therefore be called first; the figure and the ring go on top
  // of it.
  auto disc = [](cairo_t* cr, const Rgb& top, const Rgb& bottom) {
    cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
    VerticalGradient(cr, top, bottom, 1, 31);
    cairo_fill(cr);
  };
  // Drawn last in the hot pictures, over the edge of the disc. Radius 14.8 plus half the width of
  // 1.6 reaches 15.6, just inside the 16 pixels available.
  auto ring = [](cairo_t* cr) {
    cairo_arc(cr, 16, 16, 14.8, 0, 2 * M_PI);
    Set(cr, kOrange);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
  };
  auto person = [](cairo_t* cr) {
    cairo_save(cr);
    cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
    // The shoulders reach below the disc: their ellipse is centred at y = 30. The clip cuts them
    // to the disc's round edge, and the outer save and restore lift it again so that the ring is
    // not cut.
    cairo_clip(cr);
    Set(cr, kWhite, 0.95);
    cairo_arc(cr, 16, 12.5, 5.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 16, 30);
    // An ellipse is a unit circle under a scale, here 11 wide and 8.5 high to each side. Restoring
    // resets the scale but keeps the path, which is then filled in normal coordinates.
    cairo_scale(cr, 11, 8.5);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  };
  for (bool hot : {false, true}) {
    std::string h = hot ? "_hot" : "";
    Png("default_head" + h + ".png", 32, 32, [&](cairo_t* cr) {
      disc(cr, kPrimaryHot, kPrimaryDark);
      person(cr);
      if (hot) ring(cr);
    });
    Png("remote_head" + h + ".png", 32, 32, [&](cairo_t* cr) {
      disc(cr, Hex(0x3FD08A), Hex(0x12985A));
      Set(cr, kWhite);
      RoundRect(cr, 7, 8, 18, 12, 1.5);
      cairo_set_line_width(cr, 1.8);
      cairo_stroke(cr);
      Line(cr, 12, 24, 20, 24);
      Line(cr, 16, 20, 16, 24);
      cairo_stroke(cr);
      if (hot) ring(cr);
    });
    Png("webbrowser_head" + h + ".png", 32, 32, [&](cairo_t* cr) {
      disc(cr, Hex(0xFFB547), Hex(0xE68200));
      Set(cr, kWhite);
      cairo_set_line_width(cr, 1.5);
      cairo_arc(cr, 16, 16, 8.5, 0, 2 * M_PI);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, 16, 16);
      cairo_scale(cr, 3.8, 8.5);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      // Restored before the stroke, not after: under the uneven scale the pen itself would be
      // stretched, and the line would be thick at the sides and thin at top and bottom.
      cairo_restore(cr);
      cairo_stroke(cr);
      Line(cr, 7.5, 16, 24.5, 16);
      cairo_stroke(cr);
      if (hot) ring(cr);
    });
    Png("weixin_head" + h + ".png", 32, 32, [&](cairo_t* cr) {
      disc(cr, Hex(0x5ED36A), Hex(0x2BA245));
      Set(cr, kWhite);
      cairo_save(cr);
      cairo_translate(cr, 13.5, 14);
      cairo_scale(cr, 7, 5.6);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      cairo_fill(cr);
      cairo_save(cr);
      cairo_translate(cr, 19.5, 19);
      cairo_scale(cr, 6, 4.8);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      // Set after the restore, because restoring brings back the colour that was current at the
      // save.
      Set(cr, Hex(0xDFF5E2));
      cairo_fill(cr);
      Set(cr, Hex(0x2BA245));
      cairo_arc(cr, 11, 13, 1, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_arc(cr, 16, 13, 1, 0, 2 * M_PI);
      cairo_fill(cr);
      if (hot) ring(cr);
    });
    Png(std::string("ticketinfo_") + (hot ? "over" : "nor") + ".png", 32, 32, [&](cairo_t* cr) {
      RoundRect(cr, 5, 7, 22, 18, 2.5);
      Set(cr, hot ? kPrimary : kWhite);
      cairo_fill_preserve(cr);
      Set(cr, kPrimary);
      cairo_set_line_width(cr, 1.4);
      cairo_stroke(cr);
      Set(cr, hot ? kWhite : kPrimary);
      cairo_set_line_width(cr, 1.5);
      // Three text lines at y = 12, 16 and 20, the last ending at 17 instead of 23 like the end of
      // a paragraph.
      for (int i = 0; i < 3; ++i) Line(cr, 9, 12 + i * 4, i == 2 ? 17 : 23, 12 + i * 4);
      cairo_stroke(cr);
    });
  }
}

// The CRM page button of the support chat, 40 x 24: a card with an arrow pointing to the side
// page ("up": closed, "down": open), light when hot.
void CrmButtons() {
  for (bool open : {false, true}) {
    for (bool hot : {false, true}) {
      Png(std::string("crm_external_") + (open ? "down" : "up") + "_" + (hot ? "over" : "nor") + ".png", 40, 24,
          [&](cairo_t* cr) {
            RoundRect(cr, 1.5, 1.5, 37, 21, 3);
            // Blue ground with white marks when open or hot, white ground with blue marks
            // otherwise. Being open already decides the colours, so the two open pictures come out
            // alike.
            Set(cr, open || hot ? kPrimary : kWhite);
            cairo_fill_preserve(cr);
            Set(cr, kPrimary);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            Set(cr, open || hot ? kWhite : kPrimary);
            cairo_set_line_width(cr, 1.6);
            // Swapping tip and tail turns the chevron round: closed it points right, from 26 to
            // 32; open it points left, from 32 to 26.
            const double tip = open ? 26 : 32;
            const double tail = open ? 32 : 26;
            Line(cr, tail, 8, tip, 12);
            Line(cr, tip, 12, tail, 16);
            cairo_stroke(cr);
            for (int i = 0; i < 3; ++i) Line(cr, 7, 8 + i * 4, 20, 8 + i * 4);
            cairo_stroke(cr);
          });
    }
  }
}

// Toolbar icons of the chat window and the viewer, 20 x 20, light on the dark toolbar.
void ToolbarIcons() {
  // Sets white and a width of 1.5 before calling paint, so an icon has to name a colour or width
  // only where it differs, such as the red of the record marks.
  auto icon = [](const std::string& name, const std::function<void(cairo_t*)>& paint) {
    Png(name, 20, 20, [&](cairo_t* cr) {
      Set(cr, kWhite);
      cairo_set_line_width(cr, 1.5);
      paint(cr);
    });
  };
  icon("screen_full.png", [](cairo_t* cr) {
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        // The signs mirror one corner into four. For -1, -1 the corner is at 3.5, 3.5 with arms to
        // 3.5, 7.5 and 7.5, 3.5: they run along the edge towards the middle, so the brackets open
        // inwards.
        double x = 10 + sx * 6.5, y = 10 + sy * 6.5;
        cairo_move_to(cr, x, y - sy * 4);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x - sx * 4, y);
      }
    }
    cairo_stroke(cr);
  });
  icon("screen_restore.png", [](cairo_t* cr) {
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        // The reverse of the full-screen mark: corners near the centre, with arms running
        // outwards. For -1, -1 the corner is at 7.5, 7.5 and the arms end at 3.5.
        double x = 10 + sx * 2.5, y = 10 + sy * 2.5;
        cairo_move_to(cr, x, y + sy * 4);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + sx * 4, y);
      }
    }
    cairo_stroke(cr);
  });
  icon("chat.png", [](cairo_t* cr) {
    RoundRect(cr, 3, 4, 14, 10, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 6, 14);
    cairo_line_to(cr, 5, 17);
    cairo_line_to(cr, 9.5, 14);
    cairo_stroke(cr);
  });
  icon("window_title.png", [](cairo_t* cr) {
    RoundRect(cr, 3, 4, 14, 12, 1.5);
    cairo_stroke(cr);
    Line(cr, 3, 7.5, 17, 7.5);
    cairo_stroke(cr);
  });
  icon("operator.png", [](cairo_t* cr) {
    cairo_arc(cr, 10, 8, 3.2, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 10, 10, 6.5, M_PI * 1.1, M_PI * 1.9);
    cairo_stroke(cr);
    cairo_move_to(cr, 4.5, 17);
    cairo_curve_to(cr, 5.5, 13, 14.5, 13, 15.5, 17);
    cairo_stroke(cr);
  });
  icon("control.png", [](cairo_t* cr) {
    cairo_move_to(cr, 6, 3.5);
    cairo_line_to(cr, 6, 15);
    cairo_line_to(cr, 8.8, 12.5);
    cairo_line_to(cr, 11, 17);
    cairo_line_to(cr, 13, 16);
    cairo_line_to(cr, 10.8, 11.6);
    cairo_line_to(cr, 14.5, 11.4);
    cairo_close_path(cr);
    cairo_stroke(cr);
  });
  icon("back.png", [](cairo_t* cr) {
    cairo_move_to(cr, 9, 5);
    cairo_line_to(cr, 4, 10);
    cairo_line_to(cr, 9, 15);
    // The chevron is still in the path, and Line starts a new sub-path beside it, so the one
    // stroke below draws head and shaft together.
    Line(cr, 4.5, 10, 16, 10);
    cairo_stroke(cr);
  });
  icon("record.png", [](cairo_t* cr) {
    cairo_arc(cr, 10, 10, 6.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    Set(cr, kRed);
    cairo_arc(cr, 10, 10, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  icon("start_record.png", [](cairo_t* cr) {
    Set(cr, kRed);
    cairo_arc(cr, 10, 10, 5.5, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  icon("stop_record.png", [](cairo_t* cr) {
    RoundRect(cr, 5, 5, 10, 10, 1.5);
    cairo_fill(cr);
  });
  icon("pause_record.png", [](cairo_t* cr) {
    cairo_rectangle(cr, 5.5, 4.5, 3, 11);
    cairo_rectangle(cr, 11.5, 4.5, 3, 11);
    cairo_fill(cr);
  });
  icon("play.png", [](cairo_t* cr) {
    cairo_move_to(cr, 6.5, 4.5);
    cairo_line_to(cr, 15.5, 10);
    cairo_line_to(cr, 6.5, 15.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  for (bool down : {true, false}) {
    // Goes to Png directly, as the icon helper is fixed to 20 x 20 and these are 16 x 16.
    Png(down ? "pin_down.png" : "pin_up.png", 16, 16, [&](cairo_t* cr) {
      Set(cr, kWhite);
      cairo_set_line_width(cr, 1.4);
      if (!down) {
        // Turns the pin by 45 degrees about the centre of the image: cairo turns about the origin,
        // so the centre is moved there and back. The needle's end at 8, 14 lands near 3.8, 12.2,
        // pointing down and to the left.
        cairo_translate(cr, 8, 8);
        cairo_rotate(cr, M_PI / 4);
        cairo_translate(cr, -8, -8);
      }
      RoundRect(cr, 5.5, 2.5, 5, 6, 1);
      cairo_stroke(cr);
      Line(cr, 3.5, 8.5, 12.5, 8.5);
      Line(cr, 8, 8.5, 8, 14);
      cairo_stroke(cr);
    });
  }
}

// The window backgrounds to choose from (110 x 76): soft gradients with a few shapes.
void Backgrounds() {
  // Pairs of start and end colour. The position gives the file name, bg0.png to bg11.png, so
  // reordering the pairs changes which picture a number means. The count 12 also stands in the
  // loop below.
  const uint32_t pairs[12][2] = {{0xEAF4FE, 0xC9E2FB}, {0xE9F7F0, 0xC3EAD4}, {0xFFF4E5, 0xFFDDB0},
                                 {0xF4EEFC, 0xDCCDF5}, {0xFDEDEE, 0xF7C9CC}, {0xEEF1F5, 0xD3DAE3},
                                 {0xE6F6F8, 0xB9E4EA}, {0xFBF7E6, 0xF2E3A8}, {0xF0F4E8, 0xD5E3BC},
                                 {0xECEFFA, 0xC8D0F0}, {0xF8EEF5, 0xECCFE2}, {0xF2F2F2, 0xDCDCDC}};
  for (int i = 0; i < 12; ++i) {
    Png("bg" + std::to_string(i) + ".png", 110, 76, [&](cairo_t* cr) {
      // Runs from the top left corner to the bottom right, so VerticalGradient does not serve
      // here.
      cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 110, 76);
      Rgb a = Hex(pairs[i][0]), b = Hex(pairs[i][1]);
      cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
      cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
      cairo_set_source(cr, p);
      cairo_paint(cr);
      cairo_pattern_destroy(p);
      Set(cr, kWhite, 0.35);
      // The two pale circles move in opposite directions with i, the lower from x = 20 to 97 and
      // the upper from 95 to 62, so the backgrounds differ in shape as well as in colour.
      cairo_arc(cr, 20 + i * 7, 70, 30, 0, 2 * M_PI);
      cairo_fill(cr);
      Set(cr, kWhite, 0.22);
      cairo_arc(cr, 95 - i * 3, 8, 22, 0, 2 * M_PI);
      cairo_fill(cr);
    });
  }
}

// The product's mark: a speech bubble holding a screen.
void Logo(cairo_t* cr, double size) {
  // The mark is laid out on a 64-unit grid. The scale stays in force on return, so a caller that
  // goes on drawing in pixels must wrap the call in save and restore. At size 16 the factor is
  // 0.25 and the 4-unit frame of the screen becomes 1 pixel wide.
  cairo_scale(cr, size / 64.0, size / 64.0);
  RoundRect(cr, 4, 6, 56, 44, 12);
  VerticalGradient(cr, kPrimaryHot, kPrimaryDark, 6, 50);
  cairo_fill(cr);
  // The tail starts at y = 48, inside the bubble that ends at 50, so no gap appears between them.
  // It is plain dark blue, the colour the gradient has reached at the bottom.
  cairo_move_to(cr, 16, 48);
  cairo_line_to(cr, 12, 60);
  cairo_line_to(cr, 28, 48);
  cairo_close_path(cr);
  Set(cr, kPrimaryDark);
  cairo_fill(cr);
  RoundRect(cr, 16, 16, 32, 22, 3);
  Set(cr, kWhite);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  cairo_arc(cr, 32, 27, 4, 0, 2 * M_PI);
  cairo_fill(cr);
}

void Icons() {
  Png("logo.png", 64, 64, [](cairo_t* cr) { Logo(cr, 64); });
  std::string icons = g_program + "/icon";
  // The result is not tested: if the folder is not there, the writes into it fail and are counted
  // one by one. The program folder itself has been made by main.
  MakeFolder(icons);
  const std::vector<int> sizes = {16, 32, 48};
  // The tray's states: starting (grey), signed in, a message waiting (a red dot), kicked out.
  Ico(icons + "/logo.ico", sizes, [](cairo_t* cr, int s) { Logo(cr, s); });
  Ico(icons + "/logo_init.ico", sizes, [](cairo_t* cr, int s) {
    // Draws the logo into a group first and fades the finished picture to 45 percent. Fading the
    // shapes one by one would let the bubble show through the screen and the tail. Popping the
    // group also undoes Logo's scale.
    cairo_push_group(cr);
    Logo(cr, s);
    cairo_pattern_t* logo = cairo_pop_group(cr);
    cairo_set_source(cr, logo);
    cairo_paint_with_alpha(cr, 0.45);
    cairo_pattern_destroy(logo);
  });
  Ico(icons + "/logo_msg.ico", sizes, [](cairo_t* cr, int s) {
    // Undoes the scale Logo leaves behind, since the dot below is placed in pixels of the real
    // size.
    cairo_save(cr);
    Logo(cr, s);
    cairo_restore(cr);
    Set(cr, kRed);
    // Fractions of the size keep the dot in the top right corner at every size: at 32 it is
    // centred near 25, 7 with a radius of 6.4, at 16 near 12.5, 3.5 with 3.2.
    cairo_arc(cr, s * 0.78, s * 0.22, s * 0.2, 0, 2 * M_PI);
    cairo_fill_preserve(cr);
    Set(cr, kWhite);
    cairo_set_line_width(cr, s / 16.0);
    cairo_stroke(cr);
  });
  Ico(icons + "/kickout.ico", sizes, [](cairo_t* cr, int s) {
    cairo_save(cr);
    Logo(cr, s);
    cairo_restore(cr);
    Set(cr, kOrange);
    cairo_arc(cr, s * 0.75, s * 0.75, s * 0.23, 0, 2 * M_PI);
    cairo_fill(cr);
    Set(cr, kWhite);
    cairo_set_line_width(cr, s / 10.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Line(cr, s * 0.75, s * 0.65, s * 0.75, s * 0.76);
    cairo_stroke(cr);
    cairo_arc(cr, s * 0.75, s * 0.85, s / 22.0, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  // Paints nothing, so the icon is fully transparent at the three sizes.
  Ico(icons + "/empty.ico", sizes, [](cairo_t*, int) {});
  // Draws a folder or a page with a turned-down corner on a 32-unit grid. It leaves the scale
  // changed, which does no harm as Ico gives each size a new context.
  auto sheet = [](cairo_t* cr, int s, bool folder) {
    cairo_scale(cr, s / 32.0, s / 32.0);
    if (folder) {
      cairo_move_to(cr, 3, 8);
      cairo_line_to(cr, 12, 8);
      cairo_line_to(cr, 15, 11);
      cairo_line_to(cr, 29, 11);
      cairo_line_to(cr, 29, 26);
      cairo_line_to(cr, 3, 26);
      cairo_close_path(cr);
      Set(cr, Hex(0xF6C445));
      cairo_fill(cr);
      // The lighter front is laid over the lower part of the darker shape, leaving the tab and a
      // strip of 2 units visible as the back.
      cairo_rectangle(cr, 3, 13, 26, 13);
      Set(cr, Hex(0xFAD776));
      cairo_fill(cr);
    } else {
      cairo_move_to(cr, 7, 3);
      cairo_line_to(cr, 19, 3);
      cairo_line_to(cr, 26, 10);
      cairo_line_to(cr, 26, 29);
      cairo_line_to(cr, 7, 29);
      cairo_close_path(cr);
      Set(cr, kWhite);
      cairo_fill_preserve(cr);
      Set(cr, kFrame);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      cairo_move_to(cr, 19, 3);
      cairo_line_to(cr, 19, 10);
      cairo_line_to(cr, 26, 10);
      cairo_stroke(cr);
    }
  };
  Ico(icons + "/default_file.ico", sizes, [&](cairo_t* cr, int s) { sheet(cr, s, false); });
  Ico(icons + "/default_folder.ico", sizes, [&](cairo_t* cr, int s) { sheet(cr, s, true); });
  // The message box's icons, 32 x 32.
  auto badge = [&](const std::string& name, const Rgb& c, const std::function<void(cairo_t*)>& mark) {
    // Writes the same badge twice, as a PNG with transparency and as a bitmap. The mark is painted
    // with white and a width of 3 already set; "image" sets a thinner line itself.
    cairo_surface_t* s = Draw(32, 32, [&](cairo_t* cr) {
      cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
      Set(cr, c);
      cairo_fill(cr);
      Set(cr, kWhite);
      cairo_set_line_width(cr, 3);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      mark(cr);
    });
    WritePng(s, icons + "/" + name + ".png");
    // Bmp ignores alpha, so the badge is first laid over white here. Without this the clear
    // corners would turn black.
    cairo_surface_t* flat = Draw(32, 32, [&](cairo_t* cr) {
      Set(cr, kWhite);
      cairo_paint(cr);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
    });
    Bmp(icons + "/" + name + ".bmp", flat);
    // s served as the source for the flat picture, so both are freed after the last use.
    cairo_surface_destroy(flat);
    cairo_surface_destroy(s);
  };
  badge("ok", kGreen, [](cairo_t* cr) {
    cairo_move_to(cr, 9.5, 16.5);
    cairo_line_to(cr, 14, 21);
    cairo_line_to(cr, 22.5, 11.5);
    cairo_stroke(cr);
  });
  badge("info", kPrimary, [](cairo_t* cr) {
    Line(cr, 16, 14.5, 16, 23);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 9.5, 2, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  badge("error", kRed, [](cairo_t* cr) { CloseGlyph(cr, 16, 16, 5.5); });
  badge("image", kPurple, [](cairo_t* cr) {
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 9, 10, 14, 12);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, 21);
    cairo_line_to(cr, 15, 15);
    cairo_line_to(cr, 18, 18);
    cairo_line_to(cr, 22, 14);
    cairo_stroke(cr);
  });
}

// The loading spinner: eight frames of a ring of dots, 32 x 32.
void Loading() {
  std::vector<cairo_surface_t*> frames;
  for (int f = 0; f < 8; ++f) {
    frames.push_back(Draw(32, 32, [&](cairo_t* cr) {
      for (int i = 0; i < 8; ++i) {
        double angle = (i - f) * M_PI / 4;
        double fade = ((i - f + 8) % 8) / 7.0;
        // Opacity runs from 1 down to 0.25. The faintest dot has an alpha of about 64, still above
        // the cut at 40 in Quantize, so no dot drops out of the GIF.
        Set(cr, kPrimary, 0.25 + 0.75 * (1 - fade));
        cairo_arc(cr, 16 + 10 * std::cos(angle), 16 + 10 * std::sin(angle), 2.6, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    }));
  }
  // A delay of 10 hundredths per frame: the eight frames take 0.8 seconds. Gif reads the surfaces,
  // so they are freed after it returns.
  Gif(g_skin + "/loading.gif", frames, 10);
  for (cairo_surface_t* s : frames) cairo_surface_destroy(s);
}

// The built-in faces in the order of their names in the chat's emotion list.
const char32_t kFaces[] = {
    0x1F642, 0x1F615, 0x1F60D, 0x1F633, 0x1F60E, 0x1F622, 0x1F60A, 0x1F910, 0x1F634, 0x1F62D, 0x1F605, 0x1F620,
    0x1F61C, 0x1F601, 0x1F62E, 0x1F641, 0x1F576, 0x1F630, 0x1F62B, 0x1F92E, 0x1F92D, 0x1F604, 0x1F644, 0x1F624,
    0x1F924, 0x1F62A, 0x1F631, 0x1F613, 0x1F603, 0x1F60C, 0x1F4AA, 0x1F92C, 0x1F914, 0x1F92B, 0x1F635, 0x1F92A,
    0x1F61E, 0x1F480, 0x1F528, 0x1F44B, 0x1F625, 0x1F443, 0x1F44F, 0x1F616, 0x1F60F, 0x1F612, 0x1F63E, 0x1F971,
    0x1F611, 0x1F97A, 0x1F63F, 0x1F608, 0x1F618, 0x1F628, 0x1F61F, 0x1F52A, 0x1F349, 0x1F37A, 0x1F3C0, 0x1F3D3,
    0x2615,  0x1F35A, 0x1F437, 0x1F339, 0x1F940, 0x1F444, 0x2764,  0x1F494, 0x1F382, 0x26A1,  0x1F4A3, 0x1F5E1,
    0x26BD,  0x1F41E, 0x1F4A9, 0x1F319, 0x2600,  0x1F381, 0x1F917, 0x1F44D, 0x1F44E, 0x1F91D, 0x270C,  0x1F64F,
    0x1F448, 0x270A,  0x1F447, 0x1F91F, 0x1F645, 0x1F44C, 0x1F495, 0x1F61A, 0x1F998, 0x1F976, 0x1F621, 0x1F4AB,
    0x1F647, 0x1F519, 0x1F938, 0x262F,  0x1F929, 0x1F483, 0x1F48B, 0x1F300, 0x1F3F3, 0x1F94B, 0x1F926, 0x1F63C,
    0x1F9D0, 0x1F623, 0x1F64C, 0x1F414, 0x1F9E7};
// Catches a face added or lost by accident. The position in the table becomes the number in
// def_N.gif, so an insertion would also shift the names of the faces behind it; the check cannot
// notice two that were swapped.
static_assert(sizeof(kFaces) / sizeof(kFaces[0]) == 113);

// Encodes one code point in 1 to 4 bytes: the first tells the length, the others carry 6 bits
// each. 0x2615 gives E2 98 95, 0x1F642 gives F0 9F 99 82. The input is not checked, so pass valid
// code points.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Each face drawn from the colour emoji font at 24 x 24, in black ink; a face that comes out all
// black (a plain font drew it) fails the run, so a machine without the font cannot build a skin
// of blank faces.
void Faces() {
  std::string folder = g_program + "/emotion";
  MakeFolder(folder);
  PangoFontDescription* font = pango_font_description_from_string("Noto Color Emoji");
  // An absolute size is in pixels times PANGO_SCALE, so the faces come out 19 pixels high in font
  // size whatever resolution is set, and fit the 24-pixel image.
  pango_font_description_set_absolute_size(font, 19 * PANGO_SCALE);
  int n = 0;
  for (char32_t face : kFaces) {
    std::string text = Utf8(face);
    if (face < 0x10000) text += Utf8(0xFE0F);  // the emoji form of a symbol that has a text form
    cairo_surface_t* s = Draw(24, 24, [&](cairo_t* cr) {
      PangoLayout* layout = pango_cairo_create_layout(cr);
      pango_layout_set_font_description(layout, font);
      pango_layout_set_text(layout, text.c_str(), -1);
      PangoRectangle ink, logical;
      pango_layout_get_pixel_extents(layout, &ink, &logical);
      // Centres the visible ink, not the line box, which has uneven space around it. With ink 20
      // wide starting at x = 1 the origin becomes (24 - 20) / 2 - 1 = 1, so the ink covers 2 to
      // 22.
      cairo_move_to(cr, (24 - ink.width) / 2.0 - ink.x, (24 - ink.height) / 2.0 - ink.y);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    });
    // One clearly coloured pixel is enough. No source is set above, so plain glyphs use cairo's
    // default black, while colour glyphs bring their own colours.
    bool coloured = false;
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 24 && !coloured; ++y) {
      for (int x = 0; x < 24; ++x) {
        uint32_t p;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // A face from a plain font would be all black, the colour the text is drawn in.
        if ((p >> 24) > 128 && r + g + b > 240) {
          coloured = true;
          // Leaves the row; the test of coloured in the outer loop then ends the search.
          break;
        }
      }
    }
    if (!coloured) {
      std::fprintf(stderr, "skinpaint: face %d (U+%X) is not drawn in colour: is fonts-noto-color-emoji installed?\n", n,
                   static_cast<unsigned>(face));
      ++g_failures;
    }
    // Written even when the check failed: the counted failure makes the run end with an error, and
    // the remaining faces are still examined. A single frame gets neither a loop block nor a
    // delay.
    Gif(folder + "/def_" + std::to_string(n) + ".gif", {s}, 0);
    cairo_surface_destroy(s);
    ++n;
  }
  pango_font_description_free(font);
}

}  // namespace

// The visitor session list: the queue panel's arrows and the marks of web and messenger chats in
// the current (coloured) and earlier (grey) rows.
void VisitorListIcons() {
  for (bool up : {true, false}) {
    Png(up ? "uparrows.png" : "downarrows.png", 20, 20, [&](cairo_t* cr) {
      Set(cr, kInk);
      cairo_set_line_width(cr, 1.8);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      // Two chevrons, one above the other. Up, the first goes from y = 8 to its tip at 4, the
      // second from 13 to 9; down, from 6 to 10 and from 11 to 15.
      for (double y : {7.0, 12.0}) {
        const double tip = up ? y - 3 : y + 3;
        cairo_move_to(cr, 5, up ? y + 1 : y - 1);
        cairo_line_to(cr, 10, tip);
        cairo_line_to(cr, 15, up ? y + 1 : y - 1);
        cairo_stroke(cr);
      }
    });
  }
  // Fills a speech bubble with its tail. h is the body alone: the tail reaches 3 further down, so
  // the image must have room for it.
  auto bubble = [](cairo_t* cr, double x, double y, double w, double h, const Rgb& fill) {
    RoundRect(cr, x, y, w, h, 3);
    cairo_move_to(cr, x + 3, y + h - 0.5);
    cairo_line_to(cr, x + 2, y + h + 3);
    cairo_line_to(cr, x + 7, y + h - 0.5);
    Set(cr, fill);
    cairo_fill(cr);
  };
  const struct {
    const char* name;
    Rgb colour;
  } web[] = {{"msg1.png", kPrimary}, {"msg2.png", kGrey}};
  for (const auto& w : web) {
    Png(w.name, 16, 16, [&](cairo_t* cr) {
      bubble(cr, 1, 2, 14, 9, w.colour);
      Set(cr, kWhite);
      for (double x : {5.0, 8.0, 11.0}) {
        cairo_arc(cr, x, 6.5, 1, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    });
  }
  const struct {
    const char* name;
    Rgb colour;
  } messenger[] = {{"weixin_main.png", kGreen}, {"weixin_chat.png", kGreen}, {"weixin_main2.png", kGrey}};
  for (const auto& m : messenger) {
    Png(m.name, 16, 16, [&](cairo_t* cr) {
      // Order matters: the rear bubble, then a white rounded patch, then the front bubble. The
      // patch is half a pixel larger on each side than the front body and leaves a thin white line
      // between the two equal colours.
      bubble(cr, 0.5, 1.5, 10, 7.5, m.colour);
      cairo_set_source_rgb(cr, 1, 1, 1);
      RoundRect(cr, 5, 6, 10.5, 7.5, 3);
      cairo_fill(cr);
      bubble(cr, 5.5, 6.5, 9.5, 6.5, m.colour);
      Set(cr, kWhite);
      // The dots lie at y = 4.5, in the part of the rear bubble that the front one, starting at
      // 6.5, does not cover.
      for (double x : {3.5, 7.0}) {
        cairo_arc(cr, x, 4.5, 0.9, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    });
  }
}

// Exits with 2 for a wrong number of arguments, 1 if a folder could not be made or something
// failed, and 0 otherwise, so a build step can rely on the code.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skinpaint <skin image folder> <program folder>\n");
    return 2;
  }
  // Has to come before the painters, which build their paths from these two. Among themselves the
  // painters share no drawing state and could run in any order.
  g_skin = argv[1];
  g_program = argv[2];
  if (!MakeFolder(g_skin) || !MakeFolder(g_program)) {
    std::fprintf(stderr, "skinpaint: cannot make %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  TitleButtons();
  Buttons();
  Marks();
  Edits();
  RowsAndTabs();
  ScrollBars();
  Status();
  Heads();
  VisitorListIcons();
  ToolbarIcons();
  CrmButtons();
  Backgrounds();
  Icons();
  Loading();
  Faces();
  return g_failures == 0 ? 0 : 1;
}
