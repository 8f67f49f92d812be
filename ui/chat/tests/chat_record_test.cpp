// The chat record viewer over a real record file: paging, the page file, what a hostile line
// becomes on the page, and what the page's links and pictures may open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "chat_fixture.h"
#include "foundation/CZTChatFont.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "platform/win32/standin/testscreen.h"
#include "session/CZTChatRecord.h"
#include "ui/chat/CZTChatRecordDlg.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/shell/CZTWindowImplBase.h"

namespace chat_test {
namespace {

using dui_testing::PageElement;
using namespace DuiLib;

// A variant date counts whole days and holds the time of day as the fraction, so kDec27 + 10 *
// kHour is 10:00 on the 27th and kDec27 - 1 + 23 * kHour is 23:00 on the 26th.
constexpr double kDec27 = 46383.0;  // 2026-12-27 00:00 as a variant date
constexpr double kHour = 1.0 / 24;

// A window holding one viewer, as the chat windows place it.
class RecordHost : public CZTWindowImplBase {
 public:
  // The host keeps the plain store pointer and does not own it, so a test has to close the window
  // before it destroys the store.
  RecordHost(CZTChatRecord* store, std::wstring peer, std::wstring peerName = L"客户", int width = 600)
      : CZTWindowImplBase(true), m_store(store), m_peer(std::move(peer)), m_peerName(std::move(peerName)),
        m_width(width) {}
  // Null until OnInitWindow has run, so tests may use it after the window has been created.
  CZTChatRecordUI* viewer = nullptr;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"RecordHost"; }
  CDuiString GetSkinFile() override {
    // The skin is given as markup instead of a file name, which lets a test choose the window
    // width. The name "host" is the one OnInitWindow looks up.
    return (L"<Window size=\"" + std::to_wstring(m_width) + L",400\"><VerticalLayout name=\"host\"/></Window>").c_str();
  }
  // The viewer joins the container and gets its source first. Create comes last because it needs
  // this window's handle and paint manager, which exist by this point.
  void OnInitWindow() override {
    viewer = new CZTChatRecordUI;
    static_cast<CContainerUI*>(FindControl(L"host"))->Add(viewer);
    viewer->SetSource(m_store, L"agent1", m_peer, L"我", m_peerName);
    viewer->Create(m_hWnd, &m_PaintManager, true);
  }
  // The controls of the viewer report to the window that holds them, so the host passes
  // notifications on. The check covers those that arrive before the viewer exists.
  void OnNotify(TNotifyUI& msg) override {
    if (viewer) viewer->OnNotify(msg);
  }

 private:
  CZTChatRecord* m_store;
  std::wstring m_peer;
  std::wstring m_peerName;
  int m_width;
};

// A 24-bit uncompressed BMP of that size.
std::string Bmp(int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // row of 16, while 640 gives 1920 and needs no padding.
  const uint32_t row = static_cast<uint32_t>((width * 3 + 3) & ~3);
  // 54 is the file header of 14 bytes plus the info header of 40; the pixels follow directly.
  const uint32_t size = 54 + row * static_cast<uint32_t>(height);
  // Filling with zeros leaves black pixels and also sets the header fields not written below,
  // among them the compression field, where zero means uncompressed.
  std::string bmp(size, '\0');
  // Writes the value low byte first, as the BMP headers require, whatever the byte order of the
  // machine.
  auto put = [&bmp](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The offsets are those of the two headers: file size at 2, start of the pixels at 10, info
  // header size at 14, width at 18, height at 22, planes at 26 and bits per pixel at 28.
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return bmp;
}

class ChatRecordTest : public ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    Reopen();
  }

  // Gives the test an empty store. The old store object goes before its file is removed, and the
  // new one is opened after that, so no records carry over. Viewers of the old store must be
  // closed by then, since they still point to it.
  void Reopen() {
    m_store.reset();
    std::filesystem::remove(AppFile("UserData/chat_3.1.db"));
    m_store = std::make_unique<CZTChatRecord>();
    std::wstring error;
    ASSERT_TRUE(m_store->Open(error)) << WideToUtf8(error);
  }

  void Add(int type, double time, const std::wstring& text, const std::wstring& attachment = L"",
           const std::wstring& font = L"", const std::wstring& client = L"123456789",
           const std::wstring& own = L"agent1") {
    // A failed assertion here leaves Add but not the calling test, which runs on with the failure
    // recorded.
    ASSERT_TRUE(m_store->AddRecord(own, client, type, time, text, font, {}, L"", L""));
    // The attachment is written in a second step to the row just inserted, so no other insert may
    // come between AddRecord and LastInsertId.
    if (!attachment.empty()) {
      ASSERT_TRUE(m_store->UpdateColumn(m_store->LastInsertId(), L"attachment", attachment));
    }
  }

