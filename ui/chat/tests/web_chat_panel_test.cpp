// The web chat panel in a window of its own, as the web visitor's chat window holds it: what the
// visitor sends (text with emotions, pictures fetched from webapisvc, WeChat pictures, file
// offers) shown in order and recorded, pictures that come late, never, too big or not as
// pictures, and what the agent sends (typed text, canned sentences, answers with pictures).
#include <gtest/gtest.h>

#include "chat_dlg_fixture.h"
#include "foundation/CZTConfig.h"
#include "foundation/encoding_helpers.h"
#include "imagingkit.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "testing/WebApiServer.h"
#include "ui/chat/CZTSupportChatWithWebUI.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/ZTEmotionItem.h"
#include "ui/webchat/ZTPictureFetch.h"

namespace {

using chat_test::AppPicture;
using chat_test::Bmp;
using chat_test::UiDriver;

std::string JsonBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
    out += escaped;
  }
  return out;
}

// Two lower-case digits for each byte, high half first, for the routes that give their body as
// body_hex.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The display's text with each picture as [name of its file].
std::wstring Shape(DuiLib::CZTRichEditUI* edit) {
  std::wstring out;
  // A picture takes one position in the edit's text, so the index into the text is also the index
  // for PictureAt.
  const std::wstring text = edit->GetText();
  for (long i = 0; i < static_cast<long>(text.size()); ++i) {
    DuiLib::CZTRichEditPicture* picture = edit->PictureAt(i);
    if (!picture) {
      out += text[static_cast<size_t>(i)];
      continue;
    }
    std::wstring path;
    edit->GetPicturePath(picture->QueryImage(), path);
    // For a path without a backslash rfind gives npos, and npos + 1 is 0, so the whole path is
    // taken.
    out += L"[" + path.substr(path.rfind(L'\\') + 1) + L"]";
  }
  return out;
}

// Plays the chat window around the panel. It sends, uploads and downloads nothing; it notes the
// calls in order, with the arguments joined by '|', for the tests to compare.
struct Owner : CZTSupportChatWithWebUICallback {
  std::vector<std::wstring> sent;
  std::vector<std::wstring> uploads;
  std::vector<std::wstring> downloads;
  void SendChatText(const std::wstring& id, const std::wstring& name, const std::wstring& text) override {
    sent.push_back(id + L"|" + name + L"|" + text);
  }
  std::vector<bool> frames;
  // The order of the values counts: false then true is a frame hidden and shown again.
  void ShowChatFrame(bool show) override { frames.push_back(show); }
  void FocusChatWindow() override {}
  bool HasTicket() override { return false; }
  void StartTicketCreation() override {}
  void DownloadFile(const std::wstring& url, const std::wstring& name, int position) override {
    downloads.push_back(url + L"|" + name + L"|" + std::to_wstring(position));
  }
  // The strings come in by reference and could be changed for the caller; here they are left as
  // they are.
  void UploadPicture(std::wstring& path, std::wstring& name, std::wstring&) override {
    uploads.push_back(path + L"|" + name);
  }
};

// The window the panel lives in.
class PanelHost : public CZTWindowImplBase {
 public:
  // Keeps plain pointers to the store, the profile and the owner. They belong to the fixture,
  // which has to keep them alive longer than this window.
  PanelHost(CZTChatRecord* store, CZTClient* profile, Owner* owner)
      : CZTWindowImplBase(false), m_store(store), m_profile(profile), m_owner(owner) {}
  // Null until OnInitWindow has run.
  CZTSupportChatWithWebUI* m_panel = nullptr;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PanelHostTestWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"<Window size=\"800,600\"><VerticalLayout name=\"host\"/></Window>"; }
  void OnInitWindow() override {
    // The visitor's id, the agent's name in the chat, and the visitor's name. The first and the
    // last come back in each line that Owner notes as sent.
    m_panel = new CZTSupportChatWithWebUI(m_store, L"v1001", L"客服", L"访客A", m_profile, m_owner);
    // The panel first gets its place in the layout and is then initialised with the window handle
    // and the paint manager, which exist by the time OnInitWindow is called.
    static_cast<DuiLib::CContainerUI*>(FindControl(L"host"))->Add(m_panel);
    m_panel->Init(m_hWnd, 0, &m_PaintManager);
  }
  void OnNotify(DuiLib::TNotifyUI& msg) override {
    // Passes the window's notifications on to the panel, as the real chat window has to.
    // Notifications may come before the panel exists, hence the test.
    if (m_panel) m_panel->Notify(msg);
  }

 private:
  CZTChatRecord* m_store;
  CZTClient* m_profile;
  Owner* m_owner;
};

