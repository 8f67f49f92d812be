// The conversation display and the input box: the lines the display appends with their formats,
// status lines with icons and links, what a click on a link does, a double click on a picture,
// the zoom tip, and the pictures of a message the input box hands over.
#include <gtest/gtest.h>

#include "chat_rich_edit_fixture.h"

namespace {

using webchat_test::UiDriver;
using win32::testshell::ShellCall;

// Exercises the conversation display and the input box inside a test window, checking text,
// formats, link records and pictures by character position. Clicks and mouse messages go through
// the UI driver; what they cause shows up in the recorded shell calls, or in the links and viewers
// the window collects. The fixture starts recording into its own list before a test and stops it
// afterwards. Positions follow from the text appended so far, so changing an appended string moves
// the numbers checked after it.
class ConversationTest : public webchat_test::ChatRichEditTest {
 protected:
  // The base fixture is set up first and torn down last, so recording runs only while its window
  // environment stands.
  void SetUp() override {
    ChatRichEditTest::SetUp();
    UiDriver::RecordShellCalls(&m_shell);
  }
  void TearDown() override {
    // The recorder was given a pointer to m_shell, so it must let go before this object is
    // destroyed.
    UiDriver::RecordShellCalls(nullptr);
    ChatRichEditTest::TearDown();
  }
  // The date is fixed and the remaining members stay zero, so two results differ only by the clock
  // time asked for.
  static SYSTEMTIME At(int hour, int minute, int second) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 27;
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
  }
  std::vector<ShellCall> m_shell;
};

TEST_F(ConversationTest, LinesTakeTheirFormatsAndIndents) {
  auto* show = m_window->m_show;
  show->BodyFormat().cbSize = sizeof(CHARFORMAT2W);
  // Only the members named in the mask count, so both the bold flag and the colour need their bit
  // here, and the format must be ready before the body text is appended.
  show->BodyFormat().dwMask = CFM_BOLD | CFM_COLOR;
  show->BodyFormat().dwEffects = CFE_BOLD;
  show->BodyFormat().crTextColor = RGB(1, 2, 3);
  const SYSTEMTIME at = At(9, 5, 7);
  show->AppendHeaderLine(L"客服", RGB(0, 0, 200), &at);
  show->AppendBodyText(L"hello");
  show->AppendCenteredLine(L"-- end --");
  // Passing no time does not drop it from the header: the line is still expected to carry one.
  show->AppendHeaderLine(L"me", RGB(0, 0, 200), nullptr);
  // The positions used below come from this text: the first header is 2 + 1 + 8 characters and a
  // line end, so the body starts at 12, the centred line at 12 + 6 = 18 and the second header at
  // 18 + 10 = 28.
  EXPECT_EQ(std::wstring(show->GetText()), L"客服 09:05:07\rhello\r-- end --\rme 09:05:07\r");
  const DuiLib::RichCharFormat header = show->GetCharFormat(0);
  EXPECT_EQ(header.face, L"微软雅黑");
  EXPECT_EQ(header.height, 9);
  EXPECT_EQ(header.color, RGB(0, 0, 200));
  EXPECT_EQ(show->GetParaFormat(0).startIndent, 0);
  const DuiLib::RichCharFormat body = show->GetCharFormat(12);
  EXPECT_TRUE(body.bold);
  EXPECT_EQ(body.color, RGB(1, 2, 3));
  EXPECT_EQ(show->GetParaFormat(12).startIndent, 250);
  EXPECT_EQ(show->GetParaFormat(18).align, 1) << "centred";
  EXPECT_EQ(show->GetCharFormat(18).color, RGB(128, 128, 128));
  EXPECT_EQ(show->GetParaFormat(28).align, 0) << "later lines are left again";
}

TEST_F(ConversationTest, StatusLinesShowTheirKindsIconAndTheTime) {
  Picture("icon/ok.bmp");
  Picture("icon/info.bmp");
  auto* show = m_window->m_show;
  struct Case {
    int kind;
    std::wstring shape;
  } cases[] = {
      {CZTShowRichEditUI::kOk, L"[p] 10:11:12\rsent\r"},
      {CZTShowRichEditUI::kInfo, L"[p] 10:11:12\rsent\r"},
      {CZTShowRichEditUI::kError, L" 10:11:12\rsent\r"},  // no error.bmp: the line still comes
      {1, L"10:11:12\rsent\r"},
  };
  // The three named kinds put something before the time, a picture or at least a blank; kind 1
  // leaves the time at the very start of the line.
  for (const Case& c : cases) {
    // Emptying the display makes each case start at position 0 again.
    show->SetText(L"");
    show->AppendStatusLine(L"sent", At(10, 11, 12), c.kind);
    EXPECT_EQ(Shape(show), c.shape) << c.kind;
    // The text and its line end are the last 5 characters, which finds its start whatever the icon
    // did: for kind 1 the length is 14, so the text begins at 9.
    const long text = show->GetTextLength() - 5;
    EXPECT_EQ(show->GetParaFormat(0).startIndent, 0) << c.kind;
    EXPECT_EQ(show->GetParaFormat(text).startIndent, 250) << c.kind;
    EXPECT_EQ(show->GetCharFormat(text).color, RGB(128, 128, 128)) << c.kind;
  }
}