  // Points m_host at the newest window and leaves earlier ones open. A test that needs two viewers
  // has to save the first pointer before it calls this again.
  UiWindow Open(const std::wstring& peer = L"123456789", int width = 600) {
    m_host = new RecordHost(m_store.get(), peer, L"客户", width);
    m_host->CreateWithStyle(nullptr, L"");
    UiDriver::Pump();
    return UiWindow(m_host->GetHWND());
  }

  // The lines of the page shown (their header cells).
  static int Lines(const UiWindow& ui) {
    const std::vector<PageElement> page = ui.Control(L"webbrowser").PageElements();
    return static_cast<int>(std::count_if(page.begin(), page.end(), [](const PageElement& e) {
      return e.tag == L"td" && e.Attribute(L"id") == L"tn";
    }));
  }

  std::unique_ptr<CZTChatRecord> m_store;
  RecordHost* m_host = nullptr;
};

TEST_F(ChatRecordTest, PagesOfNoneOneAndManyLines) {
  struct Case {
    int lines;
    int pages;
    int lastPageLines;
  };
  // A page holds 30 lines and the last page takes the rest: 31 lines make 2 pages with 1 line on
  // the last, and 250 make 8 full pages plus a ninth with 10.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{30, 1, 30}, Case{31, 2, 1}, Case{250, 9, 10}}) {
    SCOPED_TRACE(c.lines);
    // The inserts of one case share a transaction, which is committed before the viewer counts and
    // reads them.
    ASSERT_TRUE(m_store->Begin());
    for (int i = 0; i < c.lines; ++i) Add(1 + i % 2, kDec27 + i / 86400.0, L"line " + std::to_wstring(i));
    // Lines of the same customer kept under another agent's account are not this agent's pages.
    Add(2, kDec27, L"someone else's", L"", L"", L"123456789", L"agent2");
    ASSERT_TRUE(m_store->Commit());

    UiWindow ui = Open();
    m_host->viewer->ShowLastPage();
    // The record of agent2 would show up here if it were counted: the empty case would get one
    // page, and the case of 30 lines would get two.
    EXPECT_EQ(m_host->viewer->GetPageCount(), c.pages);
    EXPECT_EQ(ui.Control(L"label_page").Text(), std::to_wstring(c.pages));
    // The edit box counts pages from one and shows 0 when there are none, while GetCurrentPage
    // counts from zero.
    EXPECT_EQ(ui.Control(L"edit_curpage").Text(), std::to_wstring(c.pages));
    EXPECT_EQ(Lines(ui), c.lastPageLines);
    // The last page is on show, so the two backward buttons depend on there being an earlier page
    // and the two forward buttons stay disabled.
    const bool several = c.pages > 1;
    EXPECT_EQ(ui.Control(L"btn_firstpage").Enabled(), several);
    EXPECT_EQ(ui.Control(L"btn_prepage").Enabled(), several);
    EXPECT_FALSE(ui.Control(L"btn_nextpage").Enabled());
    EXPECT_FALSE(ui.Control(L"btn_lastpage").Enabled());
    // The longest case also walks through the buttons: from page 9 back to 8, which is full, then
    // to the first, on to 2 and to 9 again.
    if (c.lines == 250) {
      ASSERT_TRUE(ui.Control(L"btn_prepage").Click());
      EXPECT_EQ(ui.Control(L"edit_curpage").Text(), L"8");
      EXPECT_EQ(Lines(ui), 30);
      ASSERT_TRUE(ui.Control(L"btn_firstpage").Click());
      EXPECT_EQ(m_host->viewer->GetCurrentPage(), 0);
      EXPECT_FALSE(ui.Control(L"btn_prepage").Enabled());
      EXPECT_TRUE(ui.Control(L"btn_nextpage").Enabled());
      const std::wstring first = ui.Control(L"webbrowser").PageSource();
      // Spaces are written to the page as &nbsp;, so the search text has to use that form too. The
      // closing "<" shows that the line's text ends after the 0.
      EXPECT_NE(first.find(L"line&nbsp;0<"), std::wstring::npos);
      EXPECT_EQ(first.find(L"someone"), std::wstring::npos);
      ASSERT_TRUE(ui.Control(L"btn_nextpage").Click());
      EXPECT_EQ(ui.Control(L"edit_curpage").Text(), L"2");
      ASSERT_TRUE(ui.Control(L"btn_lastpage").Click());
      EXPECT_EQ(ui.Control(L"edit_curpage").Text(), L"9");
      EXPECT_EQ(Lines(ui), 10);
    }
    // The viewer holds a plain pointer to the store that Reopen destroys, so the window is closed
    // and its messages are handled first.
    ui.Close();
    UiDriver::Pump();
    Reopen();
  }
}

