// The rich edit's text model, sliders, and the sizes read from image files.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "dui_fixture.h"

namespace dui_test {
namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;
using DuiLib::CRichEditUI;
using DuiLib::RichCharFormat;

// Exercises the rich edit mostly as a bare object, selecting with SetSel and then changing text,
// format or objects at that selection; windows come in where keys, the clipboard or notifications
// matter. Two tests apply long pseudo-random runs of edits both to the real code and to a plain
// vector with one entry per character, and compare the two after each step. Their seeds are fixed,
// so a failing step number can be reproduced. The last part checks sizes read from image bytes,
// good and damaged. Picture is an embedded object that only describes itself by name.
struct Picture : DuiLib::IRichEditObject {
  explicit Picture(std::wstring name) : m_name(std::move(name)) {}
  std::wstring Describe() const override { return L"[" + m_name + L"]"; }
  std::wstring m_name;
};

class ControlsTest : public SkinTest {};

TEST_F(ControlsTest, TheRichEditKeepsFormatsObjectsAndLinks) {
  CRichEditUI edit;
  edit.SetText(L"hello world");
  // The end of a selection is exclusive: 6 to 11 is "world", so the space at 5 keeps the default
  // format.
  edit.SetSel(6, 11);
  RichCharFormat red;
  red.color = 0xFF0000;
  red.bold = true;
  edit.SetSelectionCharFormat(red);
  EXPECT_EQ(edit.GetCharFormat(5), RichCharFormat());
  EXPECT_EQ(edit.GetCharFormat(6), red);
  // -1, -1 puts the caret at the end of the text.
  edit.SetSel(-1, -1);
  edit.ReplaceSel(L" again");  // typed after red text takes its format
  EXPECT_EQ(edit.GetCharFormat(12), red);
  edit.SetSel(5, 5);
  edit.InsertObject(std::make_shared<Picture>(L"smile.gif"));
  // An object takes one character's place: 11 + 6 typed + 1 makes 18. In the plain text that one
  // character is replaced by the object's description.
  EXPECT_EQ(edit.GetTextLength(), 18);
  EXPECT_EQ(edit.GetObjectPositions(), std::vector<long>{5});
  EXPECT_EQ(edit.GetPlainText(), L"hello[smile.gif] world again");
  // Takes out the "o" at 4, the object at 5 and the space at 6, which joins "hell" to "world
  // again".
  edit.SetSel(4, 7);  // deleting across the object removes it
  edit.ReplaceSel(L"");
  EXPECT_EQ(edit.GetObjectCount(), 0);
  EXPECT_EQ(std::wstring(edit.GetText()), L"hellworld again");

  edit.SetText(L"see www.example.test and\nhttp://a.test/x now");
  EXPECT_EQ(std::wstring(edit.GetText()), L"see www.example.test and\rhttp://a.test/x now");  // paragraphs
  EXPECT_TRUE(edit.GetLinks().empty());
  // Detection works on text already there, without setting it again. A target is the address as
  // written, so one starting with www gets no scheme.
  edit.SetAutoURLDetect(true);
  std::vector<std::wstring> targets;
  for (const auto& link : edit.GetLinks()) targets.push_back(link.target);
  EXPECT_EQ(targets, (std::vector<std::wstring>{L"www.example.test", L"http://a.test/x"}));
  // The limit cuts text set by code to its first 10 characters, and an insertion into a full edit
  // adds nothing.
  edit.SetLimitText(10);
  edit.SetText(L"0123456789abc");
  EXPECT_EQ(edit.GetTextLength(), 10);
  edit.ReplaceSel(L"more");
  EXPECT_EQ(edit.GetTextLength(), 10);
}

// Runs of formats answer as a format for every position would, whatever is inserted, erased
// or assigned where, and keep as few runs as the values allow.
TEST(RichRuns, AnswerAsAValueForEveryPositionWould) {
  DuiLib::RichRuns<int> runs;
  std::vector<int> model;
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so the result is taken from higher
    // ones. The bound must not be 0.
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    const size_t size = model.size();
    // Just three values, so that neighbours are often equal and runs have to merge as well as
    // split.
    const int value = static_cast<int>(next(3));
    const uint32_t op = next(3);
    // An empty model can only be inserted into; this also keeps next(size) below from dividing by
    // zero.
    if (op == 0 || size == 0) {
      const size_t pos = next(static_cast<uint32_t>(size + 1)), count = next(20);
      runs.insert(pos, count, value);
      model.insert(model.begin() + static_cast<long>(pos), count, value);
    } else {
      // The end may equal the start or the size, so empty ranges and ranges up to the last
      // position both occur. With size 10 and start 7, the end is 7 to 10.
      const size_t start = next(static_cast<uint32_t>(size)), end = start + next(static_cast<uint32_t>(size - start + 1));
      if (op == 1) {
        runs.erase(start, end);
        model.erase(model.begin() + static_cast<long>(start), model.begin() + static_cast<long>(end));
      } else {
        runs.assign(start, end, value);
        std::fill(model.begin() + static_cast<long>(start), model.begin() + static_cast<long>(end), value);
      }
    }
    ASSERT_EQ(runs.size(), model.size()) << "step " << step;
    // Counts the fewest runs that can hold the model: 1, 1, 2 needs two. Equality with RunCount
    // shows that equal neighbours were merged and no empty run was left behind.
    size_t changes = model.empty() ? 0 : 1;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(runs[i], model[i]) << "step " << step << " position " << i;
      if (i > 0 && model[i] != model[i - 1]) ++changes;
    }
    // Read backwards too, as the controls do around the caret.
    for (size_t i = model.size(); i-- > 0;) ASSERT_EQ(runs[i], model[i]) << "step " << step << " position " << i;
    ASSERT_EQ(runs.RunCount(), changes) << "step " << step;
  }
}

