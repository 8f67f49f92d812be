/*
 * Paints fills, borders, skin pictures and text into one in-memory ARGB surface, which can be
 * copied out as pixels or written as a PNG. The drawing methods share one cairo context, so a
 * pushed clip limits later drawing until it is popped, and each method brackets its own changes
 * with save and restore. DrawImage fetches a surface from the cache and passes up to nine parts to
 * Blit or TileBlit. DrawText lays its items out with Pango and sends embedded pictures back
 * through DrawImage or DrawObjectPixels. Cached surfaces belong to the renderer and go with it.
 */
#include "dui_draw/CairoRenderer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dui/UIBase.h"
#include "dui/UIResource.h"
#include "platform/base/utf.h"

namespace dui_draw {
namespace {

// The families a face falls back on: the skins name Windows fonts this machine lacks, and the
// CJK font draws Latin and Chinese alike, so pictures look the same wherever it is installed.
const char kFallbackFaces[] = "WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif";

// The alpha is the top byte, so 0x80FF0000 is red at about half opacity, and a colour given
// without its alpha byte paints nothing.
void SetColor(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// A rectangle turned inside out counts as empty: left 10 and right 4 give 0, not -6. Callers rely
// on this when they test for 0.
int Width(const RECT& rc) { return std::max<int>(0, rc.right - rc.left); }
int Height(const RECT& rc) { return std::max<int>(0, rc.bottom - rc.top); }

// Draws the part src of the image stretched onto dst.
void Blit(cairo_t* cr, cairo_surface_t* image, double sx, double sy, double sw, double sh, double dx, double dy,
          double dw, double dh, double alpha) {
  // An empty part would make the scale below zero or infinite. cairo answers that with an error
  // state that sticks to the context, and all later drawing would be lost.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  // The clip is set before the transform, while coordinates are still those of the destination;
  // the paint below has no bounds of its own and relies on it.
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  // A sub-image of its own, so that stretching does not bleed the neighbouring pixels in.
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image, sx, sy, sw, sh);
  cairo_set_source_surface(cr, part, 0, 0);
  // Bilinear filtering looks past the edge pixels. Padding repeats them there, where the default
  // would mix in transparency and fade the borders of a stretched picture.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(part);
}

// Draws the part src of the image onto dst repeated at its own size along the tiled axes,
// stretched along the others.
void TileBlit(cairo_t* cr, cairo_surface_t* image, double sx, double sy, double sw, double sh, double dx, double dy,
              double dw, double dh, double alpha, bool tileX, bool tileY) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  // A tiled axis keeps the scale 1, so a part 6 pixels wide over 20 pixels shows three whole
  // copies and 2 pixels of a fourth, cut off by the clip.
  cairo_scale(cr, tileX ? 1.0 : dw / sw, tileY ? 1.0 : dh / sh);
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image, sx, sy, sw, sh);
  // A copy of the part: a pattern repeats its whole surface, not a rectangle of it.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(sw), static_cast<int>(sh));
  cairo_t* tcr = cairo_create(tile);
  cairo_set_source_surface(tcr, part, 0, 0);
  cairo_paint(tcr);
  cairo_destroy(tcr);
  cairo_set_source_surface(cr, tile, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(tile);
  cairo_surface_destroy(part);
}

bool IsTrue(const std::wstring& text) { return text == L"true" || text == L"1"; }

bool HasRect(const std::wstring& text) { return !text.empty(); }

// The font machinery keeps process-wide caches; the default font map is let go at exit, so that
// leak checkers see only what the program itself left. cairo's and fontconfig's own caches are not
// torn down: their debug resets abort the process when a font is still referenced elsewhere.
void ReleaseFontCachesAtExit() {
  // The initializer of a function-local static runs once, so the exit handler is registered a
  // single time however many renderers are made.
  static const bool registered = [] {
    std::atexit([] { pango_cairo_font_map_set_default(nullptr); });
    return true;
  }();
  (void)registered;
}

}  // namespace

// fontconfig keeps its configuration and font caches for the life of the process and offers no
// safe way to let them go while fonts may still be referenced, so a leak checker is told to pass
// over them. Only a sanitizer build ever calls this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

