// Layouts into trees: every control kind through the dump, markup, the skin archive, and
// layouts reused as row templates.
#include <gtest/gtest.h>

#include <zip.h>

#include "dui_fixture.h"

namespace dui_test {
namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;

// Each test writes small layouts into a skin folder and has them built into control trees, either
// by a window that is shown or by a bare CDialogBuilder. What comes out is then read back as a
// dump, names, positions and log lines. Tests that need real geometry show the window first and
// look at it through UiWindow, while those about where a layout comes from need no window. Files
// must be written before the window or builder asks for them.
class BuilderTest : public SkinTest {};

// Sizes are chosen so that every rectangle can be worked out by hand. In the row, four gaps of 2
// and fixed widths of 30, 40, 20 and 20 take 118 of the 200, so the button, which has no width,
// gets the remaining 82 and stands from 74 to 156.
TEST_F(BuilderTest, EveryControlKindRoundTripsThroughTheDump) {
  WriteSkinFile("all.xml", R"(<Window size="200,300">
  <VerticalLayout name="root">
    <HorizontalLayout name="row" height="20" childpadding="2">
      <Label name="label" text="L" width="30" textcolor="#FF102030"/>
      <Text name="text" text="{a http://x}go{/a}" width="40"/>
      <Button name="button" text="B" normalimage="file='b.png' source='0,0,10,10'"/>
      <Option name="option" selected="true" width="20"/>
      <CheckBox name="check" width="20"/>
    </HorizontalLayout>
    <Edit name="edit" text="e" height="20" password="true"/>
    <RichEdit name="rich" text="rich" height="20"/>
    <Combo name="combo" height="20"><ListLabelElement text="c0"/><ListLabelElement text="c1"/></Combo>
    <Progress name="progress" value="40" height="5"/>
    <Slider name="slider" max="10" value="3" height="5"/>
    <TabLayout name="tabs" height="20" selectedid="1"><Control name="page0"/><Control name="page1"/></TabLayout>
    <List name="list" height="60">
      <ListHeader height="20"><ListHeaderItem text="A"/><ListHeaderItem text="B"/></ListHeader>
      <ListTextElement name="t0" height="20"/>
      <ListContainerElement name="c0" height="20"><Label name="in" text="inside"/></ListContainerElement>
    </List>
    <Container name="box" height="10" visible="false"><ScrollBar name="bar"/></Container>
    <WebBrowser name="web" height="10" enabled="false"/>
    <FadeButton name="fade" height="10"/>
  </VerticalLayout>
</Window>)");
  WriteSkinFile("b.png", "");  // present, but no picture: logged as such
  TestWindow window(L"all.xml", false);
  window.CreateShown();
  UiWindow ui(window.GetHWND());
  // Selected after the window is shown, so the dump must carry the live state: the combo answers
  // with the chosen item's text and marks that item, though nothing in the layout selects it.
  ui.Control(L"combo").as<DuiLib::CComboUI>(L"Combo")->SelectItem(1, false, false);
  // Columns count from 0. Column 0 is left unset, which is why the dump has an empty col0 and the
  // row reads as an empty cell, the separator and "second".
  ui.Control(L"t0").as<DuiLib::CListTextElementUI>(L"ListTextElement")->SetText(1, L"second");
  // Indentation is depth in the tree. The hidden box takes no height, so the browser starts at
  // 170, right where the list ends; the page not selected and the items of the closed combo keep
  // empty rectangles. The list adds a body of its own around the rows, below the 20 pixels of
  // header.
  const std::wstring expected =
      LR"(VerticalLayoutUI name="root" pos="0,0,200,300"
  HorizontalLayoutUI name="row" pos="0,0,200,20"
    LabelUI name="label" pos="0,0,30,20" text="L" textcolor="#FF102030"
    TextUI name="text" pos="32,0,72,20" text="{a http://x}go{/a}"
    ButtonUI name="button" pos="74,0,156,20" text="B" normalimage="file='b.png' source='0,0,10,10'"
    OptionUI name="option" pos="158,0,178,20" selected
    CheckBoxUI name="check" pos="180,0,200,20"
  EditUI name="edit" pos="0,20,200,40" text="e" password
  RichEditUI name="rich" pos="0,40,200,60" length="4"
  ComboUI name="combo" pos="0,60,200,80" text="c1" cursel="1"
    ListLabelElementUI pos="0,0,0,0" text="c0"
    ListLabelElementUI pos="0,0,0,0" text="c1" selected
  ProgressUI name="progress" pos="0,80,200,85" value="40" range="0,100"
  SliderUI name="slider" pos="0,85,200,90" value="3" range="0,10"
  TabLayoutUI name="tabs" pos="0,90,200,110" cursel="1"
    ControlUI name="page0" pos="0,0,0,0" hidden
    ControlUI name="page1" pos="0,90,200,110"
  ListUI name="list" pos="0,110,200,170" cursel="-1"
    ListHeaderUI pos="0,110,200,130"
      ListHeaderItemUI pos="0,110,100,130" text="A"
      ListHeaderItemUI pos="100,110,200,130" text="B"
    ListBodyUI pos="0,130,200,170"
      ListTextElementUI name="t0" pos="0,130,200,150" col0="" col1="second"
      ListContainerElementUI name="c0" pos="0,150,200,170"
        LabelUI name="in" pos="0,150,200,170" text="inside"
  ContainerUI name="box" pos="0,0,0,0" hidden
    ScrollBarUI name="bar" pos="0,0,0,0"
  WebBrowserUI name="web" pos="0,170,200,180" disabled
  FadeButtonUI name="fade" pos="0,180,200,190"
)";
  EXPECT_EQ(dui_test::Utf8(ui.Dump()), dui_test::Utf8(expected));
  // The dump shows the markup as written, while Text() gives what a reader sees. Likewise a
  // container row is read through the label inside it.
  EXPECT_EQ(ui.Control(L"text").Text(), L"go");
  EXPECT_EQ(ui.Control(L"list").Rows(), (std::vector<std::wstring>{L" | second", L"inside"}));
  EXPECT_TRUE(LogHas(L"no picture this can read: b.png"));
  ui.Close();
}

