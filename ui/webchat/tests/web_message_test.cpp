// A web visitor's message taken apart: the form chosen, emotion markers with and without pictures,
// addresses and names of pictures, WeChat pictures and file offers, and messages that lack them.
#include <gtest/gtest.h>

#include "ui/webchat/ZTWebMessage.h"

namespace {

// The lookup handed to ParseWebMessage. One marker is named by itself and the other by a file
// name, to show that the name comes from the lookup; an empty result means the marker is no
// emotion and stays as text.
ZTEmotionPicture Faces(const std::wstring& marker) {
  if (marker == L"[微笑]") return {marker, L"C:\\app\\emotion\\def_0.gif"};
  if (marker == L"[a]") return {L"a.gif", L"C:\\app\\emotion\\a.gif"};
  return {};
}

// A picture's name is what follows the last slash of its address, with backslashes and colons
// turned into underscores, so it cannot name another folder. When ".." or nothing is left, the
// name is "picture". A picture address without any slash gives no picture.
TEST(WebMessageTest, FormsAddressesAndNames) {
  struct Case {
    std::wstring text;
    ZTWebMessage::Form form;
    std::wstring url, name;
  } cases[] = {
      {L"plain <b>markup</b> stays", ZTWebMessage::kText, L"", L""},
      {L"x&nbsp;<img src=\"http://h/p/a.png\" />y", ZTWebMessage::kPicture, L"http://h/p/a.png", L"a.png"},
      {L"<img src=\"http://h/p/..\\..\\x.exe\">", ZTWebMessage::kPicture, L"http://h/p/..\\..\\x.exe", L".._.._x.exe"},
      {L"<img src=\"http://h/p/..\">", ZTWebMessage::kPicture, L"http://h/p/..", L"picture"},
      {L"<img src=\"nofolder\">", ZTWebMessage::kNothing, L"", L""},
      {L"<img src=nothing>", ZTWebMessage::kNothing, L"", L""},
      {L"<img src=\"", ZTWebMessage::kNothing, L"", L""},
      {L"<wximg>http://h/w.jpg</wximg>", ZTWebMessage::kWeChat, L"http://h/w.jpg", L""},
      {L"<wximg></wximg>", ZTWebMessage::kNothing, L"", L""},
      {L"<a href=\"http://h/f.zip\">f.zip</a>", ZTWebMessage::kFile, L"http://h/f.zip", L"f.zip"},
      {L"<a href=\"http://h/f\">C:\\boot.ini", ZTWebMessage::kFile, L"http://h/f", L"C__boot.ini"},
      {L"<a href=\"http://h/f\"", ZTWebMessage::kFile, L"http://h/f", L"picture"},
      {L"<a name=x>", ZTWebMessage::kNothing, L"", L""},
  };
  for (const Case& c : cases) {
    const ZTWebMessage message = ParseWebMessage(c.text, Faces);
    // The rows hold only ASCII, so narrowing them character by character loses nothing in the
    // failure text.
    EXPECT_EQ(message.form, c.form) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(message.url, c.url);
    EXPECT_EQ(message.name, c.name);
  }
}

// Each marker found becomes one blank. In two markers side by side the second blank is at 1, and
// one picture before it makes its position 2. Unknown and unclosed markers stay as they are.
TEST(WebMessageTest, EmotionMarkersBecomeBlanksAtTheirPlaces) {
  struct Case {
    std::wstring text, shown;
    std::vector<int> positions;
  } cases[] = {
      {L"hi[微笑]", L"hi ", {2}},
      // Each later emotion counts the pictures before it, as the display holds them.
      {L"[微笑][微笑]", L"  ", {0, 2}},
      {L"[x] [a] [微笑", L"[x]   [微笑", {4}},
      {L"[[a]]", L"[ ]", {1}},
      // A marker around an emotion's blank is none.
      {L"[xy[a]]", L"[xy ]", {3}},
      {L"]][", L"]][", {}},
      {L"a&nbsp;[a]", L"a  ", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const ZTWebMessage message = ParseWebMessage(c.text, Faces);
    EXPECT_EQ(message.form, ZTWebMessage::kText);
    EXPECT_EQ(message.text, c.shown);
    // Stops the test on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(message.emotions.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(message.emotions[i].position, c.positions[i]);
  }
  EXPECT_EQ(ParseWebMessage(L"[微笑]", Faces).emotions[0].path, L"C:\\app\\emotion\\def_0.gif");
  EXPECT_EQ(ParseWebMessage(L"[a]", Faces).emotions[0].name, L"a.gif");
}

}  // namespace
