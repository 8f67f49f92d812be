// An answer whose pictures come from the web (webapisvc serves them): sent at once without
// pictures, else once every picture is fetched, the pictures after the text in their order;
// names that would leave the picture folder, tags without an address, a second answer while one
// waits, a picture that never comes and a window that closes while it waits.
#include <gtest/gtest.h>

#include "chat_dlg_fixture.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/WebApiServer.h"

namespace {

using chat_test::Bmp;
using chat_test::Shape;
using chat_test::UiDriver;

// A JSON string of bytes below 0x80.
std::string JsonBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
    out += escaped;
  }
  return out;
}

std::wstring Answer(const std::string& text, const std::vector<std::string>& tags) {
  std::string json = "{\"text\":\"" + Base64Encode(text) + "\",\"image\":[";
  for (size_t i = 0; i < tags.size(); ++i) json += (i ? ",[\"" : "[\"") + Base64Encode(tags[i]) + "\"]";
  return Utf8ToWide(json + "]}");
}

class RichAnswerTest : public chat_test::ChatDlgTest {
 protected:
  void SetUp() override {
    chat_test::ChatDlgTest::SetUp();
    m_server = std::make_unique<testing_support::WebApiServer>(chat_test::AppFile("svc"));
    ASSERT_TRUE(m_server->Start(R"({"routes":[{"path":"/pics/a.bmp","reply":{"body":")" + JsonBytes(m_a) +
                                R"("}},{"path":"/pics/b.bmp","reply":{"body":")" + JsonBytes(m_b) +
                                R"("}},{"path":"/pics/slow.bmp","reply":{"body":"x","stall":true}}]})"));
  }
  void TearDown() override {
    chat_test::ChatDlgTest::TearDown();
    m_server.reset();
  }
  std::string Tag(const std::string& path) { return "<img src=\"" + m_server->url(path) + "\" />"; }
  bool WaitSent() {
    return testing_support::WaitFor(
        [&] {
          UiDriver::Pump();
          return !m_chat->IsAnswerPending();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
  }

  const std::string m_a = Bmp(5, 4, 11);
  const std::string m_b = Bmp(6, 2, 12);
  std::unique_ptr<testing_support::WebApiServer> m_server;
};

TEST_F(RichAnswerTest, AnAnswerGoesOnceItsPicturesAreInAndBadTagsAreLeftOut) {
  // Not JSON, or not an object: nothing at all.
  m_chat->SendRichAnswer(L"{\"text\":");
  m_chat->SendRichAnswer(L"[1,2]");
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"created"});

  // Without pictures: stored, then sent, at once.
  m_chat->SendRichAnswer(Answer("重启一下路由器", {}));
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"created", L"store 1 重启一下路由器", L"send 重启一下路由器"}));

  m_owner.calls.clear();
  m_owner.sent.clear();
  m_chat->SendRichAnswer(Answer("步骤如下", {Tag("/pics/a.bmp"), "<img src=\"ftp-less\" />",
                                          "<img src=\"" + m_server->url("/pics/x.bmp") + "\">",
                                          "<img src=\"" + m_server->url("/pics/..\\..\\evil.bmp") + "\" />",
                                          Tag("/pics/b.bmp")}));
  EXPECT_TRUE(m_owner.calls.empty()) << "nothing goes before the pictures are in";
  ASSERT_TRUE(WaitSent());
  ASSERT_EQ(m_owner.sent.size(), 1u);
  const std::vector<ZTChatImage>& pictures = m_owner.sent[0].pictures;
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].m_fileName, L"a.bmp");
  EXPECT_EQ(pictures[1].m_fileName, L"b.bmp");
  EXPECT_EQ(pictures[0].m_position, 4);
  EXPECT_EQ(pictures[1].m_position, 4);
  EXPECT_EQ(pictures[0].m_path, L"C:\\app\\UserData\\f00000001\\Image\\a.bmp");
  EXPECT_EQ(testing_support::ReadFile(chat_test::AppFile("UserData/f00000001/Image/a.bmp")), m_a);
  EXPECT_EQ(testing_support::ReadFile(chat_test::AppFile("UserData/f00000001/Image/b.bmp")), m_b);
  EXPECT_FALSE(std::filesystem::exists(chat_test::AppFile("UserData/evil.bmp")));
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"store 1 步骤如下", L"send 步骤如下"}));
  EXPECT_NE(Shape(Show()).find(L"步骤如下[p][p]\r"), std::wstring::npos);
  EXPECT_EQ(m_server->Requests().size(), 2u) << "only the two good addresses are fetched";
}

TEST_F(RichAnswerTest, AStalledPictureHoldsItsAnswerAloneAndAClosedWindowTakesNoResult) {
  m_chat->SendRichAnswer(Answer("稍等", {Tag("/pics/slow.bmp")}));
  ASSERT_TRUE(m_server->WaitForRequests(1));
  EXPECT_TRUE(m_chat->IsAnswerPending());
  // A second answer while the first waits is refused, not queued behind it.
  m_chat->SendRichAnswer(Answer("第二条", {Tag("/pics/a.bmp")}));
  m_chat->SendRichAnswer(Answer("第三条", {}));
  UiDriver::Pump();
  EXPECT_EQ(m_owner.sent.size(), 0u);
  EXPECT_EQ(m_server->Requests().size(), 1u);
  // The window goes while its picture is still on its way: the fetch holds nothing of it.
  CloseChat();
  m_server.reset();  // the stalled reply ends with the server
  UiDriver::Pump();
}

}  // namespace