// One input with what parsing must give: the text without tags, the link targets in order, and how
// many runs are images.
struct MarkupCase {
  const wchar_t* text;
  const wchar_t* plain;
  std::vector<std::wstring> links;
  size_t images;
};

TEST(TextMarkup, ParsesLinksImagesAndSpans) {
  // A link without a target uses its own text as the target. Angle brackets work like braces, an
  // image or a gap adds no character to the plain text, and {n} adds a line break. A tag left open
  // runs to the end of the text, an end tag with no start vanishes, and braces that form no known
  // tag stay as text.
  const MarkupCase cases[] = {
      {L"plain", L"plain", {}, 0},
      {L"{a}{f 0}C:\\log{/f}{/a} opened", L"C:\\log opened", {L"C:\\log"}, 0},
      {L"{a http://x.test}here{/a}", L"here", {L"http://x.test"}, 0},
      {L"<a>angle</a> and {c #FF0000}red{/c}", L"angle and red", {L"angle"}, 0},
      {L"{i icon.png}{x 4}text{n}next", L"text\nnext", {}, 1},
      {L"{a}never closed", L"never closed", {L"never closed"}, 0},
      {L"{b}bold without end", L"bold without end", {}, 0},
      {L"a {brace} and {unclosed", L"a {brace} and {unclosed", {}, 0},
      {L"{/a}{/f}{/c}stray ends", L"stray ends", {}, 0},
  };
  for (const MarkupCase& c : cases) {
    DuiLib::ParsedText parsed = DuiLib::ParseTextMarkup(c.text);
    EXPECT_EQ(parsed.plain, c.plain) << Utf8(c.text);
    EXPECT_EQ(parsed.links, c.links) << Utf8(c.text);
    size_t images = 0;
    // The comparison adds 1 for an image run and 0 for another kind.
    for (const auto& run : parsed.runs) images += run.kind == DuiLib::TextRun::kImage;
    EXPECT_EQ(images, c.images) << Utf8(c.text);
  }
}