TEST_F(ConversationTest, LinkRangesShiftPastTheTimeLineAndClicksOpenOrReport) {
  auto* show = m_window->m_show;
  show->AppendText(L"0123456789\r");  // 11 characters before the status line
  std::vector<ZTTransferNotice> links = {
      {L"C:\\in\\report.txt", L"report.txt", ZTTransferNotice::kOpen, 10, 14, 0},
      {L"C:\\in\\report.txt", L"report.txt", ZTTransferNotice::kShowInFolder, 16, 22, 0},
      {L"https://files.example.test/a", L"a.zip", ZTTransferNotice::kOpen, 24, 28, 1},
  };
  // The ranges passed in count from the start of this text, so "open" is 10 to 14, whatever
  // already stands in the display.
  show->AppendStatusLineWithLinks(L"received: open, folder, save. see http://example.test/x and www.example.test",
                                  At(9, 5, 7), links, 1);
  // The records move into the display, and the caller's list comes back empty.
  EXPECT_TRUE(links.empty());
  ASSERT_EQ(show->Links().size(), 3u);
  // The range keeps its length of 4 and moves by 19, past the text already there and what the
  // status line puts before its own.
  EXPECT_EQ(show->Links()[0].start, 29);
  EXPECT_EQ(show->Links()[0].end, 33);
  show->SetAutoURLDetect(true);
  const auto ranges = show->GetLinks();
  ASSERT_EQ(ranges.size(), 5u);
  EXPECT_EQ(ranges[0].start, 29);
  EXPECT_EQ(ranges[0].end, 33);
  EXPECT_EQ(show->GetCharFormat(29).color, RGB(0, 0, 255));

  auto ui = m_ui.Control(L"ZTShowRichEdit");
  // The five clicks go in text order and end differently: two file actions, one report to the
  // owner, one browser start and one that does nothing.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ui.ClickLink(i));
  ASSERT_EQ(m_shell.size(), 3u);
  EXPECT_EQ(m_shell[0].verb, L"open");
  EXPECT_EQ(m_shell[0].file, L"C:\\in\\report.txt");
  EXPECT_EQ(m_shell[1].file, L"explorer");
  // The path is quoted so that a folder name with blanks would stay one argument.
  EXPECT_EQ(m_shell[1].parameters, L"/select, \"C:\\in\\report.txt\"");
  EXPECT_EQ(m_shell[2].file, L"chrome.exe") << "a web address without a record opens in the browser";
  EXPECT_EQ(m_shell[2].parameters, L"\"http://example.test/x\"");
  // The record marked for the owner goes to it; "www." is no address the shell is given.
  ASSERT_EQ(m_window->m_links.size(), 1u);
  EXPECT_EQ(m_window->m_links[0], std::make_pair(std::wstring(L"https://files.example.test/a"), std::wstring(L"a.zip")));

  // Ranges marked as they stand.
  std::vector<ZTTransferNotice> more = {{L"C:\\x", L"", 0, 0, 4, 0}};
  show->MarkLinkRanges(more);
  EXPECT_EQ(show->Links().back().start, 0);
  EXPECT_EQ(show->GetCharFormat(0).color, RGB(0, 0, 255));
}