// Sets up a scripted web server, a record store, an account and the panel in a shown window. Tests
// hand lines to m_panel, let fetches finish with WaitFetched, and read the result from Shape,
// Records and m_owner.
class WebChatPanelTest : public chat_test::ChatWindowTest {
 protected:
  void SetUp() override {
    chat_test::ChatWindowTest::SetUp();
    m_server = std::make_unique<testing_support::WebApiServer>(chat_test::AppFile("svc"));
    // One route for each way a fetch can go: at once, 1500 ms late, 52428800 bytes long, a JPEG, a
    // page instead of a picture, and a 404. late.bmp has other bytes than a.bmp, so a mix-up
    // between the two would show.
    ASSERT_TRUE(m_server->Start(
        R"({"routes":[{"path":"/pics/a.bmp","reply":{"body":")" + JsonBytes(m_a) +
        R"("}},{"path":"/pics/late.bmp","reply":{"body":")" + JsonBytes(m_b) +
        R"(","delay_ms":1500}},{"path":"/pics/wx.bmp","reply":{"body":")" + JsonBytes(m_a) +
        R"("}},{"path":"/pics/big.bmp","reply":{"body":"BM","fill":52428800}},)"
        R"({"path":"/pics/wx.jpg","reply":{"body_hex":")" + Hex(m_jpeg) + R"("}},)"
        R"({"path":"/pics/text.bmp","reply":{"body":"<html>no picture</html>"}},)"
        R"({"path":"/pics/gone.bmp","reply":{"status":404,"body":"gone"}}]})"));
    // The placeholder that Shape shows as [image.bmp]. It has to be on disk before a test shows a
    // line with a picture that is not there yet.
    AppPicture("icon/image.bmp", Bmp(2, 2, 7));
    std::wstring error;
    ASSERT_TRUE(m_store.Open(error)) << std::string(error.begin(), error.end());
    // Records are kept under the account, and Records() asks for this same name.
    m_profile.SetAccount(L"agent01");
    // Tests take their emotion from the head of this list, so it has to be loaded before they run.
    LoadEmotionList();
    m_host = new PanelHost(&m_store, &m_profile, &m_owner);
    ASSERT_TRUE(m_host->CreateWithStyle(nullptr, L"panel"));
    m_host->ShowWindow(true);
    UiDriver::Pump();
    ASSERT_TRUE(m_host->m_panel && m_host->m_panel->GetDisplay() && m_host->m_panel->GetInput());
    m_panel = m_host->m_panel;
    m_show = m_panel->GetDisplay();
  }
  void TearDown() override {
    // The window goes before the object that handles its messages. The fetches are waited for
    // next, while the server can still answer them, and the server stops last.
    if (IsWindow(m_host->GetHWND())) DestroyWindow(m_host->GetHWND());
    delete m_host;
    ZTPictureFetch::WaitForAll(60000);
    chat_test::ChatWindowTest::TearDown();
    m_server.reset();
  }
  std::wstring Url(const std::string& path) { return Utf8ToWide(m_server->url(path)); }
  // Pumps messages in each round, so results can reach the panel while the test waits. An answer
  // of the agent that still waits for its pictures counts as unfinished, even when no fetch is
  // left.
  bool WaitFetched() {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return m_panel->PendingFetches() == 0 && !m_panel->HasPendingAnswer();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(2));
  }
  // Up to 100 lines of the conversation between this account and this visitor, the newest at the
  // back. A query that fails gives what was read so far, so the size checks of the tests catch it.
  std::vector<ZTChatRecordRow> Records() {
    std::vector<ZTChatRecordRow> rows;
    std::wstring error;
    m_store.QueryPage(L"agent01", L"v1001", 0, 100, rows, error);
    return rows;
  }
  // 2026-12-27 at the time, as a variant date.
  static double At(int hour, int minute, int second) { return 46383.0 + (hour * 3600 + minute * 60 + second) / 86400.0; }

  const std::string m_a = Bmp(5, 4, 11);
  const std::string m_b = Bmp(6, 2, 12);
  // A JPEG as a visitor's side may send it: with a comment of its own after the start marker.
  const std::string m_jpeg = [] {
    // Any failure here gives an empty string, which the JPEG test checks for before it relies on
    // the picture.
    imaging::CKitImage image;
    std::string out;
    if (!image.Decode(Bmp(16, 8, 3)) || !image.EncodeJpeg(95, out) || out.size() < 2) return std::string();
    const std::string comment = "sent by the visitor's site";
    // A JPEG comment segment: the marker FF FE, then a length of two bytes, high byte first, that
    // counts itself. The 26 characters give 28, written 00 1C. The segment goes in at offset 2,
    // just behind the two bytes of the start marker.
    std::string segment = "\xFF\xFE";
    segment += static_cast<char>((comment.size() + 2) >> 8);
    segment += static_cast<char>((comment.size() + 2) & 0xFF);
    return out.insert(2, segment + comment);
  }();
  std::unique_ptr<testing_support::WebApiServer> m_server;
  CZTChatRecord m_store;
  CZTClient m_profile;
  Owner m_owner;
  // Created in SetUp and deleted in TearDown, before the members it points to are destroyed.
  PanelHost* m_host = nullptr;
  CZTSupportChatWithWebUI* m_panel = nullptr;
  CZTShowRichEditUI* m_show = nullptr;
};

