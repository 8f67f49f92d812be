// A session's chat window with the customer's program in a child process, through the tunnel
// service and the hub: text with emotions and fonts both ways, pictures byte for byte, a shake,
// the chat record; and bad input from the customer: an over-long message, a picture that never
// comes, a customer who goes while a picture is on its way.
#include <filesystem>

#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "session/CZTUnit.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/chat/CZTSupportChatFrame.h"

namespace {

namespace ts = testing_support;
using chat_test::Bmp;
using chat_test::Shape;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using session_test::kAgent;
using session_test::kCustomer;

class LiveChatTest : public chat_test::ChatHubTest {
 protected:
  void SetUp() override {
    ChatHubTest::SetUp();
    if (HasFatalFailure()) return;
    CZTConfig& config = CZTConfig::GetInstance();
    config.SetChatFont(L"");
    config.SetSendByEnter(true);
    ASSERT_TRUE(WriteFile("icon/image.bmp", Bmp(2, 2, 9)));
    ASSERT_TRUE(WriteFile("emotion/smile.bmp", Bmp(3, 3, 4)));
  }
  bool WriteFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(NativePath(relative)).parent_path());
    return ts::WriteFile(NativePath(relative), bytes);
  }
  // The chat window of the customer's unit on that chat stream, once it exists.
  CZTChatDlg* ChatOf(uint16_t index) {
    CZTUnit* unit = m_hub->FindUnit(kCustomer, index);
    return unit ? dynamic_cast<CZTChatDlg*>(unit->GetChatDialog()) : nullptr;
  }
  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }
};

TEST_F(LiveChatTest, TextEmotionsFontsAndPicturesTravelBothWaysInTheChatWindow) {
  const std::string photo = Bmp(40, 30, 5);
  const std::string agentPicture = Bmp(24, 16, 6);
  ASSERT_TRUE(WriteFile("photo.bmp", photo));
  ASSERT_TRUE(WriteFile("UserData/f00000001/Image/agent.bmp", agentPicture));
  ASSERT_TRUE(WriteFile("agent-copy.bmp", agentPicture));
  const std::string go = NativePath("go");
  StartCustomer("open f00000001 7\n"
                "wait connected\n"
                "font 宋体 16 bold 0xc00000\n"
                "say-rich 你好[emo:smile.bmp]请看[pic:" + NativePath("photo.bmp") + "]\n"
                "expect-chat 收到[emo:smile.bmp]看这张[pic:agent.bmp]\n"
                "expect-font 黑体 14 bold\n"
                "expect-picture agent.bmp " + NativePath("agent-copy.bmp") + "\n"
                "shake\n"
                "say 谢谢\n"
                "wait-file " + go + "\n"
                "disconnect\n"
                "wait-closed\n");
  // The customer's line: the emotion at once, the photo once its bytes came.
  CZTChatDlg* chat = nullptr;
  ASSERT_TRUE(Pump([&] {
    chat = ChatOf(7);
    return chat && Contains(Shape(chat->GetDisplay()), L"你好[p]请看[p]") && chat->PlaceholderCount() == 0;
  })) << CustomerOutput() << (chat ? std::string(Shape(chat->GetDisplay()).begin(), Shape(chat->GetDisplay()).end()) : "");
  UiWindow ui(chat->GetHWND());
  EXPECT_TRUE(ui.Visible());
  EXPECT_EQ(ts::ReadFile(NativePath("UserData/123456789/Image/photo.bmp")), photo);
  CZTShowRichEditUI* show = chat->GetDisplay();
  const long line = static_cast<long>(std::wstring(show->GetText()).find(L"你好"));
  const DuiLib::RichCharFormat peerFont = show->GetCharFormat(line);
  EXPECT_EQ(peerFont.face, L"宋体");
  EXPECT_TRUE(peerFont.bold);
  EXPECT_EQ(peerFont.color, RGB(0xc0, 0, 0));

  // The agent's answer in the agent's font, with an emotion and a picture of the agent's.
  ASSERT_TRUE(ui.Control(L"opt_font").Click());
  ASSERT_TRUE(ui.Control(L"combo_font_type").Select(2));  // 黑体
  ASSERT_TRUE(ui.Control(L"combo_font_size").Select(4));  // 14
  ASSERT_TRUE(ui.Control(L"opt_bold").Select(1));
  CZTInputRichEditUI* input = chat->GetInput();
  input->SetText(L"收到");
  input->SetSel(-1, -1);
  chat->OnEmotionChosen(L"C:\\app\\emotion\\smile.bmp");
  input->SetSel(-1, -1);
  input->ReplaceSel(L"看这张");
  ASSERT_TRUE(input->InsertImage(L"C:\\app\\UserData\\f00000001\\Image\\agent.bmp", input->GetTextLength()));
  ASSERT_TRUE(ui.Control(L"input_chat").Key(VK_RETURN));
  EXPECT_TRUE(Contains(Shape(show), L"收到[p]看这张[p]"));

  // The customer's shake and thanks.
  ASSERT_TRUE(Pump([&] { return Contains(show->GetText().c_str(), L"谢谢"); })) << CustomerOutput();
  EXPECT_TRUE(Contains(show->GetText().c_str(), L"给您发送了一个窗口抖动"));

  // The record holds both sides' lines, the agent's with its font.
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  ASSERT_TRUE(m_hub->GetChatRecord()->QueryPage(L"f00000001", L"123456789", 0, 20, rows, error));
  std::vector<int> types;
  for (const ZTChatRecordRow& row : rows) types.push_back(row.type);
  EXPECT_EQ(types, (std::vector<int>{2, 1, 4, 2})) << "customer, agent, shake, customer";
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[1].font.find(L"n:黑体"), std::wstring::npos);
  EXPECT_NE(rows[1].attachment.find(L"agent.bmp"), std::wstring::npos);

  ASSERT_TRUE(ts::WriteFile(go, "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTChatDlg")) << "the session's end closes its window";
}