TEST_F(ChatRecordTest, AStoreThatCannotCountGivesNoPagesAndWritesNothing) {
  // Declared before the host because the viewer keeps a pointer to it until the window is closed
  // at the end of the test.
  CZTChatRecord closed;  // never opened: every query fails
  auto* host = new RecordHost(&closed, L"123456789");
  host->CreateWithStyle(nullptr, L"");
  UiWindow ui(host->GetHWND());
  host->viewer->ShowLastPage();
  EXPECT_EQ(host->viewer->GetPageCount(), 0);
  EXPECT_EQ(ui.Control(L"edit_curpage").Text(), L"0");
  EXPECT_EQ(ui.Control(L"label_page").Text(), L"0");
  for (const wchar_t* button : {L"btn_firstpage", L"btn_prepage", L"btn_nextpage", L"btn_lastpage"}) {
    EXPECT_FALSE(ui.Control(button).Enabled()) << WideToUtf8(button);
  }
  // The viewer can name its page file before writing it, so the test checks the disk as well as
  // the browser's address.
  EXPECT_FALSE(FileExists(host->viewer->GetPageFile()));
  EXPECT_EQ(ui.Control(L"webbrowser").as<CWebBrowserUI>(L"WebBrowser")->GetCurrentUrl(), L"about:blank");
  ui.Close();
  UiDriver::Pump();
}

TEST_F(ChatRecordTest, EachViewerWritesItsOwnPageInTheCharsetItDeclares) {
  // The two records lie on either side of midnight, 23:00 on the 26th and 10:00 on the 27th, so
  // the page needs a date row for both days.
  Add(2, kDec27 - 1 + 23 * kHour, L"晚上好");
  Add(2, kDec27 + 10 * kHour, L"早上好");
  UiWindow first = Open();
  // The next Open replaces m_host, and the first viewer is still needed for its page file.
  RecordHost* firstHost = m_host;
  firstHost->viewer->ShowLastPage();
  UiWindow second = Open(L"");
  m_host->viewer->ShowLastPage();
  // Closing one viewer deletes its page file, so a shared name would take the page away from the
  // other.
  ASSERT_NE(firstHost->viewer->GetPageFile(), m_host->viewer->GetPageFile());
  EXPECT_EQ(first.Control(L"webbrowser").get()->GetInterface(L"WebBrowser") != nullptr, true);

  std::string bytes;
  ASSERT_TRUE(ReadFileToString(firstHost->viewer->GetPageFile(), bytes));
  ASSERT_GE(bytes.size(), 2u);
  // These two bytes are the byte order mark of little-endian UTF-16 and have to agree with the
  // charset named in the page. They are cut off before the rest is decoded.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::wstring page = foundation_test::FromUtf16Le(bytes.substr(2));
  EXPECT_NE(page.find(L"charset=utf-16"), std::wstring::npos);
  EXPECT_NE(page.find(L"早上好"), std::wstring::npos);
  // Oldest first, a date row before the first line of each date.
  const size_t day26 = page.find(L"日期 2026-12-26");
  const size_t day27 = page.find(L"日期 2026-12-27");
  ASSERT_NE(day26, std::wstring::npos);
  ASSERT_NE(day27, std::wstring::npos);
  // Together the three comparisons fix the whole order: date row of the 26th, evening line, date
  // row of the 27th, morning line.
  EXPECT_LT(day26, page.find(L"晚上好"));
  EXPECT_LT(page.find(L"晚上好"), day27);
  EXPECT_LT(day27, page.find(L"早上好"));
  EXPECT_NE(page.find(L" 10:00:00</div>"), std::wstring::npos);

  const std::wstring firstFile = firstHost->viewer->GetPageFile();
  first.Close();
  UiDriver::Pump();
  EXPECT_FALSE(FileExists(firstFile)) << "a viewer's page goes with it";
  EXPECT_NE(second.Control(L"webbrowser").PageSource().find(L"早上好"), std::wstring::npos);
}