// An emotion shows as a picture followed by a blank; the stored text keeps just the blank, and the
// attachment says where the picture goes.
TEST_F(WebChatPanelTest, VisitorTextWithEmotionsShowsThePicturesAndIsRecorded) {
  const ZTEmotionItem& smile = *EmotionList().Items().at(0);
  AppPicture("emotion/" + WideToUtf8(smile.icon), Bmp(3, 3, 1));
  AppPicture("emotion/own.gif", Bmp(3, 3, 2));
  // A name in brackets becomes a picture if the emotion folder has a file for it, as for own.gif.
  // Unknown names and names with a folder in them stay text, as does the <b> tag, while &nbsp;
  // becomes a blank. Positions count from the start of the message with earlier pictures in place:
  // two emotions in a row are at 0 and 2, with the first one's blank at 1.
  struct Case {
    std::wstring text;
    std::wstring shape;
    std::wstring stored;
    std::vector<int> positions;
  } cases[] = {
      {L"ok" + smile.value, L"访客A 09:05:07\rok[" + smile.icon + L"] \r", L"ok ", {2}},
      {L"[nosuch] [own] [..\\own]&nbsp;<b>x</b>", L"访客A 09:05:07\r[nosuch] [own.gif]  [..\\own] <b>x</b>\r",
       L"[nosuch]   [..\\own] <b>x</b>", {9}},
      {smile.value + smile.value, L"访客A 09:05:07\r[" + smile.icon + L"] [" + smile.icon + L"] \r", L"  ", {0, 2}},
  };
  for (const Case& c : cases) {
    m_panel->ClearDisplay();
    // The store is not emptied between the cases, so the number of rows is compared with the one
    // before.
    const size_t before = Records().size();
    m_panel->ShowMessage(L"访客A", c.text, At(9, 5, 7), false);
    EXPECT_EQ(Shape(m_show), c.shape) << WideToUtf8(c.text);
    const auto rows = Records();
    ASSERT_EQ(rows.size(), before + 1);
    // Type 2 marks a line of the visitor; the agent's own lines are stored as type 1.
    EXPECT_EQ(rows.back().type, 2);
    EXPECT_EQ(rows.back().text, c.stored);
    std::vector<ZTChatImage> pictures;
    CZTChatRecord::ParseAttachment(rows.back().attachment, pictures);
    ASSERT_EQ(pictures.size(), c.positions.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i].m_position, c.positions[i]);
      EXPECT_EQ(pictures[i].m_kind, ZTChatImage::kBuiltInEmotion);
    }
  }
  // History lines are shown but not recorded; the agent's own IM name shows as "I".
  const size_t before = Records().size();
  m_panel->ClearDisplay();
  // The last argument marks a line from the history.
  m_panel->ShowMessage(m_panel->GetImName(), L"hi", At(9, 5, 7), true);
  EXPECT_EQ(Shape(m_show), L"我 09:05:07\rhi\r");
  EXPECT_EQ(Records().size(), before);
}

// The first picture takes 1500 ms and the third message's picture comes without delay, so they can
// arrive in the other order. Each has to replace its own placeholder, although lines were added
// below in the meantime.
TEST_F(WebChatPanelTest, PicturesAreFetchedAndLandAtTheirPlaceWhateverCameAfter) {
  m_panel->ShowMessage(L"访客A", L"<img src=\"" + Url("/pics/late.bmp") + L"\" />", At(9, 0, 0), false);
  m_panel->ShowMessage(L"访客A", L"then", At(9, 0, 1), false);
  // Of a message with a picture the text around the tag is not shown: neither x nor tail appears
  // in the expected lines.
  m_panel->ShowMessage(L"访客A", L"<p>x</p><img src=\"" + Url("/pics/a.bmp") + L"\">tail", At(9, 0, 2), false);
  m_panel->ShowMessage(L"访客A", L"last", At(9, 0, 3), false);
  EXPECT_EQ(Shape(m_show), L"访客A 09:00:00\r [image.bmp] \r访客A 09:00:01\rthen\r访客A 09:00:02\r [image.bmp] \r"
                           L"访客A 09:00:03\rlast\r")
      << "placeholders while the pictures are on their way";
  ASSERT_TRUE(WaitFetched());
  EXPECT_EQ(Shape(m_show), L"访客A 09:00:00\r [late.bmp] \r访客A 09:00:01\rthen\r访客A 09:00:02\r [a.bmp] \r"
                           L"访客A 09:00:03\rlast\r");
  // The file in the download folder is byte for byte what the server sent.
  EXPECT_EQ(testing_support::ReadFile(chat_test::AppFile("UserData/Download/late.bmp")), m_b);
  // A picture already fetched is shown from the folder at once.
  m_panel->ShowMessage(L"访客A", L"<img src=\"" + Url("/pics/a.bmp") + L"\" />", At(9, 0, 4), false);
  EXPECT_NE(Shape(m_show).find(L"09:00:04\r [a.bmp] \r"), std::wstring::npos);
  // No fetch was started for the second showing of a.bmp.
  EXPECT_EQ(m_panel->PendingFetches(), 0u);
  const auto rows = Records();
  // Five messages, five rows: a picture that arrives does not record its line again. The record
  // already names the picture's own file, not the placeholder.
  ASSERT_EQ(rows.size(), 5u);
  std::vector<ZTChatImage> pictures;
  CZTChatRecord::ParseAttachment(rows[0].attachment, pictures);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].m_fileName, L"late.bmp");
}