TEST_F(LiveChatTest, OverLongMessagesPicturesThatNeverComeAndACustomerLeavingMidPicture) {
  // This time with the chat frame, as the controller makes it after the sign-in.
  CZTSupportChatFrame frame;
  ASSERT_TRUE(frame.CreateWithStyle(nullptr, L"会话窗口"));
  frame.ShowWindow(false, false);
  StartCustomer("open f00000001 8\n"
                "wait connected\n"
                "say-long 150000\n"
                "say-rich 等一下[pic:" + NativePath("missing/ghost.bmp") + "]\n"
                "wait ask_chat_image\n"
                "say-rich 大图[pic:" + NativePath("missing/big.bmp") + "]\n"
                "wait ask_chat_image 2\n"
                "send-length 400000\n"    // the picture's frame begins and never ends
                "wait-file " + NativePath("leave") + "\n"  // the customer leaves once the test has looked
                "disconnect\n"
                "wait-closed\n");
  CZTChatDlg* chat = nullptr;
  std::wstring text;
  ASSERT_TRUE(Pump([&] {
    chat = ChatOf(8);
    text = chat ? std::wstring(chat->GetDisplay()->GetText()) : std::wstring();
    return Contains(text, L"大图");
  })) << CustomerOutput();
  std::wstring expected;
  for (size_t i = 0; i < 150000; ++i) expected += static_cast<wchar_t>(L'0' + i % 10);
  EXPECT_TRUE(Contains(text, expected)) << "the long message is shown whole";
  EXPECT_TRUE(Contains(Shape(chat->GetDisplay()), L"等一下[x]")) << "the picture that never comes keeps its placeholder";
  EXPECT_EQ(frame.GetChats(), std::vector<CZTWindowImplChildrenChat*>{chat}) << "the session's chat is in the frame";
  EXPECT_TRUE(IsWindowVisible(frame.GetHWND()));
  const HWND window = chat->GetHWND();
  ASSERT_TRUE(ts::WriteFile(NativePath("leave"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(frame.GetChats().empty()) << "the frame forgets the closed chat";
  DestroyWindow(frame.GetHWND());
  EXPECT_FALSE(std::filesystem::exists(NativePath("UserData/123456789/Image/big.bmp"))) << "no half picture is kept";
}

}  // namespace