TEST_F(ChatRecordTest, AHostileLineIsInertOnThePage) {
  std::filesystem::create_directories(AppFile("UserData/123456789/Image"));
  // The name contains an apostrophe and the literal characters &quot;. It must read back from the
  // page unchanged, which fails if the quote is not escaped or if &quot; is decoded once too
  // often.
  testing_support::WriteFile(AppFile("UserData/123456789/Image/a'b&quot;.bmp"), Bmp(640, 480));
  // This file really exists three folders above the customer's Image folder, so its picture is
  // missing from the page because of where it lies and not because there is nothing to load.
  testing_support::WriteFile(AppFile("secret.bmp"), Bmp(4, 4));
  // The U+FFFC characters hold the places of the pictures. The attachment refers to them, and to
  // the word "link", by character index.
  const std::wstring text = L"<script>alert(1)</script> 'x\" & \uFFFC\uFFFC\uFFFC link";
  const size_t link = text.find(L"link");
  // Parts are separated by "|". A picture or emotion gives its index and name; a link gives its
  // start, the index after its end, and a target. Here the placeholders stand at 32, 33 and 34,
  // and the link covers 36 to 40.
  const std::wstring attachment =
      L"img:" + std::to_wstring(text.find(L'\uFFFC')) + L":a'b&quot;.bmp|img:" + std::to_wstring(text.find(L'\uFFFC') + 1) +
      L":..\\..\\..\\secret.bmp|emo:" + std::to_wstring(text.find(L'\uFFFC') + 2) + L":x' onerror='alert(2)|link:" +
      std::to_wstring(link) + L":" + std::to_wstring(link + 4) + L":C:\\app\\UserData\\x');alert('3";
  CZTChatFont font;
  // The face ends up inside a quoted style attribute, so it tries both to leave the attribute and
  // to add a further style property.
  font.m_face = L"x'><script>alert(4)</script>;background:url(http://127.0.0.1/)";
  Add(2, kDec27, text, attachment, font.ToShortText());
  m_store->AddRecord(L"agent1", L"123456789", 3, kDec27, L"<img src=x onerror=alert(5)>", L"", {}, L"", L"");
  m_host = nullptr;
  // Built by hand because this test needs a peer name with markup in it, and Open passes a fixed
  // one.
  auto* host = new RecordHost(m_store.get(), L"123456789", L"<b>Eve</b>");
  host->CreateWithStyle(nullptr, L"");
  UiWindow ui(host->GetHWND());
  host->viewer->ShowLastPage();

  // The checks work on the parsed elements, not on the source text: markup that slipped through
  // from a record would turn up as an element or attribute of its own.
  const std::vector<PageElement> page = ui.Control(L"webbrowser").PageElements();
  ASSERT_FALSE(page.empty());
  const std::vector<std::wstring> allowed = {L"html", L"head", L"meta", L"style", L"body", L"table", L"tbody", L"tr",
                                             L"td", L"div", L"img", L"font", L"br"};
  std::vector<const PageElement*> pictures;
  for (const PageElement& element : page) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), element.tag), allowed.end()) << WideToUtf8(element.tag);
    for (const auto& [name, value] : element.attributes) {
      // rfind with position 0 tests for a prefix, so the loop looks just at attributes whose names
      // begin with "on".
      if (name.rfind(L"on", 0) != 0) continue;
      // Only the handlers the page itself writes.
      const bool own = (name == L"onload" && element.tag == L"body") ||
                       (name == L"ondblclick" && value.rfind(L"external.dblclick_image(", 0) == 0) ||
                       (name == L"onclick" && value.rfind(L"external.click_link(", 0) == 0);
      EXPECT_TRUE(own) << WideToUtf8(element.tag + L" " + name + L"=" + value);
    }
    // The alternative text marks the pictures that came from attachments. The list keeps pointers
    // into page, which must stay unchanged while they are used.
    if (element.tag == L"img" && element.Attribute(L"alt") == L"双击查看原图") pictures.push_back(&element);
    if (element.tag == L"div") {
      EXPECT_EQ(element.Attribute(L"style").find(L"background:"), std::wstring::npos);
      EXPECT_EQ(element.Attribute(L"style").find(L"url("), std::wstring::npos);
    }
  }
  // The picture in its folder is shown under its own name and capped size; the one outside is
  // left out; the emotion keeps its odd name as a name.
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]->Attribute(L"src"), L"C:\\app\\UserData\\123456789\\Image\\a'b&quot;.bmp");
  // Width and height are capped separately, so 640 by 480 is shown as 200 by 200. The double-click
  // handler still carries the real 640 and 480 for the picture viewer.
  EXPECT_EQ(pictures[0]->Attribute(L"width"), L"200");
  EXPECT_EQ(pictures[0]->Attribute(L"height"), L"200");
  EXPECT_NE(pictures[0]->Attribute(L"ondblclick").find(L"left + 640, this.getBoundingClientRect().top +480,"),
            std::wstring::npos);
  EXPECT_EQ(pictures[1]->Attribute(L"src"), L"C:\\app\\emotion\\x' onerror='alert(2)");
  // The texts read as they were stored.
  bool textShown = false, nameShown = false, statusShown = false;
  for (const PageElement& element : page) {
    // The parsed text has U+00A0 where the page wrote &nbsp;, and its angle brackets are plain
    // characters again.
    if (element.text.find(L"<script>alert(1)</script>\u00A0'x\"\u00A0&\u00A0") != std::wstring::npos) textShown = true;
    if (element.text.find(L"<b>Eve</b>") != std::wstring::npos) nameShown = true;
    if (element.text.find(L"<img\u00A0src=x\u00A0onerror=alert(5)>") != std::wstring::npos) statusShown = true;
  }
  EXPECT_TRUE(textShown);
  EXPECT_TRUE(nameShown);
  EXPECT_TRUE(statusShown);

  // The link's target reaches the viewer whole, as it was stored: one file of the records to open.
  ASSERT_TRUE(ui.Control(L"webbrowser").ClickPageElement(0));
  ASSERT_EQ(m_shell.size(), 1u);
  EXPECT_EQ(m_shell[0].file, L"C:\\app\\UserData\\x');alert('3");
}