// Five ways to fail, one result: the line stays and keeps its placeholder, and the wait ends
// because failed fetches are counted off too.
TEST_F(WebChatPanelTest, PicturesThatDoNotComeShowThePlaceholder) {
  // The limit holds for all fetches in the process. With 1 MiB the 50 MiB body is cut off early;
  // the later call sets 10 MiB for the tests that follow, and comes after the wait so that no
  // running fetch sees it.
  ZTPictureFetch::SetMaxBytes(1u << 20);
  const std::wstring messages[] = {
      L"<img src=\"" + Url("/pics/gone.bmp") + L"\" />",        // not there
      L"<img src=\"" + Url("/pics/big.bmp") + L"\" />",         // 50 MB
      L"<img src=\"" + Url("/pics/text.bmp") + L"\" />",        // no picture
      L"<img src=\"file:///C:/secret/x.bmp\" />",               // no web address
      L"<img src=\"http://127.0.0.1:1/pics/x.bmp\" />",         // nobody answers
  };
  for (const auto& message : messages) m_panel->ShowMessage(L"访客A", message, At(9, 0, 0), false);
  ASSERT_TRUE(WaitFetched());
  ZTPictureFetch::SetMaxBytes(10u << 20);
  std::wstring expected;
  for (size_t i = 0; i < std::size(messages); ++i) expected += L"访客A 09:00:00\r [image.bmp] \r";
  EXPECT_EQ(Shape(m_show), expected);
  // Nothing half-fetched is kept under the picture's name.
  EXPECT_FALSE(std::filesystem::exists(chat_test::AppFile("UserData/Download/big.bmp")));
  EXPECT_FALSE(std::filesystem::exists(chat_test::AppFile("UserData/Download/gone.bmp")));
  // A message without its address shows nothing and records nothing.
  const size_t before = Records().size();
  // Neither tag has a quoted address, so both the display and the number of rows stay as they
  // were.
  m_panel->ShowMessage(L"访客A", L"<img src=nothing>", At(9, 0, 0), false);
  m_panel->ShowMessage(L"访客A", L"<a href=nothing>", At(9, 0, 0), false);
  EXPECT_EQ(Shape(m_show), expected);
  EXPECT_EQ(Records().size(), before);
}

TEST_F(WebChatPanelTest, NamesFromTheVisitorStayInsideTheDownloadFolder) {
  // The name on disk is made from the last part of the address, query included. The question mark
  // and the backslashes become underscores, which gives a.bmp_x=.._.._evil.
  m_panel->ShowMessage(L"访客A", L"<img src=\"" + Url("/pics/a.bmp") + L"?x=..\\..\\evil\" />", At(9, 0, 0), false);
  // The label of a file offer is treated the same way before it is shown as a file name.
  m_panel->ShowMessage(L"访客A", L"<a href=\"http://h/f\">..\\..\\boot.ini</a>", At(9, 0, 1), false);
  ASSERT_TRUE(WaitFetched());
  // What was fetched lies in the download folder, under a name without folders.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(chat_test::AppFile(""))) {
    // Looks through the whole program folder, so a file that landed beside the download folder
    // would be found as well.
    if (entry.path().filename().string().find("evil") == std::string::npos) continue;
    EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(chat_test::AppFile("UserData/Download")));
  }
  EXPECT_TRUE(std::filesystem::exists(chat_test::AppFile("UserData/Download/a.bmp_x=.._.._evil")));
  EXPECT_NE(Shape(m_show).find(L"对方向您发送文件 .._.._boot.ini  下载"), std::wstring::npos) << Shape(m_show);
}

