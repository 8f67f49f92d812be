// The chat rich edit's copy and paste through the clipboard: the formats a selection writes,
// "HTML Format" byte for byte, file lists, bitmaps, pasted web fragments with local and remote
// pictures (fetched from the web server stand-in) and clipboard texts from outside that lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "chat_rich_edit_fixture.h"
#include "testing/WebApiServer.h"
#include "ui/webchat/ZTHtmlClipboard.h"
#include "ui/webchat/ZTPictureFetch.h"

namespace {

using webchat_test::AppFile;
using webchat_test::ClipboardContent;
using webchat_test::Bmp;
using webchat_test::FileListBlock;
using webchat_test::ReadClipboard;
using webchat_test::UiDriver;
using webchat_test::WideBlock;
using webchat_test::WriteClipboard;

// Asked for inside the tests: the runtime folder that holds the table is the test root's.
UINT HtmlFormat() { return RegisterClipboardFormatW(L"HTML Format"); }

std::wstring TextOf(const std::string& block) {
  std::wstring text(reinterpret_cast<const wchar_t*>(block.data()), block.size() / sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

std::vector<std::wstring> FilesOf(const std::string& block) {
  std::vector<std::wstring> files;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
  std::memcpy(GlobalLock(memory), block.data(), block.size());
  GlobalUnlock(memory);
  auto drop = reinterpret_cast<HDROP>(memory);
  for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
    wchar_t name[260];
    DragQueryFileW(drop, i, name, 260);
    files.emplace_back(name);
  }
  GlobalFree(memory);
  return files;
}

// An "HTML Format" text around a body, with a correct header.
std::string HtmlText(const std::string& body) {
  const std::string head = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000000\r\n"
                           "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
  return head + std::string(105 - head.size(), ' ') + "<html><body>" + body + "</body></html>";
}

class RichEditClipboardTest : public webchat_test::ChatRichEditTest {};

TEST_F(RichEditClipboardTest, CopyWritesTextHtmlDibAndFileListAsTheSelectionHolds) {
  const std::wstring pic = Picture("pic/p.bmp");
  auto* input = m_window->m_input;
  input->SetText(L"abc");
  ASSERT_TRUE(input->InsertImage(pic.c_str(), 2));
  ASSERT_EQ(Shape(input), L"ab[p]c");
  const std::vector<UINT> all = {CF_UNICODETEXT, HtmlFormat(), CF_DIB, CF_HDROP};

  // Text alone: only Unicode text.
  input->SetSel(0, 2);
  input->CopySelection(true);
  ClipboardContent text = ReadClipboard(all);
  EXPECT_EQ(TextOf(text.formats[CF_UNICODETEXT]), L"ab");
  EXPECT_FALSE(text.Has(HtmlFormat()) || text.Has(CF_DIB) || text.Has(CF_HDROP));

  // Letters and a picture: four characters of text and the HTML with every offset.
  input->SetSel(0, 4);
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('C', MK_CONTROL));
  ClipboardContent mixed = ReadClipboard(all);
  EXPECT_EQ(TextOf(mixed.formats[CF_UNICODETEXT]), std::wstring(L"ab\xFFFC" L"c"));
  const std::string html =
      "Version:0.9\r\n\t\t  StartHTML:00000113\r\n\t\t  EndHTML:00000266\r\n\t\t  StartFragment:00000146\r\n"
      "\t\t  EndFragment:00000220\r\n<!doctype html>\r\n<html>\r\n<body>\r\n<!--StartFragment-->\r\n<div>"
      "ab<img src=\"file:///C:\\app\\pic\\p.bmp\">c</div>\r\n<!--EndFragment-->\r\n\t\t   </body>\r\n\t\t   </html>";
  EXPECT_EQ(mixed.formats[HtmlFormat()], html + std::string(1, '\0'));
  EXPECT_EQ(html.size(), 266u);
  EXPECT_EQ(html.compare(146, 20, "<!--StartFragment-->"), 0);
  EXPECT_EQ(html.compare(212, 8, "</div>\r\n"), 0);
  EXPECT_FALSE(mixed.Has(CF_DIB) || mixed.Has(CF_HDROP));

  // One picture alone: HTML, its DIB and a one-entry file list, no text.
  input->SetSel(2, 3);
  input->CopySelection(true);
  ClipboardContent lone = ReadClipboard(all);
  EXPECT_FALSE(lone.Has(CF_UNICODETEXT));
  EXPECT_NE(lone.formats[HtmlFormat()].find("<div><img src=\"file:///C:\\app\\pic\\p.bmp\"></div>"), std::string::npos);
  ASSERT_TRUE(lone.Has(CF_DIB));
  EXPECT_EQ(lone.formats[CF_DIB].substr(0, 4), std::string("\x28\0\0\0", 4)) << "a BITMAPINFOHEADER";
  EXPECT_EQ(FilesOf(lone.formats[CF_HDROP]), std::vector<std::wstring>{pic});

  // Text that would be markup stays text, in the HTML as on the way back.
  input->SetText(L"a<b>&c");
  input->SetSelAll();
  input->CopySelection(true);
  EXPECT_FALSE(ReadClipboard(all).Has(HtmlFormat()));
  input->SetText(L"x<y>&\rz");
  ASSERT_TRUE(input->InsertImage(pic.c_str(), 1));
  input->SetSelAll();
  input->CopySelection(true);
  EXPECT_NE(ReadClipboard(all).formats[HtmlFormat()].find("<div>x<img src=\"file:///C:\\app\\pic\\p.bmp\">&lt;y&gt;&amp;<br>z</div>"),
            std::string::npos);
  input->SetText(L"");
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('V', MK_CONTROL));
  EXPECT_EQ(Shape(input), L"x[p]<y>&\rz");
}