TEST_F(ChatRecordTest, DamagedAttachmentsLeaveTheTextWhole) {
  // The text has six characters. The entries cover missing or non-numeric positions, a number too
  // large for 32 bits, a link that ends before it starts, one without a target, two that overlap
  // out of order, and one that runs past the end.
  const wchar_t* attachments[] = {
      L"|||",
      L"garbage without colons",
      L"img::a.png|emo:x:y.gif",
      L"img:99999999999:a.png",
      L"link:4:2:C:\\app\\UserData\\f",
      L"link:1:3",
      L"link:2:4:x|link:1:3:y",
      L"link:5:99:C:\\app\\UserData\\f",
  };
  for (const wchar_t* attachment : attachments) Add(2, kDec27, L"abcdef", attachment);
  UiWindow ui = Open();
  m_host->viewer->ShowLastPage();
  // Every line's body, its markup taken away: the stored text, each character once.
  const std::wstring page = ui.Control(L"webbrowser").PageSource();
  // Only the fixed start of the style is matched, because the font's own CSS may follow it before
  // the closing quote.
  const std::wstring opening = L"<div style='padding-left:20px;";
  size_t lines = 0;
  for (size_t at = page.find(opening); at != std::wstring::npos; at = page.find(opening, at + 1)) {
    const size_t begin = page.find(L"'>", at) + 2;
    const size_t end = page.find(L"</div>", begin);
    std::wstring text;
    bool inTag = false;
    // "<" sets the flag before the character is tested and ">" clears it afterwards, so neither
    // bracket is kept: ab<font>cd</font>ef becomes abcdef. Line breaks in the markup are skipped
    // as well.
    for (size_t i = begin; i < end; ++i) {
      if (page[i] == L'<') inTag = true;
      if (!inTag && page[i] != L'\r' && page[i] != L'\n') text += page[i];
      if (page[i] == L'>') inTag = false;
    }
    EXPECT_EQ(text, L"abcdef") << WideToUtf8(attachments[lines]);
    ++lines;
  }
  // Without this count the loop would pass even if no line had been found.
  EXPECT_EQ(lines, std::size(attachments));
}