TEST_F(ConversationTest, DoubleClickOnAPictureOpensTheViewerAndRestingShowsItsZoom) {
  // Very unequal sides make a swap of width and height show in the viewer's record.
  const std::wstring pic = Picture("pic/wide.bmp", webchat_test::Bmp(1200, 10));
  auto* show = m_window->m_show;
  show->AppendText(L"look ");
  // The picture counts as one character: after the five of "look " it sits at position 5.
  ASSERT_TRUE(show->InsertImage(pic.c_str(), -1));
  auto ui = m_ui.Control(L"ZTShowRichEdit");
  // Nothing selected: the library's double click.
  ASSERT_TRUE(ui.DoubleClick());
  EXPECT_TRUE(m_window->m_viewers.empty());
  // The range 5 to 6 selects exactly the picture, which is what makes the double click open a
  // viewer.
  show->SetSel(5, 6);
  ASSERT_TRUE(ui.DoubleClick());
  ASSERT_EQ(m_window->m_viewers.size(), 1u);
  EXPECT_EQ(m_window->m_viewers[0].width, 1200);
  EXPECT_EQ(m_window->m_viewers[0].height, 10);
  EXPECT_EQ(m_window->m_viewers[0].path, pic);
  EXPECT_FALSE(m_window->m_viewers[0].animated);

  const RECT rc = show->GetPos();
  // The middle of the control, packed with x in the low word and y in the high word as mouse
  // messages carry it.
  const LPARAM inside = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  UiDriver::Deliver(m_ui.hwnd(), WM_MOUSEMOVE, 0, inside);
  // The hover is delivered by hand, so the test need not wait for the mouse to rest.
  UiDriver::Deliver(m_ui.hwnd(), WM_MOUSEHOVER, 0, inside);
  // A ratio that is never written stays at -1 and stops the test at the check below.
  float ratio = -1;
  show->PictureAt(5)->QueryImage()->GetZoomRatio(&ratio);
  ASSERT_GE(ratio, 0.0f);
  // Adding 0.5 before the cut rounds to the nearest percent: a ratio of 0.256 gives 26%.
  EXPECT_EQ(ui.ToolTip(), std::to_wstring(static_cast<int>(ratio * 100 + 0.5)) + L"%");
  // An empty selection alone is not checked; it is the next mouse move that has to find the tip
  // gone.
  show->SetSel(0, 0);
  UiDriver::Deliver(m_ui.hwnd(), WM_MOUSEMOVE, 0, inside);
  EXPECT_EQ(ui.ToolTip(), L"") << "the picture is no longer selected";
}

TEST_F(ConversationTest, TheInputHandsOverItsPicturesWithTheirKinds) {
  auto* input = m_window->m_input;
  struct Case {
    std::string file;
    int kind;
  } cases[] = {
      {"emotion/smile.bmp", ZTChatImage::kBuiltInEmotion},
      {"emotion/agent1/mine.bmp", ZTChatImage::kUserEmotion},
      {"emotion/agent10/other.bmp", ZTChatImage::kUserEmotion},  // the own name is a prefix, as compared
      {"pic/photo.bmp", ZTChatImage::kPictureFile},
  };
  // Starting empty, each round adds one letter and one picture, so the pictures land at 1, 3, 5
  // and 7, the 2 * i + 1 checked below.
  input->SetText(L"");
  for (const Case& c : cases) {
    input->AppendText(L"t");
    ASSERT_TRUE(input->InsertImage(Picture(c.file).c_str(), -1)) << c.file;
  }
  std::vector<ZTChatImage> pictures;
  // The folder is given in upper case while the pictures lie under C:\app, so the comparison must
  // ignore case for the kinds to come out right.
  ASSERT_TRUE(input->GetContent(L"C:\\APP\\", L"agent1", pictures));
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pictures[i].m_kind, cases[i].kind) << cases[i].file;
    EXPECT_EQ(pictures[i].m_position, static_cast<int>(2 * i + 1));
  }
  EXPECT_EQ(pictures[3].m_fileName, L"photo.bmp");
  EXPECT_EQ(pictures[3].m_path, L"C:\\app\\pic\\photo.bmp");
  input->ResetPictureState();
  EXPECT_EQ(input->GetObjectCount(), 4) << "nothing is inserted";

  // The owner's font becomes what is typed.
  input->CharFormat().cbSize = sizeof(CHARFORMAT2W);
  input->CharFormat().dwMask = CFM_ITALIC;
  input->CharFormat().dwEffects = CFE_ITALIC;
  // The format has to be applied before the text is set, since the check reads it from the new
  // text.
  input->ApplyDefaultFormat();
  input->SetText(L"x");
  EXPECT_TRUE(input->GetCharFormat(0).italic);
}

TEST(ChatRichEditOleCallback, EachObjectGetsAStorageOfItsOwn) {
  CZTRichEditOleCallback callback;
  CZTObjectStorage* first = nullptr;
  CZTObjectStorage* second = nullptr;
  ASSERT_EQ(callback.GetNewStorage(&first), S_OK);
  ASSERT_EQ(callback.GetNewStorage(&second), S_OK);
  EXPECT_NE(first, second);
  // Storages are made under one root with names counted from 1, so a second object cannot land in
  // the first one's storage.
  EXPECT_EQ(callback.Root()->OpenStorage(L"REOLEStorage1"), first);
  EXPECT_EQ(callback.Root()->OpenStorage(L"REOLEStorage2"), second);
  void* object = nullptr;
  EXPECT_EQ(callback.QueryInterface(IID_IRichEditOleCallback, &object), S_OK);
  EXPECT_EQ(callback.QueryInterface(L"{DC3A57E8-F5F3-4B87-B256-0FC52371A981}", &object), E_NOINTERFACE);
  // The pointer still held the result of the query before, so null shows that a refused query
  // clears it, as COM requires.
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(callback.GetClipboardData(nullptr, 0, nullptr), E_NOTIMPL);
}

}  // namespace
