// Windows drawn with the cairo backend: fills, borders, skin images with source, dest, corner
// and fade, progress, clipping, texts with markup colours and alignment, a hosted window's DIB,
// and a golden picture of a window of every kind of control.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>

#include <jpeglib.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "dui_draw/CairoRenderer.h"
#include "dui_draw/LivePictures.h"
#include "dui_fixture.h"

namespace dui_test {
namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;

// Colours are 0xAARRGGBB with a full alpha byte. The exact comparisons below therefore also demand
// that the drawn pixel is opaque: a red pixel with a zero alpha would not equal kRed.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A 9 x 9 picture: red 3 x 3 corners, green edges, a blue middle.
std::string NineGridPng() {
  dui_draw::Picture picture{9, 9, std::vector<uint32_t>(81)};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      // Indices 0 to 2 and 6 to 8 are the outer bands, 3 to 5 the middle. (1,1) is in both bands
      // and turns red, (4,1) in one and turns green, (4,4) in neither and turns blue. The layouts
      // rely on this: source='3,3,6,6' picks exactly the blue block, its right and bottom being
      // exclusive.
      bool edgeX = x < 3 || x >= 6, edgeY = y < 3 || y >= 6;
      picture.pixels[static_cast<size_t>(y * 9 + x)] = edgeX && edgeY ? kRed : (edgeX || edgeY ? kGreen : kBlue);
    }
  }
  std::string path = SkinFile("grid.png");
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a string.
  EXPECT_TRUE(dui_draw::WritePng(picture, path, &error)) << error;
  return path;
}

// The rows take 30, 10, 20, 30 and 30 of the 160 pixels, and the last Control, without a height,
// fills the remaining 40. In the first row the widths add up to 190, so nothing is squeezed. The
// tests count on these sizes, so a change here has to be carried into their offsets and counts.
const char* kShapes = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,160">
  <Font id="0" name="Sans" size="14" default="true"/>
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="30">
      <Control name="corner" width="60" bkimage="file='grid.png' corner='3,3,3,3'"/>
      <Control name="source" width="30" bkimage="file='grid.png' source='3,3,6,6'"/>
      <Control name="dest" width="30" bkimage="file='grid.png' dest='10,5,20,15'"/>
      <Control name="fade" width="30" bkimage="file='grid.png' fade='128'"/>
      <Control name="border" width="40" bordersize="2" bordercolor="#FF00FF00" bkcolor="#FF0000FF"/>
    </HorizontalLayout>
    <Progress name="progress" height="10" width="100" value="30" foreimage="file='grid.png' source='3,3,6,6'"/>
    <HorizontalLayout name="clipper" height="20" width="100">
      <Control name="floater" float="true" pos="50,0,150,20" bkcolor="#FFFF0000"/>
    </HorizontalLayout>
    <Label name="red" height="30" showhtml="true" text="{c #FF0000}红色 red{/c}" textcolor="#FF000000"/>
    <Label name="right" height="30" align="right" text="右 right" textcolor="#FF000000"/>
    <Control/>
  </VerticalLayout>
</Window>)";