// Returns nothing because the ASSERT macros need a void function. A failure here leaves only this
// helper, so the calling test runs on and fails at its own checks.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The last argument 0 tells libzip not to free the buffer, and the bytes are not copied
    // either. They must stay alive until zip_close, which holds because entries belongs to the
    // caller for the whole call.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  // Closing is what writes the archive to disk; until then the entries are only queued.
  ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(BuilderTest, LayoutsComeFromTheArchiveBeforeLooseFiles) {
  WriteSkinFile("w.xml", "<Window size=\"10,10\"><Label name=\"from_folder\"/></Window>");
  WriteSkinFile("only_loose.xml", "<Window size=\"10,10\"><Label name=\"loose\"/></Window>");
  // The same file name exists in both places with different label names, so the root's name tells
  // which one was read.
  WriteZip(SkinFile("skin.zip"), {{"w.xml", "<Window size=\"10,10\"><Label name=\"from_zip\"/></Window>"}});
  // The archive is set on the class, not on one manager, and has to be named before the first
  // Create that should look in it.
  DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip");
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  // Asked for in capitals although the entry is in small letters: names in the archive match
  // whatever their case.
  std::unique_ptr<DuiLib::CControlUI> root(builder.Create(L"W.XML", nullptr, nullptr, &manager));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), L"from_zip");
  DuiLib::CDialogBuilder loose;
  std::unique_ptr<DuiLib::CControlUI> other(loose.Create(L"only_loose.xml", nullptr, nullptr, &manager));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->GetName(), L"loose");
}

TEST_F(BuilderTest, ADamagedArchiveIsLoggedAndLooseFilesStillServe) {
  // Starts with the signature of a zip entry, so the failure comes from reading the contents and
  // not from a missing file. The space after \x04 also ends the hex escape.
  WriteSkinFile("skin.zip", "PK\x03\x04 this is no archive");
  WriteSkinFile("w.xml", "<Window size=\"10,10\"><Label name=\"from_folder\"/></Window>");
  DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip");
  DuiLib::CDialogBuilder builder;
  std::unique_ptr<DuiLib::CControlUI> root(builder.Create(L"w.xml"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), L"from_folder");
  EXPECT_TRUE(LogHas(L"skin archive C:\\app\\skin\\skin.zip cannot be read"));
}

TEST_F(BuilderTest, ATemplateIsParsedOnceAndBuiltManyTimes) {
  WriteSkinFile("row.xml", "<ListContainerElement height=\"30\"><Label name=\"name\"/></ListContainerElement>");
  DuiLib::CDialogBuilder builder;
  std::unique_ptr<DuiLib::CControlUI> first(builder.Create(L"row.xml"));
  // With the file gone, the second Create, which names no layout, can only build from what the
  // builder kept from the first.
  std::remove(SkinFile("row.xml").c_str());
  std::unique_ptr<DuiLib::CControlUI> second(builder.Create());
  ASSERT_TRUE(first && second);
  // Each build gives a separate tree with its own owner; sharing one would delete it twice when
  // both pointers go.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->GetFixedHeight(), 30);
  EXPECT_STREQ(second->GetClass(), L"ListContainerElementUI");
}