TEST_F(ChatRecordTest, LinksOpenOnlyRecordFilesAndWebAddresses) {
  WriteConfig("[Chat]\r\nrecv_file_path=C:\\recv\\\r\n");
  struct Case {
    const wchar_t* kind;
    const wchar_t* target;
    const wchar_t* file;        // the shell call's file, empty when refused
    const wchar_t* parameters;
  };
  // A "link" opens its target directly, while "link_f" has Explorer select the file. That path is
  // placed between quotes, so a target containing a quote is refused. Web addresses match in
  // either letter case, and paths with ".." or outside the record folders are turned down.
  const Case cases[] = {
      {L"link_f", L"C:\\app\\UserData\\Download\\report.doc", L"explorer", L"/select, \"C:\\app\\UserData\\Download\\report.doc\""},
      {L"link", L"C:\\app\\UserData\\Download\\report.doc", L"C:\\app\\UserData\\Download\\report.doc", L""},
      {L"link", L"https://example.invalid/a?b=1", L"https://example.invalid/a?b=1", L""},
      {L"link", L"HTTP://example.invalid/", L"HTTP://example.invalid/", L""},
      {L"link", L"C:\\app\\ReceivedFiles\\x.txt", L"", L""},
      {L"link", L"C:\\app\\UserData\\..\\agentdesk.exe", L"", L""},
      {L"link", L"C:\\Windows\\system32\\calc.exe", L"", L""},
      {L"link", L"file:///C:/app/UserData/x", L"", L""},
      {L"link", L"javascript:alert(1)", L"", L""},
      {L"link_f", L"C:\\app\\UserData\\a\" & calc \"", L"", L""},
  };
  const std::wstring text = L"open";
  for (const Case& c : cases) {
    // The span 0:4 covers the whole word "open". Every record thus has exactly one link, and the
    // click index below matches the index of the case.
    Add(1, kDec27, text, std::wstring(c.kind) + L":0:4:" + c.target);
  }
  UiWindow ui = Open();
  m_host->viewer->ShowLastPage();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(WideToUtf8(cases[i].target));
    // Cleared before the click so that the calls counted below belong to this case alone.
    m_shell.clear();
    ASSERT_TRUE(ui.Control(L"webbrowser").ClickPageElement(static_cast<int>(i)));
    if (!*cases[i].file) {
      EXPECT_TRUE(m_shell.empty());
      continue;
    }
    ASSERT_EQ(m_shell.size(), 1u);
    EXPECT_EQ(m_shell[0].verb, L"open");
    EXPECT_EQ(m_shell[0].file, cases[i].file);
    EXPECT_EQ(m_shell[0].parameters, cases[i].parameters);
  }
  // The receive folder of the settings is a records' folder.
  EXPECT_TRUE(CZTChatRecordUI::IsOpenableTarget(L"C:\\recv\\x.txt"));
  // The folder itself is refused; a target has to name something inside it.
  EXPECT_FALSE(CZTChatRecordUI::IsOpenableTarget(L"C:\\recv\\"));
}

TEST_F(ChatRecordTest, FontsCarryOverPagesAndKeysCannotReloadThePage) {
  CZTChatFont font;
  font.m_face = L"宋体";
  font.m_size = 14;
  font.m_bold = true;
  Add(1, kDec27, L"styled", L"", font.ToShortText());
  // With the styled line this makes 31 records, so the second page holds just "plain 29" and its
  // font has to come from a record on the first page.
  for (int i = 0; i < 30; ++i) Add(1, kDec27, L"plain " + std::to_wstring(i));
  UiWindow ui = Open();
  m_host->viewer->ShowLastPage();
  // The second page starts without a font of its own: the newest earlier font of the type is used.
  const std::wstring css = font.ToCss();
  EXPECT_NE(ui.Control(L"webbrowser").PageSource().find(L"<div style='padding-left:20px;" + css + L"'>plain&nbsp;29"),
            std::wstring::npos);

  auto* handler = static_cast<CWebBrowserEventHandler*>(m_host->viewer);
  struct Keys {
    std::vector<int> down;
    bool swallowed;
  };
  // The last key of a case is the one sent in the message; the others are held down. P alone and
  // Ctrl+C have to pass, so the viewer must look at the Ctrl key as well as the letter and leave
  // copying alone.
  for (const Keys& keys : {Keys{{VK_F5}, true}, Keys{{VK_CONTROL, 'P'}, true}, Keys{{VK_CONTROL, 'N'}, true},
                           Keys{{VK_CONTROL, 'O'}, true}, Keys{{'P'}, false}, Keys{{VK_CONTROL, 'C'}, false}}) {
    for (int key : keys.down) win32::testscreen::SetKeyDown(key, true);
    EXPECT_EQ(handler->TranslateAccelerator(nullptr, WM_KEYDOWN, static_cast<WPARAM>(keys.down.back())), keys.swallowed)
        << keys.down.back();
    EXPECT_FALSE(handler->TranslateAccelerator(nullptr, WM_KEYUP, static_cast<WPARAM>(keys.down.back())));
    // Releasing the keys keeps a held Ctrl from affecting the next case.
    for (int key : keys.down) win32::testscreen::SetKeyDown(key, false);
  }
}