CairoRenderer::CairoRenderer(int width, int height) {
  ReleaseFontCachesAtExit();
  // Sizes below 1 are raised to 1, since cairo gives an error surface for a negative size.
  m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
  m_cr = cairo_create(m_surface);
  cairo_set_source_rgb(m_cr, 1, 1, 1);
  cairo_paint(m_cr);
}

CairoRenderer::~CairoRenderer() {
  for (auto& entry : m_images) {
    // Images that failed to load stay in the cache as null and have nothing to release.
    if (entry.second) cairo_surface_destroy(entry.second);
  }
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

// cairo intersects a new clip with the one in force, so nested clips can only shrink the area. The
// save made here is the one PopClip restores; any save made in between must be restored first, or
// PopClip undoes the wrong one.
void CairoRenderer::PushClip(const RECT& rc) {
  cairo_save(m_cr);
  cairo_rectangle(m_cr, rc.left, rc.top, Width(rc), Height(rc));
  cairo_clip(m_cr);
  ++m_clipDepth;
}

void CairoRenderer::PopClip() {
  // A pop without a push is ignored, because an unmatched cairo_restore would put the context into
  // its error state.
  if (m_clipDepth == 0) return;
  --m_clipDepth;
  cairo_restore(m_cr);
}

void CairoRenderer::FillRect(const RECT& rc, DWORD argb) {
  cairo_save(m_cr);
  SetColor(m_cr, argb);
  cairo_rectangle(m_cr, rc.left, rc.top, Width(rc), Height(rc));
  cairo_fill(m_cr);
  cairo_restore(m_cr);
}

void CairoRenderer::DrawBorder(const RECT& rc, int size, DWORD argb, SIZE corner) {
  if (size <= 0) return;
  cairo_save(m_cr);
  SetColor(m_cr, argb);
  cairo_set_line_width(m_cr, size);
  // A stroke is centred on its path, so the path moves inwards by half the line width to keep the
  // border inside rc. With size 2 on 0 to 100 it runs from 1 to 99 and paints 0 to 2 and 98 to
  // 100.
  double half = size / 2.0;
  double x = rc.left + half, y = rc.top + half, w = Width(rc) - size, h = Height(rc) - size;
  if (corner.cx > 0 && corner.cy > 0) {
    // The radius comes from corner.cx alone, while corner.cy only has to be positive. It is held
    // to half the shorter side so that opposite arcs do not overlap.
    double r = std::min<double>(corner.cx, std::min(w, h) / 2);
    // Starts without a current point, so no stray line leads to the first arc. The arcs run
    // clockwise from the top right corner, and cairo joins them with the straight edges.
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(m_cr, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(m_cr, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(m_cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(m_cr);
  } else {
    cairo_rectangle(m_cr, x, y, w, h);
  }
  cairo_stroke(m_cr);
  cairo_restore(m_cr);
}

// The surface returned stays the property of the cache, so callers must not destroy it. A file
// that did not load is remembered as null as well, which spares a new attempt at every paint.
cairo_surface_t* CairoRenderer::Image(const std::wstring& file) {
  auto found = m_images.find(file);
  if (found != m_images.end()) return found->second;
  cairo_surface_t* image = nullptr;
  if (auto bytes = DuiLib::CResourceStore::Instance().Load(file)) image = DecodeImage(*bytes);
  m_images[file] = image;
  return image;
}

// The image with the mask colour ("#FFRRGGBB" or "0xRRGGBB", its alpha byte ignored) made
// transparent, cached by file and colour.
cairo_surface_t* CairoRenderer::MaskedImage(const std::wstring& file, const std::wstring& mask) {
  // Masked copies share m_images with the plain ones. The separator keeps their keys apart from
  // bare file names and from other pairs of file and mask, and the destructor frees both kinds
  // alike.
  const std::wstring key = file + L"\x1F" + mask;
  auto found = m_images.find(key);
  if (found != m_images.end()) return found->second;
  cairo_surface_t* masked = nullptr;
  if (cairo_surface_t* image = Image(file)) {
    std::wstring digits = mask;
    if (!digits.empty() && digits[0] == L'#') digits.erase(0, 1);
    else if (digits.size() > 1 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) digits.erase(0, 2);
    // "#FFFF00FF" loses its "#", reads as 0xFFFF00FF and is cut to 0xFF00FF. A mask without hex
    // digits reads as 0 and so stands for black.
    const uint32_t colour = static_cast<uint32_t>(std::wcstoul(digits.c_str(), nullptr, 16)) & 0xFFFFFFu;
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    masked = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // cairo must finish pending drawing before its memory is read directly, and must be told
    // afterwards, by the mark_dirty call below, that memory was written behind its back.
    cairo_surface_flush(image);
    const unsigned char* from = cairo_image_surface_get_data(image);
    unsigned char* to = cairo_image_surface_get_data(masked);
    const int fromStride = cairo_image_surface_get_stride(image), toStride = cairo_image_surface_get_stride(masked);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t p;
        // Four bytes are copied for each pixel, so the decoded image has to be a 32-bit surface.
        // Both strides are used because rows may be padded.
        std::memcpy(&p, from + static_cast<size_t>(y) * static_cast<size_t>(fromStride) + static_cast<size_t>(x) * 4, 4);
        // Only fully opaque pixels are compared: cairo stores colours multiplied by alpha, so a
        // translucent pixel's stored bytes are not its real colour. Zero is transparent black, the
        // valid premultiplied form of nothing.
        if ((p >> 24) == 0xFF && (p & 0xFFFFFFu) == colour) p = 0;
        std::memcpy(to + static_cast<size_t>(y) * static_cast<size_t>(toStride) + static_cast<size_t>(x) * 4, &p, 4);
      }
    }
    cairo_surface_mark_dirty(masked);
  }
  m_images[key] = masked;
  return masked;
}

// False means that the reference did not parse or the picture could not be had. A rectangle that
// comes out empty is a success with nothing to draw.
bool CairoRenderer::DrawImage(const RECT& rc, const std::wstring& reference) {
  DuiLib::TImageReference ref = DuiLib::ParseImageReference(reference);
  if (!ref.parsed) return false;
  cairo_surface_t* image = ref.mask.empty() ? Image(ref.file) : MaskedImage(ref.file, ref.mask);
  if (!image) return false;
  int iw = cairo_image_surface_get_width(image);
  int ih = cairo_image_surface_get_height(image);

  // dest is relative to the control, source is a part of the picture, both "left,top,right,bottom".
  RECT dst = rc;
  if (HasRect(ref.dest)) {
    RECT d = DuiLib::ParseRect(ref.dest.c_str());
    // In a control at 10,10,50,50 a dest of 0,0,100,20 becomes 10,10,110,30, and its right edge is
    // then pulled back to 50. The picture is squeezed into the smaller rectangle, not cropped.
    dst = RECT{rc.left + d.left, rc.top + d.top, rc.left + d.right, rc.top + d.bottom};
    dst.right = std::min(dst.right, rc.right);
    dst.bottom = std::min(dst.bottom, rc.bottom);
  }
  RECT src{0, 0, iw, ih};
  if (HasRect(ref.source)) {
    RECT s = DuiLib::ParseRect(ref.source.c_str());
    // Holding the source inside the picture keeps transparent pixels from beyond its edge out of
    // the drawing. A source wholly outside collapses to zero size and ends at the test below.
    src = RECT{std::clamp<LONG>(s.left, 0, iw), std::clamp<LONG>(s.top, 0, ih), std::clamp<LONG>(s.right, 0, iw),
               std::clamp<LONG>(s.bottom, 0, ih)};
  }
  if (Width(src) == 0 || Height(src) == 0 || Width(dst) == 0 || Height(dst) == 0) return true;
  double alpha = 1.0;
  // Fade is a decimal opacity from 0 to 255: "128" gives about 0.5, values outside are clamped,
  // and text that is no number reads as 0, which makes the picture invisible.
  if (!ref.fade.empty()) alpha = std::clamp(std::wcstol(ref.fade.c_str(), nullptr, 10), 0L, 255L) / 255.0;

  // corner: the edges of the picture that keep their size; the middle stretches (nine parts).
  RECT c{0, 0, 0, 0};
  if (HasRect(ref.corner)) c = DuiLib::ParseRect(ref.corner.c_str());
  // Left and top are served first, and right and bottom get what remains, so the two never exceed
  // the source or the destination. Corners of 8 and 8 on a destination 10 wide become 8 and 2.
  // This keeps the cut positions below in ascending order.
  c.left = std::clamp<LONG>(c.left, 0, std::min(Width(src), Width(dst)));
  c.right = std::clamp<LONG>(c.right, 0, std::min(Width(src), Width(dst)) - c.left);
  c.top = std::clamp<LONG>(c.top, 0, std::min(Height(src), Height(dst)));
  c.bottom = std::clamp<LONG>(c.bottom, 0, std::min(Height(src), Height(dst)) - c.top);
  // Four cuts bound three parts on each axis. A source from 0 to 30 with corners of 5 is cut at 0,
  // 5, 25, 30 and a destination from 100 to 200 at 100, 105, 195, 200, so the middle 20 pixels
  // stretch to 90. Without corners the outer parts are empty, Blit skips them, and the centre
  // carries the whole picture.
  const double sxs[4] = {double(src.left), double(src.left + c.left), double(src.right - c.right), double(src.right)};
  const double sys[4] = {double(src.top), double(src.top + c.top), double(src.bottom - c.bottom), double(src.bottom)};
  const double dxs[4] = {double(dst.left), double(dst.left + c.left), double(dst.right - c.right), double(dst.right)};
  const double dys[4] = {double(dst.top), double(dst.top + c.top), double(dst.bottom - c.bottom), double(dst.bottom)};
  // hole: the middle part is left out; xtiled, ytiled: the middle repeats instead of stretching.
  const bool hole = IsTrue(ref.hole), tileX = IsTrue(ref.xtiled), tileY = IsTrue(ref.ytiled);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (hole && row == 1 && col == 1) continue;
      const double sw = sxs[col + 1] - sxs[col], sh = sys[row + 1] - sys[row];
      const double dw = dxs[col + 1] - dxs[col], dh = dys[row + 1] - dys[row];
      // Tiling along x applies to the whole middle column, top and bottom edges included, and
      // tiling along y to the whole middle row; the four corners are never tiled.
      const bool tx = tileX && col == 1, ty = tileY && row == 1;
      if (tx || ty) {
        TileBlit(m_cr, image, sxs[col], sys[row], sw, sh, dxs[col], dys[row], dw, dh, alpha, tx, ty);
      } else {
        Blit(m_cr, image, sxs[col], sys[row], sw, sh, dxs[col], dys[row], dw, dh, alpha);
      }
    }
  }
  return true;
}