class DrawTest : public SkinTest {
 protected:
  // The layout goes to dialog.xml on each call and the window is created from that name, so the
  // file has to be written first. The returned UiWindow is built from the handle alone, and
  // nothing here closes the window, which stays open when the test lets go of the result.
  UiWindow Open(const std::string& layout) {
    WriteSkinFile("dialog.xml", layout);
    auto* window = new TestWindow(L"dialog.xml", true);
    window->CreateShown();
    UiDriver::Pump();
    return UiWindow(window->GetHWND());
  }
  // Renders anew on each call, so a test can change the window and compare the picture with one
  // taken earlier. A failed render is recorded without stopping the test, and the picture comes
  // back as RenderWindow left it; tests that depend on its size assert that first.
  dui_draw::Picture Draw(const UiWindow& window) {
    dui_draw::Picture picture;
    std::string error;
    EXPECT_TRUE(dui_draw::RenderWindow(window.hwnd(), &picture, &error)) << error;
    return picture;
  }
  // The colours inside a control's rectangle: how many pixels match.
  static int Count(const dui_draw::Picture& p, const RECT& rc, const std::function<bool(uint32_t)>& match) {
    int n = 0;
    // Right and bottom are exclusive, as usual for a RECT, and are also cut at the picture's size.
    // Left and top are taken as they are, so the rectangle has to start at coordinates of zero or
    // more. An empty rectangle counts 0.
    for (int y = rc.top; y < rc.bottom && y < p.height; ++y) {
      for (int x = rc.left; x < rc.right && x < p.width; ++x) n += match(p.at(x, y)) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(DrawTest, FillsBordersImagesProgressAndClipping) {
  // The picture is written before the window opens, since the layout names grid.png.
  NineGridPng();
  UiWindow window = Open(kShapes);
  dui_draw::Picture p = Draw(window);
  ASSERT_EQ(p.width, 200);
  ASSERT_EQ(p.height, 160);
  // A negative offset counts back from the right or bottom edge. As those edges are exclusive, -1
  // would be the last pixel and -2 the one before it: in the 60 wide "corner" control, dx = -2
  // reads column 58.
  auto at = [&](const wchar_t* name, int dx, int dy) {
    RECT rc = window.Control(name).Pos();
    return p.at(dx >= 0 ? rc.left + dx : rc.right + dx, dy >= 0 ? rc.top + dy : rc.bottom + dy);
  };
  struct Case {
    const wchar_t* control;
    int dx, dy;
    uint32_t colour;
    const char* what;
  };
  // The offsets follow from the layout. With corners of 3 in a 60 x 30 control, the middle spans
  // columns 3 to 56 and rows 3 to 26, so (30,15) is blue. A progress of 30 on a width of 100 fills
  // 30 pixels: column 10 is done, 50 is not. The floater spans 50 to 150 in a parent 100 wide, so
  // 60 shows it and 110 is cut off. The dest point (11,6) is one pixel inside the rectangle's
  // start at (10,5), in the picture's red corner.
  const Case cases[] = {
      {L"corner", 1, 1, kRed, "a corner keeps its size"},
      {L"corner", -2, -2, kRed, "the far corner too"},
      {L"corner", 30, 15, kBlue, "the middle stretches"},
      {L"corner", 30, 1, kGreen, "the top edge stretches along"},
      {L"corner", 1, 15, kGreen, "the left edge stretches down"},
      {L"source", 2, 2, kBlue, "only the part named by source"},
      {L"source", -2, -2, kBlue, "only the part named by source, to the far corner"},
      {L"dest", 2, 2, kWhite, "outside dest nothing is drawn"},
      {L"dest", 11, 6, kRed, "inside dest the picture is"},
      {L"border", 0, 15, kGreen, "the border"},
      {L"border", 1, 15, kGreen, "the border is two pixels wide"},
      {L"border", 5, 15, kBlue, "inside the border the fill"},
      {L"progress", 10, 5, kBlue, "the done part of a progress shows its fore image"},
      {L"progress", 50, 5, kWhite, "the rest does not"},
      {L"clipper", 60, 10, kRed, "a float child inside its parent"},
      {L"clipper", 110, 10, kWhite, "and cut at its parent's edge"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.control, c.dx, c.dy), c.colour) << c.what;
  }
  // Red over white at a fade of 128 of 255: the red channel is 255 in both and stays there, while
  // green falls to 255 - 128 = 127. The tolerance of 2 below takes up rounding.
  uint32_t faded = at(L"fade", 1, 1);
  EXPECT_EQ(faded >> 16 & 0xFF, 0xFFu) << "fade blends the picture with what is below";
  EXPECT_NEAR(static_cast<int>(faded >> 8 & 0xFF), 127, 2);
}

TEST_F(DrawTest, TextsHaveTheirMarkupColoursAndAlignment) {
  UiWindow window = Open(kShapes);
  dui_draw::Picture p = Draw(window);
  RECT red = window.Control(L"red").Pos();
  // Glyph shapes vary with the installed font, so the text is judged by a number of clearly red
  // pixels and not by exact places.
  EXPECT_GT(Count(p, red, [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80; }), 40)
      << "the text in the markup's colour";
  // The control's own colour is black, which would leave pixels low in both red and green.
  // Smoothed edges of red glyphs on white keep a high red channel, so they cannot be mistaken for
  // it, and the count can be exactly 0.
  EXPECT_EQ(Count(p, red, [](uint32_t c) { return (c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) < 60; }), 0)
      << "nothing in the control's own colour";
  RECT right = window.Control(L"right").Pos();
  auto dark = [](uint32_t c) { return (c & 0xFF) < 100; };
  // The halves share the middle column as an exclusive right edge and an inclusive left one, so no
  // pixel is counted twice or left out.
  RECT leftHalf{right.left, right.top, (right.left + right.right) / 2, right.bottom};
  RECT rightHalf{leftHalf.right, right.top, right.right, right.bottom};
  EXPECT_EQ(Count(p, leftHalf, dark), 0) << "right-aligned text leaves the left half empty";
  EXPECT_GT(Count(p, rightHalf, dark), 40);
}

// An empty edit shows its prompt in the prompt colour; a focused one its caret, and the selection
// under the selected characters; a combo draws its arrow image.
TEST_F(DrawTest, EditsShowPromptsCaretsAndSelections) {
  NineGridPng();
  UiWindow window = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,120">
  <Font id="0" name="Sans" size="14" default="true"/>
  <VerticalLayout bkcolor="#FFFFFFFF">
    <Edit name="prompted" height="30" prompttext="账号 account" promptcolor="#FFFF0000"/>
    <Edit name="typed" height="30" textcolor="#FF000000"/>
    <Combo name="combo" height="30" width="30" normalimage="file='grid.png' source='3,3,6,6'"/>
    <Control/>
  </VerticalLayout>
</Window>)");
  auto reddish = [](uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120; };
  // The selection may be a pale blue, so blue has to exceed red by more than 50 besides being
  // strong; white and grey have a difference of about 0 and do not count. The casts to int matter:
  // in unsigned arithmetic a pixel with more red than blue would wrap to a huge difference.
  auto bluish = [](uint32_t c) { return (c & 0xFF) > 200 && static_cast<int>(c & 0xFF) - static_cast<int>((c >> 16) & 0xFF) > 50; };
  RECT prompted = window.Control(L"prompted").Pos(), typed = window.Control(L"typed").Pos();
  dui_draw::Picture before = Draw(window);
  EXPECT_GT(Count(before, prompted, reddish), 20) << "the prompt of the empty edit";
  EXPECT_EQ(Count(before, typed, [](uint32_t c) { return c != kWhite; }), 0) << "an empty edit without a prompt";
  // The source part is the blue block alone, drawn over a control of 30 x 30 = 900 pixels. Asking
  // for more than 400 wants most of the area without fixing every edge pixel.
  EXPECT_GT(Count(before, window.Control(L"combo").Pos(), [](uint32_t c) { return c == kBlue; }), 400);

  ASSERT_TRUE(window.Control(L"typed").Type(L"hello"));
  dui_draw::Picture focused = Draw(window);
  // The caret: a dark column right of the text, of most of the line's height.
  int caretColumn = -1;
  // Columns are searched from the right, so the caret, standing after the text, is met before the
  // letters. A column qualifies with at least 10 dark pixels of the control's 30 rows. If none
  // does, caretColumn stays -1 and the assertion after the loop fails.
  for (int x = typed.right - 1; x >= typed.left && caretColumn < 0; --x) {
    int dark = 0;
    for (int y = typed.top; y < typed.bottom; ++y) dark += (focused.at(x, y) & 0xFF) < 80 ? 1 : 0;
    if (dark >= 10) caretColumn = x;
  }
  ASSERT_GT(caretColumn, typed.left + 20) << "the caret after the typed text";
  EXPECT_EQ(Count(focused, typed, bluish), 0) << "no selection yet";

  // Control+A selects the whole text. The same bluish test that gave 0 a moment ago now has to
  // find more than 100 pixels, so the colour can only come from the selection.
  ASSERT_TRUE(window.Control(L"typed").Key('A', MK_CONTROL));
  dui_draw::Picture selected = Draw(window);
  EXPECT_GT(Count(selected, typed, bluish), 100) << "the selection under the text";
}

// An object embedded in a rich edit's text draws its own picture in its place in the line,
// stretched onto the place it asks for and blended by its alpha; one without a picture shows its
// description, and the text after an object goes on beside it.
TEST_F(DrawTest, RichEditObjectsDrawTheirPicturesInTheirLines) {
  // side is the picture's own size in pixels and place the size it is drawn at; pixels must hold
  // side * side values. GetView hands out a pointer into the vector, so the object has to stay
  // alive and its pixels unchanged while a view is in use. Without pixels it returns false, which
  // leads to the description being shown instead.
  struct Object : DuiLib::IRichEditObject {
    std::vector<uint32_t> pixels;
    int side = 0, place = 0;
    std::wstring Describe() const override { return L"a picture"; }
    bool GetView(DuiLib::RichObjectView* view) const override {
      if (pixels.empty()) return false;
      view->width = view->height = place;
      view->pixelWidth = view->pixelHeight = side;
      view->pixels = pixels.data();
      return true;
    }
  };
  UiWindow window = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,200">
  <Font id="0" name="Sans" size="14" default="true"/>
  <VerticalLayout bkcolor="#FFFFFFFF">
    <RichEdit name="rich" height="200" bkcolor="#FFFFFFFF"/>
  </VerticalLayout>
</Window>)");
  auto* rich = window.Control(L"rich").as<DuiLib::CRichEditUI>(L"RichEdit");
  ASSERT_NE(rich, nullptr);
  // A 10 x 10 picture, blue with a transparent left half, drawn on a 40 x 40 place; a second
  // object without a picture.
  auto shown = std::make_shared<Object>();
  shown->side = 10;
  shown->place = 40;
  for (int y = 0; y < 10; ++y) {
    // The transparent half still carries blue in its colour bytes. A renderer that ignored alpha
    // would paint it blue as well and give about 40 x 40 = 1600 blue pixels instead of 20 x 40 =
    // 800, well beyond the upper limit checked below.
    for (int x = 0; x < 10; ++x) shown->pixels.push_back(x < 5 ? 0x000000FFu : kBlue);
  }
  rich->SetText(L"ab");
  // SetSel(-1, -1) moves the insertion point to the end, so the object lands after "ab". The \r
  // appended later ends that line, which puts the second object on a line of its own.
  rich->SetSel(-1, -1);
  rich->InsertObject(shown);
  rich->AppendText(L"cd\r");
  rich->SetSel(-1, -1);
  rich->InsertObject(std::make_shared<Object>());
  dui_draw::Picture p = Draw(window);
  const RECT rc = window.Control(L"rich").Pos();
  auto blue = [](uint32_t c) { return c == kBlue; };
  const int blues = Count(p, rc, blue);
  // The limits are 570 and 861 around the ideal 800. The lower one allows for columns and rows at
  // the picture's edges that stretching blends with their surroundings, since only exact blue is
  // counted.
  EXPECT_GE(blues, 15 * 38) << "the opaque half of the picture, stretched to 20 x 40";
  EXPECT_LE(blues, 21 * 41) << "and not its transparent half";
  // Where the blue is: after the first characters, with text on both sides of it in its line.
  int left = rc.right, right = rc.left, top = rc.bottom, bottom = rc.top;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (!blue(p.at(x, y))) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  auto dark = [](uint32_t c) { return (c & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100; };
  // The first blue column is the middle of the 40 pixel place, whose transparent half reaches 20
  // pixels further left; "ab" therefore has to end before left - 20. The + 1 on the other bounds
  // turns the last blue row and column into exclusive edges.
  EXPECT_GT(Count(p, RECT{rc.left, top, left - 20, bottom + 1}, dark), 10) << "\"ab\" before the picture";
  EXPECT_GT(Count(p, RECT{right + 1, top, right + 40, bottom + 1}, dark), 10) << "\"cd\" after it";
  // A middle grey has three nearly equal channels between 80 and 200. Smoothed edges of black text
  // could look the same, so the count below looks only beneath the picture's line, where the
  // description is the sole text.
  auto grey = [](uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 80 && r < 200 && std::abs(r - g) < 8 && std::abs(r - b) < 8;
  };
  EXPECT_GT(Count(p, RECT{rc.left, bottom + 1, rc.right, rc.bottom}, grey), 20)
      << "the object without a picture shows its description in grey on the next line";
}

// A running program draws its shown windows at each SIGUSR1 and lists them once they are whole,
// each with the places of its named controls beside it.
TEST_F(DrawTest, WindowsAreDrawnOnRequestWhileTheProgramRuns) {
  UiWindow window = Open(kShapes);
  ASSERT_TRUE(window.Visible());
  const std::string folder = NativeRoot() + "/live";
  std::filesystem::create_directories(folder);
  dui_draw::LivePictures live;
  std::string error;
  // The folder "nowhere" was not created, so Start has to refuse it and say why. The same object
  // is then started on the existing folder: a refused Start must not spoil a later one.
  ASSERT_FALSE(live.Start(NativeRoot() + "/nowhere", &error));
  EXPECT_NE(error.find("is not a folder of this user's"), std::string::npos) << error;
  ASSERT_TRUE(live.Start(folder, &error)) << error;
  // Two rounds check that requests are numbered on from 1 and that the signal is still answered
  // after the first.
  for (int request = 1; request <= 2; ++request) {
    const std::string done = folder + "/" + std::to_string(request) + ".done";
    ASSERT_EQ(raise(SIGUSR1), 0);
    // The messages of this thread have to keep running while it waits, as in a program's own loop.
    // The .done file marks the end of a request, so no picture is read before it exists. The
    // sleeps alone add up to 10 seconds before the wait is given up.
    for (int i = 0; i < 5000 && !std::filesystem::exists(done); ++i) {
      UiDriver::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(std::filesystem::exists(done)) << "request " << request;
    // Masking with all leaves the read, write and execute bits, which must be exactly the owner's
    // read and write: group and others may not see the user's windows.
    EXPECT_EQ(std::filesystem::status(done).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Every shown window of the thread is listed (earlier tests may have left theirs open), each
    // drawn whole; this test's window is among them at its size.
    std::istringstream list(testing_support::ReadFile(done));
    std::string file;
    int listed = 0, ours = 0;
    while (std::getline(list, file)) {
      ++listed;
      // rfind with position 0 tests only the start of the string. For request 2, a shown window's
      // file starts with "2-DuiTestWnd" and a hidden one's with "2-hidden-DuiTestWnd"; a file left
      // from request 1 would match neither.
      const bool shown = file.rfind(std::to_string(request) + "-DuiTestWnd", 0) == 0;
      EXPECT_TRUE(shown || file.rfind(std::to_string(request) + "-hidden-DuiTestWnd", 0) == 0) << file;
      dui_draw::Picture drawn;
      ASSERT_TRUE(dui_draw::ReadPng(folder + "/" + file, &drawn, &error)) << error;
      EXPECT_EQ(std::filesystem::status(folder + "/" + file).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      // Beside the picture: where its named controls are, so the demo can point at them. The
      // list of this test's window starts with its handle (another shown window of an earlier
      // test may have its size).
      const std::string controls = testing_support::ReadFile(folder + "/" + file.substr(0, file.size() - 4) + ".controls");
      // The closing tab is part of the match: without it, a handle 12 would also match a window
      // whose handle is 123.
      const std::string handle = "#window\t" + std::to_string(reinterpret_cast<uintptr_t>(window.hwnd())) + "\t";
      const bool mine = shown && controls.rfind(handle, 0) == 0;
      if (mine) {
        EXPECT_EQ(drawn.width, 200);
        EXPECT_EQ(drawn.height, 160);
      }
      ours += mine ? 1 : 0;
      if (mine) {
        // The line holds left, top, right and bottom in the window's own coordinates. The controls
        // before "border" take 60 + 30 + 30 + 30 = 150 pixels, so it ends in 150, 0, 190 and 30,
        // separated by tabs. The newline is matched too, so a longer last number would not pass.
        const RECT rc = window.Control(L"border").Pos();
        const std::string line = "border\t0\t" + std::to_string(rc.left) + "\t" + std::to_string(rc.top) + "\t" +
                                 std::to_string(rc.right) + "\t" + std::to_string(rc.bottom) + "\n";
        EXPECT_NE(controls.find(line), std::string::npos) << controls;
        EXPECT_NE(controls.find("red\t"), std::string::npos) << controls;
        EXPECT_EQ(controls.rfind("#window\t" + std::to_string(reinterpret_cast<uintptr_t>(window.hwnd())) +
                                     "\t0\t0\t200\t160\n", 0),
                  0u)
            << controls;
      }
    }
    EXPECT_GE(listed, 1);
    EXPECT_GE(ours, 1);
  }
}

// A window's picture shows its shown child windows where they sit: a plain child holding a
// skinned window, as a frame holds its chat windows; a hidden child shows nothing.
TEST_F(DrawTest, ChildWindowsShowInTheirParentsPicture) {
  UiWindow parent = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,160"><VerticalLayout bkcolor="#FFFFFFFF"/></Window>)");
  // Away from the screen's corner: the places of children are their parents', not the screen's.
  SetWindowPos(parent.hwnd(), nullptr, 300, 200, 200, 160, SWP_NOZORDER);
  // The holder is a plain system control, not a skinned window, so the picture has to go through a
  // window it does not lay out itself to reach the one inside.
  HWND holder = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 40, 30, 100, 80, parent.hwnd(), nullptr,
                                nullptr, nullptr);
  ASSERT_NE(holder, nullptr);
  // The inner window takes a file name of its own, so the parent's dialog.xml is left as it is.
  WriteSkinFile("inner.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="60,50"><VerticalLayout bkcolor="#FFFF0000"/></Window>)");
  auto* inner = new TestWindow(L"inner.xml", true);
  HWND innerWindow = inner->CreateShown();
  // SetParent does not change the window's style, so WS_CHILD is set separately. The move comes
  // last because its 10,5 is then counted from the holder: with the holder at 40,30, the inner
  // window covers 50,35 to 110,85 of the parent.
  SetParent(innerWindow, holder);
  SetWindowLongPtrW(innerWindow, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  SetWindowPos(innerWindow, nullptr, 10, 5, 60, 50, SWP_NOZORDER);
  UiDriver::Pump();
  dui_draw::Picture p = Draw(parent);
  ASSERT_EQ(p.width, 200);
  // Only the colour bytes are compared; the alpha byte is masked off. (55,40) is five pixels
  // inside the inner window, while (10,10) and (180,150) lie outside the holder's 40,30 to
  // 140,110.
  EXPECT_EQ(p.at(55, 40) & 0xFFFFFF, 0xFF0000u) << "the inner window at its place in the holder";
  EXPECT_EQ(p.at(10, 10) & 0xFFFFFF, 0xFFFFFFu) << "the parent around it";
  EXPECT_EQ(p.at(180, 150) & 0xFFFFFF, 0xFFFFFFu);
  // Only the holder is hidden. The inner window keeps its own WS_VISIBLE style, so this also
  // checks that a visible child of a hidden parent is left out.
  ShowWindow(holder, SW_HIDE);
  p = Draw(parent);
  EXPECT_EQ(p.at(55, 40) & 0xFFFFFF, 0xFFFFFFu) << "a hidden child shows nothing";
  // Destroying the holder would destroy its children too, so the inner window goes first, while
  // its handle is still valid.
  DestroyWindow(innerWindow);
  DestroyWindow(holder);
}

// A container that scrolls draws its scroll bar: the thumb at the top, then at the bottom once
// scrolled to the end; one whose content fits draws none.
TEST_F(DrawTest, ScrollingContainersShowWhereTheirViewIs) {
  // The long column has 300 pixels of content in a view of 120, the short one only 50, so just the
  // first has anything to scroll.
  UiWindow window = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,120">
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <VerticalLayout name="long" width="100" vscrollbar="true">
      <Control height="100"/><Control height="100"/><Control height="100"/>
    </VerticalLayout>
    <VerticalLayout name="short" width="100" vscrollbar="true">
      <Control height="50"/>
    </VerticalLayout>
  </HorizontalLayout>
</Window>)");
  // An exact match with the colour the renderer gives the thumb; if that colour changes, this
  // value has to follow.
  auto thumb = [](uint32_t c) { return c == 0xFFB8BEC6u; };
  RECT longPos = window.Control(L"long").Pos(), shortPos = window.Control(L"short").Pos();
  // Looks only at the rightmost 8 columns of the long container, where its vertical bar is drawn,
  // between the two given rows.
  auto rows = [&](const dui_draw::Picture& p, int top, int bottom) {
    return Count(p, RECT{longPos.right - 8, top, longPos.right, bottom}, thumb);
  };
  dui_draw::Picture start = Draw(window);
  EXPECT_GT(rows(start, longPos.top, longPos.top + 30), 40) << "the thumb at the top";
  EXPECT_EQ(rows(start, longPos.bottom - 30, longPos.bottom), 0);
  EXPECT_EQ(Count(start, shortPos, thumb), 0) << "no bar where the content fits";
  auto* container = window.Control(L"long").as<DuiLib::CContainerUI>(L"Container");
  ASSERT_NE(container, nullptr);
  // The farthest useful position is 300 - 120 = 180. Asking for 10000 relies on the container
  // stopping at its end, which the thumb's place in the next picture confirms.
  container->SetScrollPos(SIZE{0, 10000});
  UiDriver::Pump();
  dui_draw::Picture end = Draw(window);
  EXPECT_EQ(rows(end, longPos.top, longPos.top + 30), 0);
  EXPECT_GT(rows(end, longPos.bottom - 30, longPos.bottom), 40) << "the thumb at the bottom";
}

// A window with round corners is drawn without what lies outside them.
TEST_F(DrawTest, RoundCornersAreCutFromTheWindow) {
  UiWindow window = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="60,40" roundcorner="12,12"><VerticalLayout bkcolor="#FF0000FF"/></Window>)");
  dui_draw::Picture p = Draw(window);
  ASSERT_EQ(p.width, 60);
  // The two lists together fix the size of the curve. 12,12 is the full width and height of the
  // corner's ellipse, so its radius is 6: (1,1) is outside it, while (6,0) and (3,3) are inside.
  // With a radius of 12, (6,0) would be cut off as well. For the cut pixels only the alpha counts.
  for (POINT corner : {POINT{0, 0}, POINT{59, 0}, POINT{0, 39}, POINT{59, 39}, POINT{1, 1}}) {
    EXPECT_EQ(p.at(corner.x, corner.y) >> 24, 0u) << corner.x << "," << corner.y;
  }
  for (POINT inside : {POINT{6, 0}, POINT{0, 6}, POINT{3, 3}, POINT{30, 20}, POINT{56, 36}}) {
    EXPECT_EQ(p.at(inside.x, inside.y), kBlue) << inside.x << "," << inside.y;
  }
}

// hole leaves a nine-part picture's middle out, mask makes a colour transparent, xtiled repeats
// the picture across instead of stretching it.
TEST_F(DrawTest, HolesMasksAndTilingOfSkinImages) {
  NineGridPng();
  // Two pixels, one red and one green, make repeating and stretching easy to tell apart.
  dui_draw::Picture stripes{2, 1, {kRed, kGreen}};
  std::string error;
  ASSERT_TRUE(dui_draw::WritePng(stripes, SkinFile("stripes.png"), &error)) << error;
  UiWindow window = Open(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,40">
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <Control name="hole" width="30" bkimage="file='grid.png' corner='3,3,3,3' hole='true'"/>
    <Control name="mask" width="30" bkimage="file='grid.png' mask='#FF0000FF'"/>
    <Control name="tiled" width="20" height="10" bkimage="file='stripes.png' xtiled='true'"/>
    <Control name="stretched" width="20" height="10" bkimage="stripes.png"/>
    <Control/>
  </HorizontalLayout>
</Window>)");
  dui_draw::Picture p = Draw(window);
  auto at = [&](const wchar_t* name, int x, int y) {
    RECT rc = window.Control(name).Pos();
    return p.at(rc.left + x, rc.top + y);
  };
  EXPECT_EQ(at(L"hole", 15, 15), kWhite) << "the middle left out";
  EXPECT_EQ(at(L"hole", 1, 1), kRed);
  EXPECT_EQ(at(L"hole", 15, 1), kGreen);
  // Stretching the 9 pixel picture mixes neighbouring colours, so the result is held to near
  // white, not exact white. The red channel is the telling one: an unmasked blue middle would have
  // a red of 0.
  const uint32_t masked = at(L"mask", 15, 15);  // the ground through the masked blue, filtered
  EXPECT_GT(masked & 0xFF, 230u) << std::hex << masked;
  EXPECT_GT((masked >> 16) & 0xFF, 230u) << std::hex << masked << ": the blue middle masked";
  EXPECT_EQ(at(L"mask", 0, 0), kRed);
  // Repeated every 2 pixels, even columns are red and odd ones green. Stretched to 20 pixels, the
  // red half covers roughly the first 10 columns, so column 3 is red there and green when tiled.
  for (int x : {0, 2, 10, 18}) EXPECT_EQ(at(L"tiled", x, 5), kRed) << x;
  for (int x : {1, 3, 11, 19}) EXPECT_EQ(at(L"tiled", x, 5), kGreen) << x;
  EXPECT_EQ(at(L"stretched", 1, 5), kRed);
  EXPECT_EQ(at(L"stretched", 3, 5), kRed) << "stretched, not repeated";
}

TEST_F(DrawTest, HostedWindowShowsItsDibAndAPlainWindowSavesItsPixels) {
  UiWindow window = Open(R"(<Window size="120,80"><VerticalLayout bkcolor="#FFFFFFFF">
    <Control height="20"/><NativeWindow name="desk" height="40"/><Control/></VerticalLayout></Window>)");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"DrawTestDesktop";
  RegisterClassExW(&wc);
  HWND desktop = CreateWindowExW(0, L"DrawTestDesktop", L"desktop", WS_CHILD, 0, 0, 120, 40, window.hwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(desktop, nullptr);
  RECT desk = window.Control(L"desk").Pos();  // laid out, so the hosted window takes its size
  window.Control(L"desk").as<DuiLib::CNativeWindowUI>(L"NativeWindow")->Attach(desktop);

  // The viewer's way: a DIB section of the remote screen, stretched onto the window.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  // One row of two 32-bit pixels; the negative height means rows run from the top down.
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  // The bytes are 0x00RRGGBB, with the top byte left at 0. The expectations below compare with
  // opaque colours, so the drawn window has to come out with a full alpha all the same.
  static_cast<uint32_t*>(bits)[0] = 0x00FF0000;  // red, then blue
  static_cast<uint32_t*>(bits)[1] = 0x000000FF;
  HGDIOBJ old = SelectObject(memory, dib);
  HDC target = GetDC(desktop);
  // Stretched from 2 x 1 to 120 x 40, red fills the left 60 columns and blue the right 60. The
  // pixels have to outlast the release of this DC, since they are read only afterwards.
  ASSERT_TRUE(StretchBlt(target, 0, 0, 120, 40, memory, 0, 0, 2, 1, SRCCOPY));
  ReleaseDC(desktop, target);

  dui_draw::Picture p = Draw(window);
  EXPECT_EQ(p.at(desk.left + 10, desk.top + 20), kRed);
  EXPECT_EQ(p.at(desk.right - 10, desk.top + 20), kBlue);
  EXPECT_EQ(p.at(10, 10), kWhite);

  std::string path = NativeRoot() + "/desktop.png";
  std::string error;
  // The hosted window is saved by itself, so positions now count from its own corner and not from
  // its place in the parent.
  ASSERT_TRUE(UiWindow(desktop).SavePng(path, &error)) << error;
  dui_draw::Picture saved;
  ASSERT_TRUE(dui_draw::ReadPng(path, &saved, &error)) << error;
  EXPECT_EQ(saved.width, 120);
  EXPECT_EQ(saved.at(5, 5), kRed);
  EXPECT_EQ(saved.at(115, 5), kBlue);

  // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back first;
  // then the DIB and the DCs can go.
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_FALSE(UiWindow(nullptr).SavePng(path, &error));
  EXPECT_EQ(error, "no such window");
}

// Run alone by the next test, in a process of its own: fails with its window open.
TEST_F(DrawTest, ChildFailsWithItsWindowOpen) {
  // In an ordinary run the variable is not set and the test is skipped, so its deliberate failure
  // does not count against the suite.
  if (!std::getenv("AGENTDESK_DRAW_FAILING_CHILD")) GTEST_SKIP() << "run by FailedTestLeavesAPictureOfItsWindow";
  Open(kShapes);
  // The failure is recorded without closing the window, so it is still there to be drawn when the
  // test ends.
  ADD_FAILURE() << "failing on purpose";
}

TEST_F(DrawTest, FailedTestLeavesAPictureOfItsWindow) {
  std::string folder = NativeRoot() + "/pictures";
  std::system(("mkdir -p '" + folder + "'").c_str());
  testing_support::ChildProcess child;
  // Starts this same test program with a filter for the single failing test. One variable lets
  // that test run, the other names the folder for pictures, and the output goes to a file to be
  // searched below.
  ASSERT_TRUE(child.start(testing_support::SelfExe(), {"--gtest_filter=DrawTest.ChildFailsWithItsWindowOpen"},
                          {"AGENTDESK_DRAW_FAILING_CHILD=1", "AGENTDESK_TEST_PICTURES=" + folder}, folder + "/out.txt"));
  // 1 is gtest's exit code for failed tests. A skipped test would give 0, so this also proves that
  // the child really got as far as failing.
  EXPECT_EQ(child.wait(std::chrono::seconds(60)), 1);
  std::string path = folder + "/DrawTest.ChildFailsWithItsWindowOpen.DuiTestWnd.png";
  EXPECT_NE(testing_support::ReadFile(folder + "/out.txt").find("window picture of the failed test: " + path),
            std::string::npos);
  dui_draw::Picture picture;
  std::string error;
  ASSERT_TRUE(dui_draw::ReadPng(path, &picture, &error)) << error;
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 160);
}

// A JPEG skin image is drawn in its colours (within the loss of the format).
TEST(DrawImages, JpegIsDecodedInItsColours) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // libjpeg needs its error handler in place before the compressor is created, since creating it
  // can already report an error.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and a size of 0, libjpeg allocates the memory itself and leaves it to the
  // caller, hence the free further down.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before this call, and the
  // quality after it, as the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {200, 40, 40});
  // Writing a line advances next_scanline, which ends the loop after 8 rows; the same 16 pixels
  // serve for each of them.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress, and the copy has to be made before
  // the buffer is freed.
  const std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  free(out);
  cairo_surface_t* image = dui_draw::DecodeImage(bytes);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(image), 16);
  EXPECT_EQ(cairo_image_surface_get_height(image), 8);
  // The stride is in bytes, so the row is found before the cast to 32-bit pixels. This reads
  // column 8 of row 4, in the middle of the picture.
  const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                       4 * cairo_image_surface_get_stride(image))[8];
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 8);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 8);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 40, 8);
  cairo_surface_destroy(image);
}

