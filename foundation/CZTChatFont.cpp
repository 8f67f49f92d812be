/*
 * Holds the font of a chat message and converts it between several forms: a short one-line text, a
 * list of message items, CSS and a rich-edit character format. The two readers change an existing
 * font: a missing or unusable colour, face or size leaves the current value in place. The item
 * form is written by AppendItems and read by FromMap, so their keys must stay the same. The CSS
 * and rich-edit forms are only written.
 */
#include "foundation/CZTChatFont.h"

#include <cwchar>

#include "foundation/string_helpers.h"

namespace {

// Colours arrive as decimal COLORREF values; "0x" hex is read too.
COLORREF ParseColor(const std::wstring& text, COLORREF fallback) {
  if (text.empty()) return fallback;
  wchar_t* end = nullptr;
  // Base 0 lets the prefix decide: "255" and "0xff" both give 255. Reading stops at the first
  // character that is no digit, and text with no number at all gives the fallback.
  const unsigned long long value = std::wcstoull(text.c_str(), &end, 0);
  if (end == text.c_str()) return fallback;
  return static_cast<COLORREF>(value & 0xFFFFFFFFu);
}

// The match is exact: "True" or an empty text counts as false.
bool ParseFlag(const std::wstring& text) { return text == L"1" || text == L"true"; }

// Zero and negative sizes count as unusable and give the fallback.
int ParseSize(const std::wstring& text, int fallback) {
  const int size = WStrToInt(text);
  return size > 0 ? size : fallback;
}

bool StripSuffix(std::wstring& text, const wchar_t* suffix) {
  const size_t length = std::wcslen(suffix);
  if (text.size() < length || text.compare(text.size() - length, length, suffix) != 0) {
    return false;
  }
  text.erase(text.size() - length);
  return true;
}

}  // namespace

const wchar_t* const CZTChatFont::kDefaultFace = L"宋体";

CZTChatFont::CZTChatFont()
    : m_color(0),
      m_face(kDefaultFace),
      m_size(kDefaultSize),
      m_bold(false),
      m_italic(false),
      m_underline(false) {}

std::wstring CZTChatFont::ToShortText() const {
  // FromShortText relies on this order: the face comes after colour and size, and only flags that
  // are set follow it.
  std::wstring text = FormatWStr(L"c:0x%x s:%d n:%s", m_color, m_size, m_face.c_str());
  if (m_bold) text += L" b:1";
  if (m_italic) text += L" i:1";
  if (m_underline) text += L" u:1";
  return text;
}

void CZTChatFont::FromShortText(const std::wstring& text) {
  // The face may hold blanks, so the style flags are taken off the end first.
  const size_t facePos = text.find(L" n:");
  std::wstring head = facePos == std::wstring::npos ? text : text.substr(0, facePos);
  if (facePos != std::wstring::npos) {
    std::wstring face = text.substr(facePos + 3);
    bool bold = false, italic = false, underline = false;
    // Repeats until a pass removes nothing, so the flags may stand in any order. "Arial u:1 b:1"
    // loses " b:1", then " u:1", and leaves "Arial".
    for (bool stripped = true; stripped;) {
      stripped = false;
      if (StripSuffix(face, L" b:1")) bold = stripped = true;
      if (StripSuffix(face, L" i:1")) italic = stripped = true;
      if (StripSuffix(face, L" u:1")) underline = stripped = true;
    }
    if (!face.empty()) m_face = face;
    // Once a face part exists, a missing flag means off. Without " n:" the old styles stay.
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
  }
  std::vector<std::wstring> parts;
  SplitWStr(head, L' ', parts);
  for (const std::wstring& part : parts) {
    if (part.compare(0, 2, L"c:") == 0) m_color = ParseColor(part.substr(2), m_color);
    if (part.compare(0, 2, L"s:") == 0) m_size = ParseSize(part.substr(2), m_size);
  }
}

std::wstring CZTChatFont::ToText() const {
  std::wstring text;
  AppendItems(text);
  // AppendItems puts a separator before each item, including the first, so that one is cut off
  // here.
  return text.empty() ? text : text.substr(GetItemSeparator().size());
}

void CZTChatFont::AppendItems(std::wstring& message) const {
  // The leading separator lets the items be added straight after the existing content of a
  // message.
  const std::wstring& sep = GetItemSeparator();
  message += sep + L"font_color:" + std::to_wstring(m_color);
  message += sep + L"font_name:" + m_face;
  message += sep + L"font_size:" + std::to_wstring(m_size);
  message += sep + L"bold:" + (m_bold ? L"1" : L"0");
  message += sep + L"italic:" + (m_italic ? L"1" : L"0");
  message += sep + L"underline:" + (m_underline ? L"1" : L"0");
}

void CZTChatFont::FromText(const std::wstring& text) {
  std::map<std::wstring, std::wstring> items;
  ParseMessageItems(text, items);
  FromMap(items);
}

void CZTChatFont::FromMap(const std::map<std::wstring, std::wstring>& items) {
  auto find = [&items](const wchar_t* key) -> const std::wstring* {
    const auto it = items.find(key);
    return it == items.end() ? nullptr : &it->second;
  };
  // Unlike the short form, an absent style key here keeps the current style.
  if (const std::wstring* v = find(L"font_color")) m_color = ParseColor(*v, m_color);
  if (const std::wstring* v = find(L"font_name")) {
    if (!v->empty()) m_face = *v;
  }
  if (const std::wstring* v = find(L"font_size")) m_size = ParseSize(*v, m_size);
  if (const std::wstring* v = find(L"bold")) m_bold = ParseFlag(*v);
  if (const std::wstring* v = find(L"italic")) m_italic = ParseFlag(*v);
  if (const std::wstring* v = find(L"underline")) m_underline = ParseFlag(*v);
}

std::wstring CZTChatFont::ToCss() const {
  // COLORREF holds red in its lowest byte and CSS wants it highest, so the outer bytes change
  // places: 0x0000FF becomes #ff0000.
  const unsigned rgb = ((m_color & 0xFFu) << 16) | (m_color & 0xFF00u) | ((m_color >> 16) & 0xFFu);
  return FormatWStr(L"color:#%06x;font-family:%s;font-size:%dpx;font-weight:%s;%s%s", rgb,
                    m_face.c_str(), m_size, m_bold ? L"bold" : L"normal",
                    m_italic ? L"font-style:italic;" : L"",
                    m_underline ? L"text-decoration:underline;" : L"");
}

void CZTChatFont::ToCharFormat(CHARFORMAT2W& format) const {
  format = CHARFORMAT2W{};
  format.cbSize = sizeof(CHARFORMAT2W);
  format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                  CFM_UNDERLINE;
  format.crTextColor = m_color;
  // The height is in twips, 1/1440 inch, so at 96 pixels per inch one pixel is 15 twips: size 16
  // gives 240.
  format.yHeight = m_size * 15;
  format.bCharSet = DEFAULT_CHARSET;
  // wcsncpy writes no terminator when the face fills the space, so the last unit is set by hand;
  // longer names are cut to LF_FACESIZE - 1 units.
  std::wcsncpy(format.szFaceName, m_face.c_str(), LF_FACESIZE - 1);
  format.szFaceName[LF_FACESIZE - 1] = L'\0';
  format.dwEffects = ~(CFE_AUTOCOLOR | CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  if (m_bold) format.dwEffects |= CFE_BOLD;
  if (m_italic) format.dwEffects |= CFE_ITALIC;
  if (m_underline) format.dwEffects |= CFE_UNDERLINE;
}
