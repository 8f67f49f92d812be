// A robot chat's entry taken apart: text, line breaks, links with their labels and places,
// pictures with their places and safe names, what is left out, and a deeply nested document.
#include <gtest/gtest.h>

#include <string>

#include "ui/webchat/ZTRobotHistory.h"

namespace {

// A link's label stands in the text with two blanks before it and three after, and the link's
// range starts at the label and ends two places past it: guide.pdf has 9 letters, so 2-13. A link
// without direct text takes the last part of its address as its label, and one without href is
// dropped along with its label. Each picture kept leaves one blank, and its position is the place
// just after that blank: in "a b " they are 2 and 4.
TEST(RobotHistoryTest, TextLinksAndPicturesWithTheirPlaces) {
  struct Case {
    const char* html;
    std::wstring text;
    std::wstring links;     // "target@start-end;" each
    std::wstring pictures;  // "name@position;" each
  } cases[] = {
      {"<p>打印机<br>坏了</p>", L"打印机\n坏了", L"", L""},
      {"<a href=\"http://h/f/guide.pdf\">指南</a>!", L"  指南   !", L"http://h/f/guide.pdf@2-6;", L""},
      {"<a href=\"http://h/f/guide.pdf\"><b>x</b></a>", L"  guide.pdf   ", L"http://h/f/guide.pdf@2-13;", L""},
      {"<a href=\"nofolder\"></a>", L"  nofolder   ", L"nofolder@2-12;", L""},
      {"<a name=x>skipped</a>ok", L"ok", L"", L""},
      {"a<img src=\"http://h/p/x.png\">b<image src=\"http://h/p/..\\y.gif\">", L"a b ", L"",
       L"x.png@2;.._y.gif@4;"},
      {"<img src=\"nofolder.png\"><img>", L"", L"", L""},
      {"<script>alert(1)</script><style>p{}</style><!-- c -->shown", L"shown", L"", L""},
      {"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    const ZTRobotContent content = ParseRobotContent(c.html);
    EXPECT_TRUE(content.parsed);
    EXPECT_EQ(content.text, c.text);
    std::wstring links, pictures;
    for (const auto& link : content.links) {
      // Folding the list into one text checks count, order, targets and places in a single
      // comparison.
      links += link.target + L"@" + std::to_wstring(link.start) + L"-" + std::to_wstring(link.end) + L";";
    }
    for (const auto& picture : content.pictures) pictures += picture.name + L"@" + std::to_wstring(picture.position) + L";";
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST(RobotHistoryTest, ADeeplyNestedDocumentIsWalkedWhole) {
  std::string html;
  // The spans are never closed, so the tree is 10000 levels deep; a walk that recursed once per
  // level could run out of stack.
  for (int i = 0; i < 10000; ++i) html += "<span>";
  html += "deep";
  const ZTRobotContent content = ParseRobotContent(html);
  EXPECT_TRUE(content.parsed);
  EXPECT_EQ(content.text, L"deep");
}

TEST(RobotHistoryTest, TimesAreReadFieldByField) {
  const ZTRobotTime full = ParseRobotTime("2026-12-27 9:05:07");
  EXPECT_EQ(full.year, 2026);
  EXPECT_EQ(full.month, 12);
  EXPECT_EQ(full.day, 27);
  EXPECT_EQ(full.hour, 9);
  EXPECT_EQ(full.minute, 5);
  EXPECT_EQ(full.second, 7);
  // Fields the text does not reach stay 0, so a caller can tell a missing day from a real one.
  const ZTRobotTime part = ParseRobotTime("2026-12");
  EXPECT_EQ(part.month, 12);
  EXPECT_EQ(part.day, 0);
  EXPECT_EQ(ParseRobotTime("no time").year, 0);
}

}  // namespace