TEST(DrawImages, BmpRowsAreReadBottomUpWithTheirPaddingAndOtherBytesAreNoPicture) {
  // 3 x 2 pixels of 24 bits: each row takes 9 bytes and is padded to 12; the file's first row is
  // the picture's bottom row.
  std::string bmp = "BM";
  // BMP numbers are stored with the lowest byte first: u32(54) appends the bytes 54, 0, 0, 0.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i) & 0xFF); };
  auto u16 = [&](uint16_t v) { bmp += static_cast<char>(v & 0xFF); bmp += static_cast<char>(v >> 8); };
  // The file size is 54 bytes of headers plus two rows of 12, and the pixels start at 54. In the
  // second header, the positive height of 2 is what makes the rows run from the bottom up.
  u32(54 + 24); u32(0); u32(54);
  u32(40); u32(3); u32(2); u16(1); u16(24); u32(0); u32(24); u32(0); u32(0); u32(0); u32(0);
  // Each pixel is stored blue, green, red, so 00 00 FF is red. The lengths are given explicitly
  // because the zero bytes would otherwise end the string. The padding is 7F rather than zero, so
  // a reader that took it for pixels would show wrong colours.
  const std::string bottom = std::string("\x00\x00\xFF" "\x00\xFF\x00" "\xFF\x00\x00", 9) + std::string(3, '\x7F');
  const std::string top = std::string("\xFF\xFF\xFF", 3) + std::string(6, '\0') + std::string(3, '\x7F');
  bmp += bottom + top;
  cairo_surface_t* image = dui_draw::DecodeImage(bmp);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(cairo_image_surface_get_width(image), 3);
  ASSERT_EQ(cairo_image_surface_get_height(image), 2);
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                             y * cairo_image_surface_get_stride(image))[x];
  };
  EXPECT_EQ(pixel(0, 0), kWhite);
  EXPECT_EQ(pixel(1, 0), 0xFF000000u);
  EXPECT_EQ(pixel(0, 1), kRed);
  EXPECT_EQ(pixel(1, 1), kGreen);
  EXPECT_EQ(pixel(2, 1), kBlue);
  cairo_surface_destroy(image);

  // 60 bytes keep the headers whole but only 6 of the 24 pixel bytes, so the sizes they promise
  // cannot be met.
  EXPECT_EQ(dui_draw::DecodeImage(bmp.substr(0, 60)), nullptr) << "rows missing";
  // These bytes begin like a JPEG and then break off. libjpeg's standard handler ends the process
  // on a fatal error, so the decoder has to catch that and return null for this line to pass.
  EXPECT_EQ(dui_draw::DecodeImage(std::string("\xFF\xD8\xFF\xE0 broken", 11)), nullptr) << "a broken JPEG";
  EXPECT_EQ(dui_draw::DecodeImage("GIF89a broken"), nullptr);
  EXPECT_EQ(dui_draw::DecodeImage("not a picture"), nullptr);
}