TEST_F(BuilderTest, IncludesNestButNotWithoutEnd) {
  WriteSkinFile("part.xml", "<Label name=\"part\"/>");
  WriteSkinFile("self.xml", "<VerticalLayout><Include source=\"self.xml\"/></VerticalLayout>");
  DuiLib::CDialogBuilder builder;
  std::unique_ptr<DuiLib::CControlUI> root(
      builder.Create(L"<VerticalLayout><Include source=\"part.xml\" count=\"2\"/></VerticalLayout>"));
  ASSERT_TRUE(root);
  EXPECT_EQ(static_cast<DuiLib::CContainerUI*>(root.get())->GetCount(), 2);
  DuiLib::CDialogBuilder looping;
  std::unique_ptr<DuiLib::CControlUI> loop(looping.Create(L"self.xml"));
  // Only the include that would recurse is dropped. The layout around it is still built, and the
  // refusal is found in the log.
  EXPECT_TRUE(loop);
  EXPECT_TRUE(LogHas(L"include of \"self.xml\" refused"));
}

// Ten rows of 20 make 200 pixels in a list 100 high, leaving a scroll range of 100. At the end,
// row r9 covers 180 to 200 of the content and so shows at 80 to 100, while a point at y 5 falls on
// content y 105, inside r5 (100 to 120).
TEST_F(BuilderTest, ListRowsScrollAndHitTestsFollow) {
  std::string rows;
  for (int i = 0; i < 10; ++i) rows += "<ListLabelElement name=\"r" + std::to_string(i) + "\" height=\"20\"/>";
  WriteSkinFile("scroll.xml", "<Window size=\"100,100\"><List name=\"list\">" + rows + "</List></Window>");
  TestWindow window(L"scroll.xml", false);
  window.CreateShown();
  UiWindow ui(window.GetHWND());
  auto* list = ui.Control(L"list").as<DuiLib::CListUI>(L"List");
  EXPECT_EQ(list->GetScrollRange().cy, 100);
  ASSERT_TRUE(ui.Control(L"list").Scroll(3));
  EXPECT_EQ(list->GetScrollPos().cy, 3 * DuiLib::CContainerUI::kLineSize);
  list->EndDown();
  EXPECT_EQ(ui.Control(L"r9").Pos().bottom, 100);
  EXPECT_EQ(ui.ControlAt(POINT{50, 5}).Name(), L"r5");
  ASSERT_TRUE(ui.Control(L"list").Select(0));  // scrolls the row into sight, then clicks it
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  EXPECT_EQ(list->GetCurSel(), 0);
  ui.Close();
}

}  // namespace
}  // namespace dui_test

namespace dui_test {
namespace {

TEST_F(BuilderTest, LongTextsAreCutAndBrokenMarkupStillShows) {
  // Only the first label asks for an ellipsis. The second is also far too narrow for its text but
  // must give it back whole.
  WriteSkinFile("long.xml", R"(<Window size="200,100"><VerticalLayout>
      <Label name="cut" width="70" height="20" endellipsis="true"/>
      <Label name="whole" height="20"/>
      <Text name="broken" height="40"/>
    </VerticalLayout></Window>)");
  TestWindow window(L"long.xml", false);
  window.CreateShown();
  UiWindow ui(window.GetHWND());
  std::wstring longText(3000, L'长');
  ui.Control(L"cut").get()->SetText(longText.c_str());
  ui.Control(L"whole").get()->SetText(longText.c_str());
  // The link has no end tag and still counts as one link up to the end of the text. The {c and {i
  // tags lack their closing brace, so they are no tags and remain visible as typed.
  ui.Control(L"broken").get()->SetText(L"{a}{f 0}点这里{/f} and {c #FF0000 never {i closed");
  // Compared inside EXPECT_TRUE so that a failure prints a length and not thousands of characters.
  EXPECT_TRUE(ui.Control(L"cut").Text() == std::wstring(7, L'长') + L"...") << ui.Control(L"cut").Text().size();
  EXPECT_TRUE(ui.Control(L"whole").Text() == longText);
  EXPECT_EQ(ui.Control(L"broken").Text(), L"点这里 and {c #FF0000 never {i closed");
  EXPECT_EQ(ui.Control(L"broken").as<DuiLib::CTextUI>(L"Text")->GetLinkCount(), 1);
  ui.Close();
}

}  // namespace
}  // namespace dui_test
