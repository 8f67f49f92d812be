// The agent's chat font and its text forms: the short form kept in settings and chat records
// ("c:0xff s:12 n:宋体 b:1"), the long item form sent in chat messages, CSS for the history page
// and the rich-edit character format of the chat controls.
#pragma once

#include <map>
#include <string>

#include "richedit.h"
#include "windows.h"

class CZTChatFont {
 public:
  static constexpr int kDefaultSize = 12;
  static const wchar_t* const kDefaultFace;

  CZTChatFont();

  COLORREF m_color;  // red in the low byte
  std::wstring m_face;
  int m_size;  // pixels
  bool m_bold;
  bool m_italic;
  bool m_underline;

  // "c:" + "0x%x" colour, " s:" size, " n:" face, then " b:1", " i:1", " u:1" for set styles.
  std::wstring ToShortText() const;
  // Reads the short form; parts that are missing or unreadable keep their current values.
  void FromShortText(const std::wstring& text);

  // The items font_color, font_name, font_size, bold, italic, underline joined by the item
  // separator (no separator before the first).
  std::wstring ToText() const;
  // The same items, each preceded by the separator, appended to a message text.
  void AppendItems(std::wstring& message) const;
  void FromText(const std::wstring& text);
  // Reads the font keys of parsed message items; missing keys keep their current values.
  void FromMap(const std::map<std::wstring, std::wstring>& items);

  // "color:#%06x;font-family:%s;font-size:%dpx;font-weight:%s;%s%s" with the colour as RGB.
  std::wstring ToCss() const;
  void ToCharFormat(CHARFORMAT2W& format) const;
};