// Joins all items into one UTF-8 string, with Pango attributes over byte ranges and a placeholder
// character for each gap or picture. The layout is then measured to find its origin x, y, and
// everything after that is placed relative to it. The painting order matters: selection, glyphs,
// caret, then embedded pictures over their placeholders.
void CairoRenderer::DrawText(const RECT& rc, const DuiLib::TDrawText& text) {
  if (text.items.empty() || Width(rc) == 0 || Height(rc) == 0) return;
  const bool marks = text.caret >= 0 || text.selStart != text.selEnd;
  std::string utf8;
  PangoAttrList* attrs = pango_attr_list_new();
  struct Inline {
    int index;
    std::wstring image;
    int width, height;
    const DuiLib::TDrawTextItem* pixels;  // an object's own picture in place of a skin image
  };
  std::vector<Inline> inlines;
  // The range ends at the current end of utf8, so an item's text must be appended before its
  // attributes are added. The list takes ownership of each attribute.
  auto add = [&](PangoAttribute* attr, size_t start) {
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(utf8.size());
    pango_attr_list_insert(attrs, attr);
  };
  static const char kObject[] = "\xEF\xBF\xBC";  // U+FFFC holds the place of a gap or an image
  // Where each character of the items starts in the UTF-8 text, for the selection and the caret.
  std::vector<int> byteOfChar;
  for (const DuiLib::TDrawTextItem& item : text.items) {
    size_t start = utf8.size();
    int shapeW = 0, shapeH = 0;
    switch (item.kind) {
      case DuiLib::TDrawTextItem::kText:
        // Characters are converted singly so that the byte offset of each is known. "aé中" records
        // 0, 1 and 3, and the end of the text would be 6.
        for (wchar_t c : item.text) {
          byteOfChar.push_back(static_cast<int>(utf8.size()));
          utf8 += utf::Utf8FromWide(std::wstring(1, c));
        }
        break;
      case DuiLib::TDrawTextItem::kNewLine:
        byteOfChar.push_back(static_cast<int>(utf8.size()));
        utf8 += "\n";
        break;
      case DuiLib::TDrawTextItem::kGap:
        byteOfChar.push_back(static_cast<int>(utf8.size()));
        utf8 += kObject;
        shapeW = std::max(0, item.gap);
        // A height of 1 adds almost nothing to the line, yet it makes the shape test below succeed
        // for a gap of 0, so the placeholder's own glyph does not show.
        shapeH = 1;
        break;
      case DuiLib::TDrawTextItem::kImage: {
        DuiLib::TImageReference ref = DuiLib::ParseImageReference(item.image);
        cairo_surface_t* image = ref.parsed ? Image(ref.file) : nullptr;
        // This continues the item loop, not just the switch: a picture that cannot be had leaves
        // neither a placeholder nor an entry in byteOfChar.
        if (!image) continue;
        shapeW = cairo_image_surface_get_width(image);
        shapeH = cairo_image_surface_get_height(image);
        if (!ref.source.empty()) {
          RECT s = DuiLib::ParseRect(ref.source.c_str());
          shapeW = Width(s);
          shapeH = Height(s);
        }
        inlines.push_back(Inline{static_cast<int>(utf8.size()), item.image, shapeW, shapeH, nullptr});
        byteOfChar.push_back(static_cast<int>(utf8.size()));
        utf8 += kObject;
        break;
      }
      case DuiLib::TDrawTextItem::kPixels:
        if (!item.pixels || item.width <= 0 || item.height <= 0) continue;
        shapeW = item.width;
        shapeH = item.height;
        // The pointer refers into the caller's text, which outlives this local list, so the pixels
        // need no copy.
        inlines.push_back(Inline{static_cast<int>(utf8.size()), L"", shapeW, shapeH, &item});
        byteOfChar.push_back(static_cast<int>(utf8.size()));
        utf8 += kObject;
        break;
    }
    if (utf8.size() == start) continue;
    std::string family = utf::Utf8FromWide(item.face);
    // Pango takes a comma-separated list in order of preference, so the item's own face goes
    // first. An empty face must not leave a leading comma.
    family += family.empty() ? kFallbackFaces : std::string(",") + kFallbackFaces;
    add(pango_attr_family_new(family.c_str()), start);
    // An absolute size is in pixels and not in points, so the screen resolution does not change
    // it. Pango counts in units of 1/1024, which makes size 12 into 12288.
    add(pango_attr_size_new_absolute(std::max(1, item.size) * PANGO_SCALE), start);
    add(pango_attr_weight_new(item.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), start);
    add(pango_attr_style_new(item.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), start);
    if (item.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start);
    // Multiplying by 257 spreads 8 bits over 16 exactly: 0xFF becomes 0xFFFF and 0x80 becomes
    // 0x8080. The colour's alpha byte plays no part in the text.
    add(pango_attr_foreground_new(static_cast<guint16>(((item.color >> 16) & 0xFF) * 257),
                                  static_cast<guint16>(((item.color >> 8) & 0xFF) * 257),
                                  static_cast<guint16>((item.color & 0xFF) * 257)),
        start);
    if (shapeW > 0 || shapeH > 0) {
      // Pango measures y downwards from the baseline, so the negative top stands the shape on it:
      // a picture 20 pixels high reaches from -20 to 0.
      PangoRectangle ink{0, -shapeH * PANGO_SCALE, shapeW * PANGO_SCALE, shapeH * PANGO_SCALE};
      add(pango_attr_shape_new(&ink, &ink), start);
    }
  }

  PangoLayout* layout = pango_cairo_create_layout(m_cr);
  // Grey antialiasing without hinting: the same pixels on every machine with the same font.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // The font options were changed on the context after the layout was made, and the layout has to
  // be told to drop what it derived from the old ones.
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  const bool single = (text.style & DT_SINGLELINE) != 0;
  if (single) {
    // In this mode a newline item does not start a new line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    if (text.style & DT_END_ELLIPSIS) {
      // Ellipsizing needs a width to work against. Without DT_END_ELLIPSIS a long single line
      // keeps its full length and is cut by the clip.
      pango_layout_set_width(layout, Width(rc) * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  } else {
    pango_layout_set_width(layout, Width(rc) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  double x = rc.left;
  if (single || pango_layout_get_width(layout) < 0) {
    // A single line is aligned by moving its origin: a text 40 wide in a box of 100 starts 30
    // pixels in. Wrapped text has a layout width, so Pango aligns each of its lines instead.
    if (text.style & DT_CENTER) x = rc.left + (Width(rc) - logical.width) / 2.0;
    else if (text.style & DT_RIGHT) x = rc.right - logical.width;
  } else {
    pango_layout_set_alignment(layout, (text.style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (text.style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
  }
  double y = rc.top;
  if (text.style & DT_VCENTER) y = rc.top + (Height(rc) - logical.height) / 2.0;
  else if (text.style & DT_BOTTOM) y = rc.bottom - logical.height;
  // Overrides the vertical alignment when the text is too tall. A text 300 high in a box from 0 to
  // 100 starts at -200, so its last lines show and the clip cuts off the start.
  if (text.keepEnd && logical.height > Height(rc)) y = rc.bottom - logical.height;

  cairo_save(m_cr);
  cairo_rectangle(m_cr, rc.left, rc.top, Width(rc), Height(rc));
  cairo_clip(m_cr);
  // The extra entry is the end of the text, which lets a caret or a selection end stand after the
  // last character. It also keeps the list from being empty, which the clamp in byteAt depends on.
  byteOfChar.push_back(static_cast<int>(utf8.size()));
  auto byteAt = [&](long index) {
    return byteOfChar[static_cast<size_t>(std::clamp<long>(index, 0, static_cast<long>(byteOfChar.size()) - 1))];
  };
  if (marks && text.selStart >= 0 && text.selEnd > text.selStart) {
    // The selection: the ranges each line holds of it, under the text.
    int from = byteAt(text.selStart), to = byteAt(text.selEnd);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle lineRect;
      pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
      int* ranges = nullptr;
      int count = 0;
      // Yields count pairs of left and right edges in Pango units; a line that mixes writing
      // directions can have several. The array is allocated by Pango and has to be freed for each
      // line.
      pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
      SetColor(m_cr, text.selectionColor);
      for (int i = 0; i < count; ++i) {
        double left = x + ranges[2 * i] / double(PANGO_SCALE), right = x + ranges[2 * i + 1] / double(PANGO_SCALE);
        cairo_rectangle(m_cr, left, y + lineRect.y / double(PANGO_SCALE), right - left,
                        lineRect.height / double(PANGO_SCALE));
      }
      cairo_fill(m_cr);
      g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  cairo_move_to(m_cr, x, y);
  pango_cairo_show_layout(m_cr, layout);
  if (marks && text.caret >= 0) {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, byteAt(text.caret), &strong, nullptr);
    // A line one pixel wide fills a pixel column only when centred on it: 12.3 becomes 12.5 and
    // covers 12 to 13. On a whole number it would smear over two columns.
    double cx = std::floor(x + strong.x / double(PANGO_SCALE)) + 0.5;
    double top = y + strong.y / double(PANGO_SCALE);
    double height = strong.height / double(PANGO_SCALE);
    if (height <= 0) height = Height(rc);
    cairo_save(m_cr);
    // The alpha is forced to full, because the glyphs ignore that byte and an item colour without
    // it would give an invisible caret.
    SetColor(m_cr, text.items.front().color | 0xFF000000u);
    cairo_set_line_width(m_cr, 1);
    cairo_move_to(m_cr, cx, top);
    cairo_line_to(m_cr, cx, top + height);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
  }
  for (const Inline& in : inlines) {
    PangoRectangle pos;
    // The index is the byte offset of the placeholder, and the layout answers with the box it
    // reserved there, relative to its own origin.
    pango_layout_index_to_pos(layout, in.index, &pos);
    double ix = x + pos.x / double(PANGO_SCALE);
    double iy = y + (pos.y + pos.height) / double(PANGO_SCALE) - in.height;
    // Truncating to whole pixels keeps a picture drawn at its own size from being blurred by a
    // fractional offset.
    RECT at{static_cast<LONG>(ix), static_cast<LONG>(iy), static_cast<LONG>(ix) + in.width,
            static_cast<LONG>(iy) + in.height};
    if (in.pixels) {
      // Only what shows: a long conversation scrolled to its end has most pictures above it.
      if (at.bottom > rc.top && at.top < rc.bottom && at.right > rc.left && at.left < rc.right) {
        DrawObjectPixels(at, *in.pixels);
      }
      continue;
    }
    DrawImage(at, in.image);
  }
  // Restored only after the pictures, so the clip to rc holds for them too.
  cairo_restore(m_cr);
  g_object_unref(layout);
}

// An embedded object's picture, blended over what is under it by its own alpha.
void CairoRenderer::DrawObjectPixels(const RECT& rc, const DuiLib::TDrawTextItem& item) {
  const int width = item.pixelWidth, height = item.pixelHeight;
  if (width <= 0 || height <= 0 || !item.pixels) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports a failed creation through an error surface, not a null pointer, and that surface
  // is released like any other.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    // Source rows are packed, width pixels each, while cairo's rows follow its own stride.
    const uint32_t* from = item.pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = from[x];
      const uint32_t a = p >> 24;
      if (a == 0xFF) {
        row[x] = p;
        continue;
      }
      // cairo keeps its colours multiplied by their alpha.
      auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
    }
  }
  cairo_surface_mark_dirty(image);
  Blit(m_cr, image, 0, 0, width, height, rc.left, rc.top, Width(rc), Height(rc), 1.0);
  cairo_surface_destroy(image);
}

// The stride is in bytes, as the cast below shows. RGB24 ignores the top byte of each pixel, so
// the picture is drawn opaque whatever its alpha holds.
void CairoRenderer::DrawPixels(const RECT& rc, int width, int height, const uint32_t* pixels, size_t stride) {
  if (width <= 0 || height <= 0 || !pixels) return;
  int cairoStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  std::vector<unsigned char> copy(static_cast<size_t>(cairoStride) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    std::memcpy(copy.data() + static_cast<size_t>(row) * static_cast<size_t>(cairoStride),
                reinterpret_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * stride,
                static_cast<size_t>(width) * 4);
  }
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_RGB24, width, height, cairoStride);
  Blit(m_cr, image, 0, 0, width, height, rc.left, rc.top, Width(rc), Height(rc), 1.0);
  // The surface borrows the memory of copy, so it has to go before the vector does. Blit has
  // already restored the context, which leaves no pattern referring to it.
  cairo_surface_destroy(image);
}

// Copies the rows without cairo's padding, so pixel x, y is at y * width + x. The colours stay
// multiplied by their alpha, as cairo holds them.
Picture CairoRenderer::Snapshot() {
  cairo_surface_flush(m_surface);
  Picture picture;
  picture.width = cairo_image_surface_get_width(m_surface);
  picture.height = cairo_image_surface_get_height(m_surface);
  int stride = cairo_image_surface_get_stride(m_surface);
  const unsigned char* data = cairo_image_surface_get_data(m_surface);
  picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  for (int row = 0; row < picture.height; ++row) {
    std::memcpy(&picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width)],
                data + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(picture.width) * 4);
  }
  return picture;
}

// The error text is written only on failure, and callers that do not want it may pass null.
bool CairoRenderer::WritePng(const std::string& path, std::string* error) {
  cairo_surface_flush(m_surface);
  cairo_status_t status = cairo_surface_write_to_png(m_surface, path.c_str());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
  return false;
}

}  // namespace dui_draw