// Pictures wider than the viewer less 50 shrink to that width and get a name; narrower ones and
// pictures without an alternative text are left as they are.
TEST_F(ChatRecordTest, PicturesWiderThanTheViewerAreFitted) {
  std::filesystem::create_directories(AppFile("UserData/123456789/Image"));
  testing_support::WriteFile(AppFile("UserData/123456789/Image/big.bmp"), Bmp(640, 480));
  testing_support::WriteFile(AppFile("UserData/123456789/Image/small.bmp"), Bmp(80, 60));
  // The second placeholder has index 6, after the first one and the five characters of " and ".
  Add(2, kDec27, L"\uFFFC and \uFFFC", L"img:0:big.bmp|img:6:small.bmp");
  // At 600 the room left is well above the 200 to which the page caps a picture, so nothing is
  // fitted. At 180, a viewer as wide as its host leaves 130, which shrinks the big picture but not
  // the one of 80.
  for (int width : {600, 180}) {
    SCOPED_TRACE(width);
    UiWindow ui = Open(L"123456789", width);
    m_host->viewer->ShowLastPage();
    auto* browser = ui.Control(L"webbrowser").as<CWebBrowserUI>(L"WebBrowser");
    ASSERT_NE(browser, nullptr);
    const auto& images = browser->GetDocumentImages();
    ASSERT_EQ(images.size(), 2u);
    const int available = m_host->viewer->GetWidth() - 50;
    // Keeps the small picture narrower than the room at both widths; otherwise it would be fitted
    // too and the last checks would not hold.
    ASSERT_GT(available, 80);
    const bool fitted = available < 200;
    EXPECT_EQ(images[0].width, fitted ? available : 200) << "the page caps a picture at 200";
    EXPECT_EQ(images[0].name, fitted ? L"img0" : L"");
    // Fitting changes the width alone, so the height stays at the cap.
    EXPECT_EQ(images[0].height, 200);
    EXPECT_EQ(images[1].width, 80);
    EXPECT_EQ(images[1].name, L"");
    DestroyWindow(m_host->GetHWND());
    UiDriver::Pump();
  }
}

// The picture viewer's size comes from the page's rectangle after the browser's optical zoom, or
// from the size a fitted picture had before.
TEST_F(ChatRecordTest, ThePictureViewerFollowsTheZoomAndAFittedPicturesSize) {
  std::filesystem::create_directories(AppFile("UserData/123456789/Image"));
  testing_support::WriteFile(AppFile("UserData/123456789/Image/p.bmp"), Bmp(640, 480));
  Add(2, kDec27, L"\uFFFC", L"img:0:p.bmp");
  // The narrow window makes the viewer fit the picture and name it img0, which the later lookup by
  // name depends on.
  UiWindow ui = Open(L"123456789", 180);
  m_host->viewer->ShowLastPage();
  auto* browser = ui.Control(L"webbrowser").as<CWebBrowserUI>(L"WebBrowser");
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->GetDocumentImages().at(0).name, L"img0");
  const std::wstring src = L"file:///C:/app/UserData/123456789/Image/p%2Ebmp";
  // The viewer is at least 600 wide: a picture of 700 makes it 718 (its frame adds 18).
  const auto viewerWidth = [&](const wchar_t* name, int right) {
    VARIANT pictureName;
    pictureName.vt = VT_BSTR;
    pictureName.bstrVal = const_cast<wchar_t*>(name);
    m_host->viewer->OnDblClickImage(0, 0, right, 100, pictureName, src);
    UiDriver::Pump();
    UiWindow viewer = UiDriver::FindWindow(L"CZTImageDlg");
    // No window has this width, so a viewer that failed to open cannot match an expected value.
    if (!viewer) return -1;
    const RECT rect = viewer.Rect();
    // Closed before the next call, so that FindWindow cannot return the window of an earlier one.
    DestroyWindow(viewer.hwnd());
    UiDriver::Pump();
    return static_cast<int>(rect.right - rect.left);
  };
  EXPECT_EQ(viewerWidth(L"", 700), 718);
  browser->SetOpticalZoom(150);
  // 700 scaled by 150 % is 1050, and the frame's 18 make 1068.
  EXPECT_EQ(viewerWidth(L"", 700), 1068) << "700 at 150 %";
  browser->SetOpticalZoom(0);
  // The remembered 200 plus the frame would be 218, so the least width of 600 applies. Using the
  // rectangle would have given 818.
  EXPECT_EQ(viewerWidth(L"img0", 800), 600) << "the fitted picture's earlier 200 (the viewer's least), not the rectangle";
  EXPECT_EQ(viewerWidth(L"other", 800), 818) << "a name that was not fitted: the rectangle";
}