// What the line offers depends on the disk: one link to fetch the file if it is not in the
// download folder, two links to open it or its folder if it is. That makes 1 + 2 = 3 links in the
// end.
TEST_F(WebChatPanelTest, FileOffersGiveADownloadLinkOrOpenLinksForAFileThatIsThere) {
  m_panel->ShowMessage(L"访客A", L"<a href=\"http://h/files/r.zip\">r.zip</a>", At(9, 0, 0), false);
  ASSERT_EQ(m_show->Links().size(), 1u);
  EXPECT_EQ(m_show->Links()[0].target, L"http://h/files/r.zip");
  EXPECT_EQ(m_show->Links()[0].download, 1);
  // The helper writes whatever bytes it is given; here it just makes the file exist before the
  // offer is shown.
  AppPicture("UserData/Download/s.zip", "zip");
  m_panel->ShowMessage(L"访客A", L"<a href=\"http://h/files/s.zip\">s.zip</a>", At(9, 0, 1), false);
  ASSERT_EQ(m_show->Links().size(), 3u);
  EXPECT_EQ(m_show->Links()[1].action, ZTTransferNotice::kOpen);
  EXPECT_EQ(m_show->Links()[2].action, ZTTransferNotice::kShowInFolder);
  // The link carries the local path of the file, no longer its web address.
  EXPECT_EQ(m_show->Links()[2].target, L"C:\\app\\UserData\\Download\\s.zip");
  const std::wstring text = m_show->GetText();
  EXPECT_NE(text.find(L"打开文件  打开文件夹"), std::wstring::npos);
  // A click on the download link asks the owner for the file.
  m_panel->OnLinkClicked(L"http://h/files/r.zip", L"r.zip");
  ASSERT_EQ(m_owner.downloads.size(), 1u);
  // The position is -1 because no placeholder in the display waits for this file.
  EXPECT_EQ(m_owner.downloads[0], L"http://h/files/r.zip|r.zip|-1");
}

// Unlike an ordinary picture it gets no placeholder: the line is recorded at once, but shown only
// after the fetch.
TEST_F(WebChatPanelTest, AWeChatPictureIsShownWhenItHasArrived) {
  m_panel->ShowMessage(L"访客A", L"<wximg>" + Url("/pics/wx.bmp") + L"</wximg>", At(9, 0, 0), false);
  EXPECT_EQ(Shape(m_show), L"") << "nothing until the picture is there";
  ASSERT_EQ(Records().size(), 1u);
  ASSERT_TRUE(WaitFetched());
  const std::wstring shape = Shape(m_show);
  // Name, blank, time, line break and bracket make 14 characters. The file name is the panel's own
  // choice, so only its .jpg ending is checked, which it has even though the address ends in .bmp.
  EXPECT_EQ(shape.substr(0, 14), L"访客A 09:00:00\r[");
  EXPECT_NE(shape.find(L".jpg]\r"), std::wstring::npos) << WideToUtf8(shape);
}