TEST_F(RichEditClipboardTest, CopiedTextAndPicturesPasteBackInOrderAndTheDisplayOnlyCopies) {
  const std::wstring pic = Picture("pic/p.bmp");
  auto* show = m_window->m_show;
  auto* input = m_window->m_input;
  show->AppendText(L"ab");
  ASSERT_TRUE(show->InsertImage(pic.c_str(), -1));
  show->AppendText(L"c");
  show->SetSelAll();
  ASSERT_TRUE(m_ui.Control(L"ZTShowRichEdit").Key('C', MK_CONTROL));
  ASSERT_TRUE(m_ui.Control(L"ZTShowRichEdit").Key('V', MK_CONTROL));
  ASSERT_TRUE(m_ui.Control(L"ZTShowRichEdit").Key('X', MK_CONTROL));
  EXPECT_EQ(Shape(show), L"ab[p]c") << "the display neither pastes nor cuts";

  input->SetText(L"12");
  input->SetSel(1, 1);
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('V', MK_CONTROL));
  ASSERT_EQ(Shape(input), L"1ab[p]c2");
  long start = 0, end = 0;
  input->GetSel(start, end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 5);
  std::wstring path;
  input->GetPicturePath(input->PictureAt(3)->QueryImage(), path);
  EXPECT_EQ(path, pic);

  // Cutting in the input copies first.
  input->SetSel(0, 3);
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('X', MK_CONTROL));
  EXPECT_EQ(Shape(input), L"[p]c2");
  EXPECT_EQ(TextOf(ReadClipboard({CF_UNICODETEXT}).formats[CF_UNICODETEXT]), L"1ab");
}

