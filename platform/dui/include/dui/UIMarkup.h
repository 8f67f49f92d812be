// The inline markup of label and text controls, parsed into runs: "{a url}..{/a}" links,
// "{i file.png}" images, "{x 10}" gaps, "{f 2}..{/f}" fonts, "{c #FF0000}..{/c}" colours,
// "{b}", "{u}", "{s}" (selected), "{n}" line breaks; the same with angle brackets. A tag that is
// not closed runs to the end of the text; an unknown or broken tag is kept as text.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace DuiLib {

struct TextRun {
  enum Kind { kText, kImage, kGap, kNewLine };
  Kind kind = kText;
  std::wstring text;   // kText
  std::wstring image;  // kImage: the image reference
  int gap = 0;         // kGap: pixels
  int font = -1;       // -1: the control's font
  DWORD color = 0;     // 0: the control's colour
  bool bold = false;
  bool underline = false;
  int link = -1;       // index into the links, -1 outside a link
};

struct ParsedText {
  std::vector<TextRun> runs;
  std::vector<std::wstring> links;  // each link's target (its text when it names none)
  std::wstring plain;               // the visible text without the markup
};

ParsedText ParseTextMarkup(const std::wstring& text);

}  // namespace DuiLib