// The rich edit has no height and gets what is left: the inner layout has 178 pixels inside its
// insets, the other four rows take 120 and the gaps 16, which leaves 42. A visible change to this
// layout needs a new golden picture.
const char* kControls = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="240,220">
  <Font id="0" name="Microsoft YaHei" size="12" default="true"/>
  <Font id="1" name="Microsoft YaHei" size="14" bold="true"/>
  <VerticalLayout bkcolor="#FFF4F6F8" bordersize="1" bordercolor="#FF8090A0" inset="1,1,1,1">
    <HorizontalLayout height="28" bkcolor="#FF2D8CF0" inset="8,0,4,0">
      <Label text="会话 Session" font="1" textcolor="#FFFFFFFF"/>
      <Button name="closebtn" width="24" height="24" padding="0,2,0,2" bkimage="file='grid.png' corner='3,3,3,3'"/>
    </HorizontalLayout>
    <VerticalLayout inset="8,6,8,6" childpadding="4">
      <Text height="32" showhtml="true" text="普通 plain {b}bold{/b} {c #E02020}red{/c} {a http://x}link{/a}{n}second {x 20}line {i grid.png} image"/>
      <Edit name="edit" height="22" text="客户 customer" bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFB0B0B0" textpadding="4,0,4,0"/>
      <Edit name="secret" height="22" password="true" text="hidden" bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFB0B0B0" textpadding="4,0,4,0"/>
      <List name="list" height="44" header="hidden" itemtextcolor="#FF303030" itemselectedtextcolor="#FFFFFFFF" itemselectedimage="file='grid.png' source='3,3,6,6'">
        <ListLabelElement text="第一 first row" height="20"/>
        <ListLabelElement text="第二 second row" height="20"/>
      </List>
      <RichEdit name="rich" bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFB0B0B0"/>
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