TEST_F(RichEditClipboardTest, FileListsAndBitmapsPasteAsPicturesAtTheCaret) {
  const std::wstring first = Picture("in/one.bmp");
  const std::wstring note = Picture("in/note.txt", "just words, no picture");
  const std::wstring third = Picture("in/three.bmp", Bmp(2, 2));
  auto* input = m_window->m_input;
  input->SetText(L"0123456789");
  input->SetSel(5, 5);
  WriteClipboard({{CF_HDROP, FileListBlock({first, note, third})}});
  ASSERT_TRUE(input->PasteFromClipboard());
  ASSERT_EQ(Shape(input), L"01234[p][p]56789");
  long start = 0, end = 0;
  input->GetSel(start, end);
  EXPECT_EQ(start, 7);

  // A bitmap at position 5 is kept as JPEG, named after the time and the position.
  HGLOBAL dib = nullptr;
  input->PictureAt(5)->QueryImage()->GetDib(&dib);
  ASSERT_NE(dib, nullptr);
  std::string dibBytes(static_cast<const char*>(GlobalLock(dib)), GlobalSize(dib));
  GlobalUnlock(dib);
  GlobalFree(dib);
  input->SetText(L"0123456789");
  input->SetSel(5, 5);
  WriteClipboard({{CF_DIB, dibBytes}});
  ASSERT_TRUE(input->PasteFromClipboard());
  ASSERT_EQ(Shape(input), L"01234[p]56789");
  std::wstring saved;
  input->GetPicturePath(input->PictureAt(5)->QueryImage(), saved);
  EXPECT_EQ(saved, L"C:\\app\\pic\\20261227_090507_1235.jpg");
  EXPECT_TRUE(std::filesystem::exists(AppFile("pic/20261227_090507_1235.jpg")));

  // A damaged DIB shows as a placeholder.
  WriteClipboard({{CF_DIB, std::string("\x28\0\0\0\xFF\xFF\xFF\x7F", 8)}});
  input->SetSel(0, 0);
  ASSERT_TRUE(input->PasteFromClipboard());
  EXPECT_EQ(Shape(input), L"[x]01234[p]56789");

  // A bitmap handle, as a screen capture leaves one, goes in as well and is kept as JPEG.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = -6;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(input->InsertBitmapImage(bitmap, L"C:\\app\\pic\\shot.jpg", 0));
  DeleteObject(bitmap);
  EXPECT_EQ(Shape(input), L"[p][x]01234[p]56789");
  EXPECT_TRUE(std::filesystem::exists(AppFile("pic/shot.jpg")));
  EXPECT_FALSE(input->InsertBitmapImage(nullptr, nullptr, 0));

  // Nothing of ours on the clipboard: the rich edit's own paste takes the text.
  WriteClipboard({{CF_UNICODETEXT, WideBlock(L"plain")}});
  input->SetText(L"");
  EXPECT_FALSE(input->PasteFromClipboard());
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('V', MK_CONTROL));
  EXPECT_EQ(Shape(input), L"plain");
}

// A clipboard another thread holds open: copy writes nothing and paste takes nothing.
TEST_F(RichEditClipboardTest, ABusyClipboardLeavesTextAndClipboardAsTheyWere) {
  WriteClipboard({{CF_UNICODETEXT, WideBlock(L"before")}});
  std::promise<void> opened, release;
  std::thread holder([&] {
    OpenClipboard(nullptr);
    opened.set_value();
    release.get_future().wait();
    CloseClipboard();
  });
  opened.get_future().wait();
  auto* input = m_window->m_input;
  input->SetText(L"abc");
  input->SetSelAll();
  input->CopySelection(true);
  input->SetSel(3, 3);
  EXPECT_FALSE(input->PasteFromClipboard());
  ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('V', MK_CONTROL));
  EXPECT_EQ(Shape(input), L"abc");
  release.set_value();
  holder.join();
  EXPECT_EQ(TextOf(ReadClipboard({CF_UNICODETEXT}).formats[CF_UNICODETEXT]), L"before");
}

// Pasted pages from other programs: local pictures in place, text as a reader sees it, and
// headers that lie about where the document is.
TEST_F(RichEditClipboardTest, PastedHtmlKeepsTheOrderAndHeadersThatLieInsertNothing) {
  const std::wstring pic = Picture("pic/p.bmp");
  const std::wstring damaged = Picture("pic/bad.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDRbroken", 22));
  auto* input = m_window->m_input;
  struct Case {
    const char* name;
    std::string text;
    std::wstring shape;
  } cases[] = {
      {"text and local pictures",
       HtmlText("<p>x <b>bold</b></p><img src=\"file:///" + webchat_test::Utf8(pic) + "\">y<br>z<img src=\"FILE:///" +
                webchat_test::Utf8(damaged) + "\"><script>no()</script>"),
       L"x bold\r[p]y\rz[x]"},
      {"a picture that is not there", HtmlText("a<img src=\"file:///C:\\nothing.png\">b"), L"ab"},
      {"StartHTML past the first 40 bytes",
       std::string(40, ' ') + "StartHTML:00000060\r\n<html><body>text</body></html>", L""},
      {"StartHTML past the end", "Version:0.9\r\nStartHTML:99999999\r\n<html><body>text</body></html>", L""},
      {"StartHTML no number", "Version:0.9\r\nStartHTML:-0000001\r\n<html><body>text</body></html>", L""},
      {"too short", "StartHTML:1\r\n", L""},
  };
  for (const Case& c : cases) {
    input->SetText(L"");
    WriteClipboard({{HtmlFormat(), c.text + std::string(1, '\0')}, {CF_UNICODETEXT, WideBlock(L"own paste")}});
    ASSERT_TRUE(m_ui.Control(L"ZTInputRichEdit").Key('V', MK_CONTROL)) << c.name;
    EXPECT_EQ(Shape(input), c.shape) << c.name;
  }
  // Deeply nested markup is read without a recursion.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<span>";
  std::vector<ztclip::PasteChunk> chunks;
  std::string error;
  ASSERT_TRUE(ztclip::ParseHtmlFormat(HtmlText(deep + "deep"), chunks, error));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].value, L"deep");
}

