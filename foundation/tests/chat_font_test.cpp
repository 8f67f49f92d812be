/*
 * Checks that a chat font survives its text forms and converts correctly to CSS and to a rich-edit
 * CHARFORMAT2W. The round-trip tests turn one sample font into text, read that text into a default
 * font and compare field by field. The short form and the CSS are also compared with whole literal
 * strings, so a changed key, order or blank fails here even if writer and reader still agree.
 */
#include "foundation/CZTChatFont.h"

#include <gtest/gtest.h>

#include "foundation/string_helpers.h"

namespace {

// Italic stays at its default, so the sample mixes set and unset flags.
CZTChatFont SampleFont() {
  CZTChatFont font;
  font.m_color = 0x0000FF;  // red
  font.m_face = L"Times New Roman";
  font.m_size = 14;
  font.m_bold = true;
  font.m_underline = true;
  return font;
}

void ExpectSame(const CZTChatFont& a, const CZTChatFont& b) {
  EXPECT_EQ(a.m_color, b.m_color);
  EXPECT_EQ(a.m_face, b.m_face);
  EXPECT_EQ(a.m_size, b.m_size);
  EXPECT_EQ(a.m_bold, b.m_bold);
  EXPECT_EQ(a.m_italic, b.m_italic);
  EXPECT_EQ(a.m_underline, b.m_underline);
}

TEST(ChatFont, DefaultsAndShortForm) {
  const CZTChatFont plain;
  EXPECT_EQ(plain.m_size, 12);
  // Flags that are off leave no item in the short form, so a plain font has no b or u part.
  EXPECT_EQ(plain.ToShortText(), L"c:0x0 s:12 n:宋体");

  const CZTChatFont font = SampleFont();
  EXPECT_EQ(font.ToShortText(), L"c:0xff s:14 n:Times New Roman b:1 u:1");
  CZTChatFont back;
  back.FromShortText(font.ToShortText());
  ExpectSame(back, font);  // a face with blanks survives
}

TEST(ChatFont, ShortFormWithGarbageKeepsDefaults) {
  CZTChatFont font;
  // Three kinds of bad item at once: a colour that is not hex, a negative size and a word without
  // a colon. None may replace a default.
  font.FromShortText(L"c:zz s:-3 junk");
  ExpectSame(font, CZTChatFont());
  font.FromShortText(L"");
  ExpectSame(font, CZTChatFont());
}

TEST(ChatFont, LongFormRoundTripThroughMessageItems) {
  const CZTChatFont font = SampleFont();
  const std::wstring text = font.ToText();
  // The long form writes the colour in decimal, so 0xff becomes 255, while the short form uses
  // hex.
  EXPECT_EQ(text.find(L"font_color:255"), 0u);
  CZTChatFont back;
  back.FromText(text);
  ExpectSame(back, font);

  std::wstring message = L"header:chat_message";
  font.AppendItems(message);
  std::map<std::wstring, std::wstring> items;
  const wchar_t* data = nullptr;
  ParseMessageItems(message, L'\0', items, data);
  EXPECT_EQ(items[L"header"], L"chat_message");
  EXPECT_EQ(items[L"font_name"], L"Times New Roman");
  EXPECT_EQ(items[L"bold"], L"1");
  EXPECT_EQ(items[L"italic"], L"0");

  // Hex colours from a peer are read too; missing keys keep what the font had.
  CZTChatFont fromPeer;
  fromPeer.FromMap({{L"font_color", L"0x00ff00"}, {L"font_name", L"黑体"}});
  EXPECT_EQ(fromPeer.m_color, 0x00ff00u);
  EXPECT_EQ(fromPeer.m_face, L"黑体");
  EXPECT_EQ(fromPeer.m_size, 12);
}

TEST(ChatFont, CssSwapsRedAndBlue) {
  CZTChatFont font = SampleFont();
  font.m_color = 0x123456;  // blue 0x12, green 0x34, red 0x56
  font.m_italic = true;
  // The colour value holds blue in its high byte and CSS wants red first, so 0x123456 becomes
  // #563412.
  EXPECT_EQ(font.ToCss(),
            L"color:#563412;font-family:Times New Roman;font-size:14px;font-weight:bold;"
            L"font-style:italic;text-decoration:underline;");
  EXPECT_EQ(CZTChatFont().ToCss(),
            L"color:#000000;font-family:宋体;font-size:12px;font-weight:normal;");
}

TEST(ChatFont, CharFormat) {
  CHARFORMAT2W format;
  SampleFont().ToCharFormat(format);
  EXPECT_EQ(format.cbSize, sizeof(CHARFORMAT2W));
  EXPECT_EQ(format.dwMask, CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD |
                               CFM_ITALIC | CFM_UNDERLINE);
  // yHeight is in twips, 15 to a pixel at 96 dpi: 14 pixels give 210.
  EXPECT_EQ(format.yHeight, 14 * 15);
  EXPECT_EQ(format.crTextColor, 0xFFu);
  EXPECT_EQ(std::wstring(format.szFaceName), L"Times New Roman");
  // CFE_AUTOCOLOR has to be clear, or the control would ignore crTextColor.
  EXPECT_EQ(format.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR),
            CFE_BOLD | CFE_UNDERLINE);

  CZTChatFont longFace;
  longFace.m_face = std::wstring(40, L'x');
  longFace.ToCharFormat(format);
  // szFaceName has room for 32 units, so a 40-unit name is cut to 31 plus the terminator.
  EXPECT_EQ(std::wstring(format.szFaceName).size(), 31u);
}

}  // namespace