TEST_F(DrawTest, WindowOfEveryKindMatchesItsGoldenPicture) {
  NineGridPng();
  UiWindow window = Open(kControls);
  ASSERT_TRUE(window.Control(L"list").Select(1));
  auto* rich = window.Control(L"rich").as<DuiLib::CRichEditUI>(L"RichEdit");
  ASSERT_NE(rich, nullptr);
  rich->AppendText(L"agent: 你好\r");
  DuiLib::RichCharFormat blue;
  blue.color = 0x00C00000;  // 0x00BBGGRR: blue
  blue.bold = true;
  // The order matters: the insertion point goes to the end with nothing selected, the format is
  // set there, and the text then inserted takes it. The line appended earlier keeps its own
  // format.
  rich->SetSel(-1, -1);
  rich->SetSelectionCharFormat(blue);
  rich->ReplaceSel(L"customer: hello");
  std::string golden = std::string(AGENTDESK_DUI_TESTDATA) + "/controls.png";
  // An empty string means the pictures match; otherwise the text says what is wrong and shows up
  // in the failure.
  EXPECT_EQ(dui_testing::CompareWithGolden(window.hwnd(), golden), "");
  // In update mode the test ends here, so that the window altered below is not handed to the
  // golden comparison.
  if (dui_testing::UpdatingGoldens()) return;
  // The tolerance takes font differences, not a changed window.
  ASSERT_TRUE(window.Control(L"list").Select(0));
  window.Control(L"edit").as<DuiLib::CEditUI>(L"Edit")->SetText(L"another text");
  // Looks for the message about differing pixels, so another kind of failure, such as an
  // unreadable golden file, does not pass for a detected change.
  EXPECT_NE(dui_testing::CompareWithGolden(window.hwnd(), golden).find("of the pixels differ"), std::string::npos);
}

}  // namespace
}  // namespace dui_test