// A WeChat picture that is a JPEG is written again by the imaging kit once it has arrived; one
// that is no JPEG stays as it came.
TEST_F(WebChatPanelTest, AWeChatJpegIsSavedAgainAndOtherPicturesStayAsTheyCame) {
  ASSERT_FALSE(m_jpeg.empty());
  {
    // Makes sure that the kit can read the JPEG with the added comment; otherwise an unchanged
    // file later on would prove nothing.
    imaging::CKitImage served;
    ASSERT_TRUE(served.Decode(m_jpeg)) << served.LastError();
  }
  struct Case {
    const char* path;
    const std::string* served;
    bool resaved;
  };
  const Case cases[] = {{"/pics/wx.jpg", &m_jpeg, true}, {"/pics/wx.bmp", &m_a, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_panel->ClearDisplay();
    m_panel->ShowMessage(L"访客A", L"<wximg>" + Url(c.path) + L"</wximg>", At(9, 0, 0), false);
    ASSERT_TRUE(WaitFetched());
    const std::wstring shape = Shape(m_show);
    // The saved file's name is taken from the display: it starts behind the bracket, and the 4
    // added to close takes in ".jpg".
    const size_t open = shape.find(L'['), close = shape.find(L".jpg]");
    ASSERT_TRUE(open != std::wstring::npos && close != std::wstring::npos) << WideToUtf8(shape);
    const std::string saved = testing_support::ReadFile(
        chat_test::AppFile("UserData/Download/wx/" + WideToUtf8(shape.substr(open + 1, close + 4 - open - 1))));
    ASSERT_FALSE(saved.empty());
    if (!c.resaved) {
      // The bitmap keeps its bytes, though it is stored under a .jpg name.
      EXPECT_EQ(saved, *c.served);
      continue;
    }
    // Different bytes without the visitor's comment show that the file was written anew; the size
    // of 16 by 8 shows that it is still the same picture.
    EXPECT_NE(saved, *c.served);
    EXPECT_EQ(saved.find("sent by the visitor's site"), std::string::npos) << "the kit's own JPEG";
    imaging::CKitImage reread;
    ASSERT_TRUE(reread.Decode(saved));
    EXPECT_EQ(reread.Type(), imaging::kFormatJpeg);
    EXPECT_EQ(reread.Width(), 16);
    EXPECT_EQ(reread.Height(), 8);
  }
}

// The screenshot tool (its stand-in, a real process) runs for the panel's window with the chat
// frame hidden until it ends, when [Chat] hide_chatdlg is on; the right part of the button opens
// the option menu, which switches the setting.
TEST_F(WebChatPanelTest, TheScreenshotToolRunsWithTheFrameHiddenAndItsMenuSwitchesTheSetting) {
  // The programs have to be in the program folder before the click, since the command lines name
  // them there.
  ASSERT_TRUE(testing_support::InstallPrograms(chat_test::AppFile(""), {"grabshot", "tracepost"}));
  const std::wstring handle = std::to_wstring(reinterpret_cast<uintptr_t>(m_host->GetHWND()));
  // The tool gets the window handle as a decimal number. The argument chooses between starting
  // grabshot.exe directly and starting it through tracepost.exe.
  EXPECT_EQ(m_panel->CaptureCommandLine(6), L"\"C:\\app\\grabshot.exe\" -w=" + handle);
  EXPECT_EQ(m_panel->CaptureCommandLine(10), L"\"C:\\app\\tracepost.exe\" -Proxy=grabshot.exe  -w=" + handle);
  CZTConfig::GetInstance().SetHideChatDlg(true);
  // Emptied first, so that a picture found on the clipboard afterwards comes from this run of the
  // tool.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  chat_test::UiWindow window(m_host->GetHWND());
  const RECT button = window.Control(L"btn_screenshots").Pos();
  // Clicks at a distance from the button's left edge, halfway down, with real mouse messages,
  // because the panel tells the two parts of the button apart by the position.
  auto clickAt = [&](int dx) {
    const LPARAM point = MAKELPARAM(button.left + dx, (button.top + button.bottom) / 2);
    SendMessageW(m_host->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(m_host->GetHWND(), WM_LBUTTONUP, 0, point);
  };
  // 24 pixels from the left still starts the tool; 25 further down is the first that opens the
  // menu.
  clickAt(24);
  EXPECT_EQ(m_owner.frames, std::vector<bool>{false}) << "hidden while the tool runs";
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        UiDriver::Pump();
        // The second entry is the frame shown again, which happens after the tool's process has
        // ended. Until then messages have to be pumped.
        return m_owner.frames.size() == 2;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(m_owner.frames, (std::vector<bool>{false, true}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB)) << "the tool's picture";

  clickAt(25);
  UiDriver::Pump();
  chat_test::UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  ASSERT_TRUE(menu);
  // Chooses the entry through the panel's handler instead of clicking in the menu. The setting was
  // on, so the choice turns it off.
  m_panel->OnMenuItemClick(CZTSupportChatWithWebUI::kCaptureMenu, 0);
  EXPECT_FALSE(CZTConfig::GetInstance().IsHideChatDlg());
  DestroyWindow(menu.hwnd());
  EXPECT_EQ(m_owner.frames.size(), 2u) << "the menu started no tool";
}

// The robot's chat before the agent took the visitor: each entry's HTML as text with its line
// breaks, links and pictures (a missing one fetched through the owner into its placeholder),
// scripts left out; a marker line after the entries; then the agent's greeting, sent and shown.
TEST_F(WebChatPanelTest, RobotHistoryShowsItsEntriesThenTheGreetingIsSent) {
  // The work number appears in the greeting that is checked below.
  m_profile.work_num = L"007";
  // k.bmp is in the download folder and a.bmp is not, so one entry shows both a present picture
  // and a missing one.
  AppPicture("UserData/Download/k.bmp", m_a);
  // The hours come without a leading zero and are shown with one. The picture without a web
  // address is left out altogether: it gets no placeholder and no download.
  m_panel->ShowRobotHistory({
      {"u2_visitor", "2026-12-27 9:05:07", "<p>打印机<br>坏了<script>alert(1)</script></p>"},
      {"robot", "2026-12-27 9:05:08",
       R"(答案见 <a href="http://h/files/guide.pdf">指南</a><img src="http://h/pics/a.bmp"><img src="http://h/pics/k.bmp"><img src="nothing">)"},
  });
  const std::wstring shape = Shape(m_show);
  EXPECT_NE(shape.find(L"u2_visitor 09:05:07\r打印机"), std::wstring::npos) << WideToUtf8(shape);
  EXPECT_NE(shape.find(L"坏了\r"), std::wstring::npos) << WideToUtf8(shape);
  EXPECT_EQ(shape.find(L"alert"), std::wstring::npos) << "no script";
  EXPECT_NE(shape.find(L"robot 09:05:08\r答案见   指南    [image.bmp] [k.bmp]\r"), std::wstring::npos)
      << "the missing picture's placeholder and the present one, each at its place: " << WideToUtf8(shape);
  EXPECT_NE(shape.find(L"----    以上为机器人聊天记录    ----"), std::wstring::npos) << WideToUtf8(shape);
  // The link spans its label (and the two blanks after it).
  bool linked = false;
  for (const auto& link : m_show->GetLinks()) {
    // rfind with position 0 tests whether the text starts with the label; the range may go on
    // behind it.
    linked = linked || m_show->GetTextRange(link.start, link.end).rfind(L"指南", 0) == 0;
  }
  EXPECT_TRUE(linked);
  // The missing picture is asked of the owner with the place of its placeholder.
  ASSERT_EQ(m_owner.downloads.size(), 1u);
  // Address, name and position, joined by '|'. The number behind the last bar is the place in the
  // display where the picture is to go later.
  const std::wstring& download = m_owner.downloads[0];
  EXPECT_EQ(download.rfind(L"http://h/pics/a.bmp|a.bmp|", 0), 0u) << WideToUtf8(download);
  const long place = std::wcstol(download.substr(download.rfind(L'|') + 1).c_str(), nullptr, 10);
  // That place holds a picture, and it is still the placeholder, as Owner downloads nothing.
  ASSERT_NE(m_show->PictureAt(place), nullptr);
  std::wstring path;
  m_show->GetPicturePath(m_show->PictureAt(place)->QueryImage(), path);
  EXPECT_EQ(path.substr(path.rfind(L'\\') + 1), L"image.bmp");
  // The greeting goes after the history, as the agent's own line.
  ASSERT_EQ(m_owner.sent.size(), 1u);
  EXPECT_EQ(m_owner.sent[0], L"v1001|访客A|客服 [工号 007] 很高兴为您服务!");
  // The greeting stands below the marker line, so the visitor's line with the agent starts after
  // the robot's part.
  EXPECT_GT(Shape(m_show).rfind(L"客服 [工号 007] 很高兴为您服务!"), shape.find(L"以上为机器人聊天记录"));

  // Without entries: no marker, the greeting all the same.
  m_panel->ClearDisplay();
  // The display was cleared, so a marker found now could only come from this call.
  m_panel->ShowRobotHistory({});
  EXPECT_EQ(Shape(m_show).find(L"以上为机器人聊天记录"), std::wstring::npos);
  ASSERT_EQ(m_owner.sent.size(), 2u);
  EXPECT_EQ(m_owner.sent[1], m_owner.sent[0]);
}

// Stored text has a blank where a picture was. With pictures at 1 and 3, the blanks of "a b c" at
// those places give way to placeholders.
TEST_F(WebChatPanelTest, StoredLinesKeepPlaceholdersUntilTheirPicturesAreGiven) {
  std::vector<ZTChatImage> pictures(2);
  pictures[0].m_position = 1;
  pictures[1].m_position = 3;
  m_panel->AppendRecordLine(At(8, 0, 0), L"a b c", L"", pictures, L"访客A");
  EXPECT_EQ(Shape(m_show), L"访客A 08:00:00\ra[image.bmp]b[image.bmp]c\r");
  const std::wstring before = Shape(m_show);
  // The key is the m_position of a picture within its line, not its place in the whole display.
  // This line has 1 and 3, so 7 finds nothing and 3 swaps the second picture.
  m_panel->ReplaceImageByKey(AppPicture("UserData/Download/k.bmp", m_a), 7);
  EXPECT_EQ(Shape(m_show), before) << "a key not in the map changes nothing";
  m_panel->ReplaceImageByKey(L"C:\\app\\UserData\\Download\\k.bmp", 3);
  EXPECT_EQ(Shape(m_show), L"访客A 08:00:00\ra[image.bmp]b[k.bmp]c\r");
  m_panel->ReplaceImageByKey(L"C:\\app\\UserData\\Download\\k.bmp", 3);
  EXPECT_EQ(Shape(m_show), L"访客A 08:00:00\ra[image.bmp]b[k.bmp]c\r") << "a key is taken once";
}

// Typed text takes three forms: what is sent has the emotion as its text value, the display has
// the pictures, and the store gets one row of type 1.
TEST_F(WebChatPanelTest, TheAgentsTextEmotionsAndPicturesAreSentAndShown) {
  const ZTEmotionItem& smile = *EmotionList().Items().at(0);
  const std::wstring face = AppPicture("emotion/" + WideToUtf8(smile.icon), Bmp(3, 3, 1));
  const std::wstring photo = AppPicture("UserData/Image/p.bmp", Bmp(4, 4, 3));
  CZTInputRichEditUI* input = m_panel->GetInput();
  input->SetText(L"hi  ");
  // Positions count pictures too: with the emotion at 2, position 4 is between the two blanks, so
  // one blank is left behind the photo.
  input->InsertImage(face.c_str(), 2);
  input->InsertImage(photo.c_str(), 4);
  m_panel->SendInput();
  // Only the photo is uploaded; the emotion travels as text.
  ASSERT_EQ(m_owner.uploads.size(), 1u);
  EXPECT_EQ(m_owner.uploads[0], photo + L"|p.bmp");
  ASSERT_EQ(m_owner.sent.size(), 1u);
  // The emotion became its value; trailing blanks go after an uploaded picture.
  const std::wstring sent = m_owner.sent[0];
  // Id, name and the two bars take 10 characters, so 12 reach to the end of "hi".
  EXPECT_EQ(sent.substr(0, 12), L"v1001|访客A|hi");
  EXPECT_NE(sent.find(smile.value), std::wstring::npos) << WideToUtf8(sent);
  EXPECT_NE(sent.back(), L' ');
  EXPECT_EQ(std::wstring(input->GetText()), L"");
  const std::wstring shape = Shape(m_show);
  EXPECT_EQ(shape.substr(0, 2), L"我 ");
  EXPECT_NE(shape.find(L"[" + smile.icon + L"]"), std::wstring::npos) << WideToUtf8(shape);
  EXPECT_NE(shape.find(L"[p.bmp]"), std::wstring::npos) << WideToUtf8(shape);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].type, 1);
  // An empty input sends nothing; a canned sentence is sent and shown as typed.
  m_panel->SendInput();
  EXPECT_EQ(m_owner.sent.size(), 1u);
  m_panel->OnSentenceChosen(L"您好");
  ASSERT_EQ(m_owner.sent.size(), 2u);
  EXPECT_EQ(m_owner.sent[1], L"v1001|访客A|您好");
  // A link goes out as an anchor and is neither shown nor recorded.
  const std::wstring shown = Shape(m_show);
  m_panel->SendLink(L"http://h/x", L"x");
  // The anchor is built from the address and the label, and is the last thing sent.
  EXPECT_EQ(m_owner.sent.back(), L"v1001|访客A|<a href=\"http://h/x\">x</a>");
  EXPECT_EQ(Shape(m_show), shown);
  // The typed message and the canned sentence; the link added no row.
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(WebChatPanelTest, AnAnswerWithPicturesIsSentOnceItsPicturesAreThere) {
  // Builds an answer in the form SendAnswer reads: a JSON object with the text in Base64 and a
  // list of img tags, each in Base64 by itself.
  const auto answer = [&](const std::string& text, const std::vector<std::string>& urls) {
    Json::Value root;
    root["text"] = Base64Encode(text);
    root["image"] = Json::arrayValue;
    for (const auto& url : urls) root["image"].append(Base64Encode("<img src=\"" + url + "\" />"));
    return Json::FastWriter().write(root);
  };
  // Input that is no JSON is dropped without sending.
  m_panel->SendAnswer("not json", At(9, 0, 0));
  EXPECT_TRUE(m_owner.sent.empty());
  // With no pictures to wait for, the text goes out during the call.
  m_panel->SendAnswer(answer("plain", {}), At(9, 0, 0));
  ASSERT_EQ(m_owner.sent.size(), 1u);
  EXPECT_EQ(m_owner.sent[0], L"v1001|访客A|plain");
  // One picture comes late, one not at all and one at once, so the answer has to wait for the
  // slowest and must not hang on the missing one.
  m_panel->SendAnswer(answer("看图", {m_server->url("/pics/late.bmp"), m_server->url("/pics/gone.bmp"),
                                      m_server->url("/pics/a.bmp")}),
                      At(9, 0, 0));
  EXPECT_TRUE(m_panel->HasPendingAnswer());
  EXPECT_EQ(m_owner.sent.size(), 1u) << "not before its pictures";
  ASSERT_TRUE(WaitFetched());
  ASSERT_EQ(m_owner.sent.size(), 2u);
  EXPECT_EQ(m_owner.sent[1], L"v1001|访客A|看图");
  const std::wstring shape = Shape(m_show);
  // The pictures follow the order of the list, not of their arrival, and the missing one leaves
  // the placeholder in its place.
  EXPECT_NE(shape.find(L"看图[late.bmp][image.bmp][a.bmp]\r"), std::wstring::npos) << WideToUtf8(shape);
}

}  // namespace