// Embedded objects keep their characters' places through insertions and deletions anywhere.
TEST_F(ControlsTest, ObjectsMoveWithTheirCharacters) {
  CRichEditUI edit;
  std::vector<bool> model;  // true where an object stands
  uint32_t seed = 777;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 2000; ++step) {
    const long size = static_cast<long>(model.size());
    const uint32_t op = next(3);
    if (op == 0) {
      const long pos = static_cast<long>(next(static_cast<uint32_t>(size + 1)));
      const std::wstring text(next(4) + 1, L'x');
      edit.SetSel(pos, pos);
      edit.ReplaceSel(text.c_str());
      model.insert(model.begin() + pos, text.size(), false);
    } else if (op == 1) {
      const long pos = static_cast<long>(next(static_cast<uint32_t>(size + 1)));
      edit.SetSel(pos, pos);
      edit.InsertObject(std::make_shared<Picture>(L"p.gif"));
      model.insert(model.begin() + pos, true);
    } else if (size > 0) {
      const long start = static_cast<long>(next(static_cast<uint32_t>(size)));
      // At most three characters go at once, fewer near the end, so the text tends to grow and
      // objects are not wiped out in bulk. With size 10 and start 9, the end is 9 or 10.
      const long end = start + static_cast<long>(next(static_cast<uint32_t>(std::min<long>(size - start, 3) + 1)));
      edit.SetSel(start, end);
      edit.ReplaceSel(L"");
      model.erase(model.begin() + start, model.begin() + end);
    }
    std::vector<long> expected;
    for (size_t i = 0; i < model.size(); ++i) {
      if (model[i]) expected.push_back(static_cast<long>(i));
    }
    ASSERT_EQ(edit.GetObjectPositions(), expected) << "step " << step;
  }
}

// A long line in one format costs its characters and a run, not a format for every character.
TEST_F(ControlsTest, ALongLineInOneFormatKeepsOneFormatRun) {
  // Derived from the control to reach its run containers, which have no public count.
  struct Inspected : CRichEditUI {
    size_t FormatRuns() const { return m_formats.RunCount(); }
    size_t ParagraphRuns() const { return m_paras.RunCount(); }
  } edit;
  edit.SetText(L"title\n");
  RichCharFormat blue;
  blue.color = 0x0000FF;
  edit.SetSel(-1, -1);
  // Nothing is selected, so the format goes to what is typed next at the caret and leaves "title"
  // alone.
  edit.SetSelectionCharFormat(blue);
  edit.ReplaceSel(std::wstring(1000000, L'x').c_str());
  // Five letters, one paragraph break and a million characters. The format runs are then the 6
  // default characters and the blue rest.
  EXPECT_EQ(edit.GetTextLength(), 1000006);
  EXPECT_EQ(edit.GetCharFormat(999999), blue);
  EXPECT_EQ(edit.GetCharFormat(2), RichCharFormat());
  EXPECT_EQ(edit.FormatRuns(), 2u);
  EXPECT_EQ(edit.ParagraphRuns(), 1u);
}