class RichEditRemotePasteTest : public webchat_test::ChatRichEditTest {
 protected:
  void SetUp() override {
    webchat_test::ChatRichEditTest::SetUp();
    // After the program folder is made afresh, which would take the server's files with it.
    m_server = std::make_unique<testing_support::WebApiServer>(AppFile("svc"));
  }
  void TearDown() override {
    ZTPictureFetch::SetMaxBytes(10u << 20);
    m_server.reset();
    webchat_test::ChatRichEditTest::TearDown();
  }
  std::unique_ptr<testing_support::WebApiServer> m_server;
};

TEST_F(RichEditRemotePasteTest, RemotePicturesArriveInTheirPlacesAndFailedOnesLeaveNothing) {
  // The BMP travels in the JSON scenario as characters below 0x80.
  std::string bmp;
  for (char c : Bmp(3, 2)) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
    bmp += escaped;
  }
  ASSERT_TRUE(m_server->Start(R"({"routes":[{"path":"/p.bmp","reply":{"body":")" + bmp + R"("}},
      {"path":"/big.bmp","reply":{"body":")" + bmp + R"(","fill":5000}},
      {"path":"/text","reply":"no picture"},
      {"path":"/gone.png","reply":{"status":404,"body":"gone"}}]})"));
  ZTPictureFetch::SetMaxBytes(4000);
  const std::wstring pic = Picture("pic/p.bmp");
  const std::string local = "<img src=\"file:///" + webchat_test::Utf8(pic) + "\">";
  auto remote = [this](const char* path) { return "<img src=\"" + m_server->url(path) + "\">"; };
  WriteClipboard({{HtmlFormat(), HtmlText("x" + local + "y" + remote("/p.bmp") + "z" + remote("/gone.png") + "w" +
                                   remote("/big.bmp") + remote("/text") + "<img src=\"ftp://127.0.0.1/a.png\">" +
                                   "<img src=\"data:image/png;base64,AAAA\">v")}});
  auto* input = m_window->m_input;
  input->SetText(L"");
  // Pasted here, not by a key press: its own pump would take in the pictures the server has
  // answered by then (each arrival is posted to this thread), however fast that was.
  ASSERT_TRUE(input->PasteFromClipboard());
  // The window goes on while the pictures are on their way; each waits in its place.
  EXPECT_EQ(Shape(input), L"x[p]y[w]z[w]w[w][w]v");
  EXPECT_TRUE(input->HasPendingPictures());
  input->SetSel(0, 0);
  input->ReplaceSel(L"typed ");
  ASSERT_TRUE(ZTPictureFetch::WaitForAll(20000));
  UiDriver::Pump();
  ASSERT_EQ(Shape(input), L"typed x[p]y[p]zwv");
  EXPECT_FALSE(input->HasPendingPictures());
  long start = 0, end = 0;
  input->GetSel(start, end);
  EXPECT_EQ(start, 6) << "the caret stays where the user left it";
  std::wstring path;
  input->GetPicturePath(input->PictureAt(9)->QueryImage(), path);
  EXPECT_EQ(path.rfind(L"C:\\app\\pic\\20261227_090507_123", 0), 0u) << std::string(path.begin(), path.end());
  ASSERT_TRUE(m_server->WaitForRequests(4));
  EXPECT_EQ(m_server->Requests().size(), 4u) << "nothing but http and https is fetched";

  // A window that closes while its pictures are on their way: the fetch ends on its own.
  input->SetText(L"");
  WriteClipboard({{HtmlFormat(), HtmlText("a" + remote("/p.bmp") + remote("/p.bmp"))}});
  ASSERT_TRUE(input->PasteFromClipboard());
  EXPECT_EQ(Shape(input), L"a[w][w]");
  DestroyWindow(m_ui.hwnd());
  delete m_window;
  m_window = nullptr;
  ASSERT_TRUE(ZTPictureFetch::WaitForAll(20000));
  UiDriver::Pump();
}

}  // namespace
