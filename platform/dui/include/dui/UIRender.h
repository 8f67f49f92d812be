// What the paint pass hands a drawing backend. The controls say what to draw (colours, skin
// images by reference, texts with their fonts, pixels of a hosted window); a backend turns that
// into pixels. Without a backend the paint pass draws nothing, as the headless windows need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace DuiLib {

struct TFontInfo;

// One piece of a text as it is drawn: the markup already resolved to fonts and colours.
struct TDrawTextItem {
  enum Kind { kText, kImage, kGap, kNewLine, kPixels };
  Kind kind = kText;
  std::wstring text;   // kText
  std::wstring image;  // kImage: a skin image reference, drawn inline
  int gap = 0;         // kGap: pixels
  // kPixels: a picture of the text's own (an embedded object), 0xAARRGGBB rows top-down, alpha
  // not premultiplied, stretched onto a place of width × height in the line.
  const uint32_t* pixels = nullptr;
  int pixelWidth = 0, pixelHeight = 0;
  int width = 0, height = 0;
  std::wstring face;   // font family
  int size = 12;       // pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
  DWORD color = 0xFF000000;  // ARGB
};

struct TDrawText {
  std::vector<TDrawTextItem> items;
  UINT style = 0;           // DT_ flags: alignment, single line, end ellipsis
  bool keepEnd = false;     // when the text is taller than its place, its end shows
  // An edit's selection and caret, as character offsets into the text of all items (-1: none).
  long selStart = -1, selEnd = -1;
  long caret = -1;
  DWORD selectionColor = 0x663399FF;  // ARGB, laid under the selected characters
};

class IRenderUI {
 public:
  virtual ~IRenderUI() = default;
  // Drawing is cut to the intersection of the pushed rectangles.
  virtual void PushClip(const RECT& rc) = 0;
  virtual void PopClip() = 0;
  virtual void FillRect(const RECT& rc, DWORD argb) = 0;
  // A frame of that width inside the rectangle; round when corner has a size.
  virtual void DrawBorder(const RECT& rc, int size, DWORD argb, SIZE corner = SIZE{0, 0}) = 0;
  // A skin image reference ("x.png" or "file='x.png' source='..' corner='..' dest='..' fade='..'")
  // drawn for a control at rc; false when the image cannot be read.
  virtual bool DrawImage(const RECT& rc, const std::wstring& reference) = 0;
  virtual void DrawText(const RECT& rc, const TDrawText& text) = 0;
  // Pixels as 0x00RRGGBB, rows top-down, stretched to rc.
  virtual void DrawPixels(const RECT& rc, int width, int height, const uint32_t* pixels, size_t stride) = 0;
};

// The pixels a window's device context holds (what was blitted onto it), 0x00RRGGBB rows
// top-down; false when the window has none to read.
bool ReadWindowPixels(HWND window, int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace DuiLib