TEST_F(ChatRecordTest, ADoubleClickedPictureOpensTheViewerOnlyForARecordFile) {
  std::filesystem::create_directories(AppFile("UserData/123456789/Image"));
  testing_support::WriteFile(AppFile("UserData/123456789/Image/p.bmp"), Bmp(64, 48));
  Add(2, kDec27, L"\uFFFC", L"img:0:p.bmp");
  Open();
  m_host->viewer->ShowLastPage();
  // Stands in for the page's script, which reaches the viewer through this object: the name is
  // first turned into an id, and the id is then invoked.
  CZTChatRecordUIExtenal external;
  external.SetCallback(m_host->viewer);
  DISPID id = 0;
  ASSERT_EQ(external.GetIDsOfNames({L"dblclick_image"}, &id), S_OK);
  DISPID unknown = 0;
  EXPECT_EQ(external.GetIDsOfNames({L"eval"}, &unknown), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(unknown, DISPID_UNKNOWN);
  const auto dblclick = [&](const std::wstring& src) {
    // Arguments of a dispatch call are stored last to first. The source is therefore args[0] and
    // the picture's name args[1], and the loop puts left, top, right and bottom as 10, 20, 30 and
    // 40 into args[5] down to args[2].
    VARIANT args[6];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = src;
    args[1].vt = VT_BSTR;
    for (int i = 0; i < 4; ++i) {
      args[5 - i].vt = VT_I4;
      args[5 - i].lVal = 10 * (i + 1);
    }
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = 6;
    VARIANT result;
    // The call reports success for a refused picture too, so whether a viewer window exists is
    // what tells the cases apart.
    EXPECT_EQ(external.Invoke(id, DISPATCH_METHOD, &params, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    UiDriver::Pump();
    return UiDriver::FindWindow(L"CZTImageDlg");
  };
  EXPECT_FALSE(dblclick(L"file:///C:/Windows/secret.bmp"));
  // %2E%2E stands for "..", so the path has to be judged after decoding. The next call uses the
  // same encoding for an ordinary dot and must open.
  EXPECT_FALSE(dblclick(L"file:///C:/app/UserData/%2E%2E/secret.bmp"));
  UiWindow viewer = dblclick(L"file:///C:/app/UserData/123456789/Image/p%2Ebmp");
  EXPECT_TRUE(viewer);
}

}  // namespace
}  // namespace chat_test

namespace chat_test {
namespace {

// The window the contact lists open: the customer's title, its last page, and a new window for
// every request.
TEST_F(ChatRecordTest, TheRecordWindowOfTheContactListsShowsTheCustomersLastPage) {
  // 31 lines give a second page with a single line, which tells the last page from the first.
  for (int i = 0; i < 31; ++i) Add(1, kDec27 + i / 86400.0, L"line " + std::to_wstring(i));
  CZTChatRecordDlg::RegisterOpener();
  CZTChatRecordDlg::Open(nullptr, m_store.get(), L"agent1", L"123456789", L"王小明", L"FRONT-PC 王先生");
  CZTChatRecordDlg::Open(nullptr, m_store.get(), L"agent1", L"123456789", L"王小明", L"");
  UiDriver::Pump();
  std::vector<UiWindow> windows;
  // Both windows have the same class, so the test goes through all paint managers and collects
  // every match instead of asking for one window.
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    UiWindow window(manager->GetPaintWindow());
    if (window.Exists() && window.ClassName() == L"CZTChatRecordDlg") windows.push_back(window);
  }
  ASSERT_EQ(windows.size(), 2u);
  std::vector<std::wstring> titles;
  for (UiWindow& window : windows) {
    titles.push_back(window.Control(L"label_title").Text());
    window.Paint();
    EXPECT_EQ(window.Control(L"edit_curpage").Text(), L"2");
    EXPECT_EQ(window.Control(L"label_page").Text(), L"2");
    EXPECT_EQ(Lines(window), 1);
  }
  // Sorted so that the comparison does not depend on the order in which the windows were listed.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"FRONT-PC 王先生", L"聊天记录"}));
  // Both dialogs use the fixture's store, so they are closed before the test ends and the store
  // goes.
  for (UiWindow& window : windows) window.Close();
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTChatRecordDlg"));
  // The opener is shared by all user lists and outlives this test, so it is taken back here.
  CZTUserListUI::SetChatRecordOpener(nullptr);
}

}  // namespace
}  // namespace chat_test