TEST_F(ControlsTest, TypingCopyAndPasteInARichEdit) {
  WriteSkinFile("rich.xml", R"(<Window size="200,100"><VerticalLayout>
      <RichEdit name="input" height="40"/><RichEdit name="multi" height="40" wantreturn="true"/>
    </VerticalLayout></Window>)");
  TestWindow window(L"rich.xml", false);
  window.CreateShown();
  UiDriver::Pump();
  UiWindow ui(window.GetHWND());
  // Notes from showing the window are dropped here, after the pump has delivered them, so that the
  // ones below come from typing.
  window.m_notes.clear();
  // The line break is typed as the Return key. Without wantreturn it adds no character and is
  // reported as a notification; with it, as in "multi", it starts a new paragraph, stored as \r.
  ASSERT_TRUE(ui.Control(L"input").Type(L"ab\n"));
  EXPECT_EQ(ui.Control(L"input").RawText(), L"ab");
  EXPECT_EQ(window.m_notes.back(), L"return:input");
  ASSERT_TRUE(ui.Control(L"input").Key('A', MK_CONTROL));
  ASSERT_TRUE(ui.Control(L"input").Key('C', MK_CONTROL));
  ASSERT_TRUE(ui.Control(L"multi").Type(L"x\ny"));
  EXPECT_EQ(ui.Control(L"multi").RawText(), L"x\ry");
  // Pastes what was copied from the other control at the caret, which typing left after the "y".
  ASSERT_TRUE(ui.Control(L"multi").Key('V', MK_CONTROL));
  EXPECT_EQ(ui.Control(L"multi").RawText(), L"x\ryab");
  ui.Close();
}

TEST_F(ControlsTest, ASliderMovedByTheUserReportsAndOneSetByCodeDoesNot) {
  WriteSkinFile("slider.xml", R"(<Window size="200,60"><VerticalLayout>
      <Slider name="volume" height="20" min="0" max="100" value="10"/></VerticalLayout></Window>)");
  TestWindow window(L"slider.xml", false);
  window.CreateShown();
  UiDriver::Pump();
  UiWindow ui(window.GetHWND());
  window.m_notes.clear();
  // Set by code, this must leave no note. The two calls after it act as the user, and each gives
  // one, including the move that is clamped from 500 to 100.
  ui.Control(L"volume").as<DuiLib::CSliderUI>(L"Slider")->SetValue(50);
  ASSERT_TRUE(ui.Control(L"volume").SetValue(70));
  ASSERT_TRUE(ui.Control(L"volume").SetValue(500));  // clamped to the range
  EXPECT_EQ(ui.Control(L"volume").as<DuiLib::CSliderUI>(L"Slider")->GetValue(), 100);
  EXPECT_EQ(window.m_notes, (std::vector<std::wstring>{L"valuechanged:volume", L"valuechanged:volume"}));
  ui.Close();
}

// Makes a grey JPEG of the given size in memory, so no such file is needed among the test data.
// Its error handler is libjpeg's standard one, which ends the process on a fatal error.
std::string Jpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and may replace it as it grows. Pointer and size are final
  // only after jpeg_finish_compress, and the caller has to free the buffer, as
  // jpeg_destroy_compress does not.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3, 128);
  // jpeg_write_scanlines advances next_scanline. The same row serves for every line, and all lines
  // must be written before finishing.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  free(out);
  return bytes;
}

TEST_F(ControlsTest, ImageSizesComeFromTheFiles) {
  const std::string data = std::string(AGENTDESK_DUI_TESTDATA) + "/";
  struct Case {
    std::string bytes;
    int width, height;
  };
  const std::string png = testing_support::ReadFile(data + "picture_110x76.png");
  // 33 by 17 is no multiple of a JPEG's 8-pixel blocks, so a size rounded up to whole blocks would
  // show.
  const Case cases[] = {
      {png, 110, 76},
      {testing_support::ReadFile(data + "picture_2x2.gif"), 2, 2},
      {testing_support::ReadFile(data + "picture_8x1.bmp"), 8, 1},
      {Jpeg(33, 17), 33, 17},
  };
  for (const Case& c : cases) {
    auto info = DuiLib::ReadImageInfo(c.bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
  // A bitmap header whose height is the most negative 32-bit number (top-down, no size).
  std::string bmp = testing_support::ReadFile(data + "picture_8x1.bmp");
  // The height stands at offset 22, lowest byte first, so these bytes make -2147483648, whose
  // positive counterpart does not fit in 32 bits. The explicit length 4 is needed because the
  // literal begins with zero bytes.
  bmp.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
  // The PNG is cut after 20 bytes: its width, at 16 to 19, is there but its height is not. The
  // JPEG has a start and no frame, the GIF a signature and no size, and the text no known
  // signature.
  for (const std::string& bad : {png.substr(0, 20), std::string("\xFF\xD8\xFF\xE0 broken", 11), std::string("GIF89a"),
                                 std::string("plain text"), bmp}) {
    EXPECT_FALSE(DuiLib::ReadImageInfo(bad).has_value());
  }
}

}  // namespace
}  // namespace dui_test
