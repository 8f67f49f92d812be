// The chat window base: free, every window-level operation acts on the chat's own window (or does
// nothing); hosted, it goes to the frame, and so do the caption's commands and clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "platform/win32/standin/testscreen.h"
#include "ui/chat/CZTWindowImplChildrenChat.h"

namespace {

using chat_test::UiDriver;
using chat_test::UiWindow;

// A frame that notes every call as one line.
class RecordingFrame : public IFrameChatWindow {
 public:
  std::vector<std::wstring> calls;
  bool zoomed = false;

  bool OnChildMessage(CZTWindowImplChildrenChat*, UINT message, WPARAM wParam, LPARAM) override {
    calls.push_back(L"message " + std::to_wstring(message) + L" " + std::to_wstring(wParam));
    return true;
  }
  void ShakeChild(CZTWindowImplChildrenChat*) override { calls.push_back(L"shake"); }
  void FlashChild(CZTWindowImplChildrenChat*) override { calls.push_back(L"flash"); }
  void ShowChild(CZTWindowImplChildrenChat*) override { calls.push_back(L"show"); }
  void EnableChildClose(CZTWindowImplChildrenChat*) override { calls.push_back(L"enable close"); }
  void DisableChildClose(CZTWindowImplChildrenChat*) override { calls.push_back(L"disable close"); }
  void SetChildRemoteHead(CZTWindowImplChildrenChat*, bool remote) override {
    calls.push_back(L"remote head " + std::to_wstring(remote));
  }
  void CloseChild(CZTWindowImplChildrenChat*) override { calls.push_back(L"close"); }
  bool HasSingleChild(CZTWindowImplChildrenChat*) override { return true; }
  void GetChildSize(int& width, int& height) override {
    calls.push_back(L"size");
    width = 812;
    height = 604;
  }
  void ShowFrame(bool show) override { calls.push_back(L"frame " + std::to_wstring(show)); }
  void SetChildTransferring(CZTWindowImplChildrenChat*, bool on) override {
    calls.push_back(L"transferring " + std::to_wstring(on));
  }
  bool IsFrameZoomed() override {
    calls.push_back(L"zoomed?");
    return zoomed;
  }
  void SetChildTitle(CZTWindowImplChildrenChat*, const std::wstring& title) override {
    calls.push_back(L"title " + title);
  }
};

class TestChat : public CZTWindowImplChildrenChat {
 public:
  TestChat() : CZTWindowImplChildrenChat(false) {}
  std::vector<bool> zoomedLooks;
  int finalMessages = 0;
  void SetZoomedLook(bool zoomed) override { zoomedLooks.push_back(zoomed); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"TestChat"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chatdlg.xml"; }
  void OnFinalMessage(HWND window) override {
    ++finalMessages;
    CZTWindowImplChildrenChat::OnFinalMessage(window);
  }
};

class ChildrenChatTest : public chat_test::ChatWindowTest {
 protected:
  void TearDown() override {
    if (m_chat.GetHWND()) DestroyWindow(m_chat.GetHWND());
    ChatWindowTest::TearDown();
  }
  HWND Create() {
    HWND window = m_chat.Create(nullptr, L"chat", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
    UiDriver::Pump();
    return window;
  }
  TestChat m_chat;
  RecordingFrame m_frame;
};

TEST_F(ChildrenChatTest, FreeChatActsOnItsOwnWindowAndLeavesFrameOperationsInert) {
  HWND window = Create();
  ASSERT_TRUE(window);
  RECT before{};
  GetWindowRect(window, &before);
  m_chat.EnableCloseButton();
  m_chat.DisableCloseButton();
  m_chat.SetHeadRemote(true);
  m_chat.SetTransferring(true);
  m_chat.SetChatTitle(L"other");
  m_chat.ShowFrame(false);
  m_chat.FitToFrame();
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_EQ(std::vector<LONG>({before.left, before.top, before.right, before.bottom}),
            std::vector<LONG>({after.left, after.top, after.right, after.bottom}));
  EXPECT_EQ(UiWindow(window).Title(), L"chat");
  EXPECT_EQ(m_chat.GetHeadImage(), L"");

  EXPECT_FALSE(IsWindowVisible(window));
  m_chat.ShowChat();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetFocus(), window);

  const int flashes = win32::testscreen::FlashCount(window);
  m_chat.FlashChat();
  EXPECT_EQ(win32::testscreen::FlashCount(window), flashes + 1);

  EXPECT_FALSE(m_chat.IsChatZoomed());
  SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(m_chat.IsChatZoomed());
  SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);

  // The close button closes the window once, however often it is clicked.
  UiWindow ui(window);
  ASSERT_TRUE(ui.Control(L"closebtn").Click());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_chat.finalMessages, 1);
  EXPECT_TRUE(m_frame.calls.empty());
}

TEST_F(ChildrenChatTest, HostedChatSendsWindowOperationsToTheFrame) {
  HWND window = Create();
  m_chat.SetFrame(&m_frame);
  m_chat.ShowChat();
  m_chat.FlashChat();
  m_chat.ShakeChat();
  m_chat.EnableCloseButton();
  m_chat.DisableCloseButton();
  m_chat.SetHeadRemote(true);
  m_chat.SetTransferring(false);
  m_chat.SetChatTitle(L"客户");
  m_chat.ShowFrame(true);
  m_frame.zoomed = true;
  EXPECT_TRUE(m_chat.IsChatZoomed());
  EXPECT_EQ(m_frame.calls, (std::vector<std::wstring>{L"show", L"flash", L"shake", L"enable close", L"disable close",
                                                      L"remote head 1", L"transferring 0", L"title 客户", L"frame 1",
                                                      L"zoomed?"}));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(win32::testscreen::FlashCount(window), 0);
  EXPECT_EQ(m_chat.GetHeadImage(), L"default_head.png");

  // The frame's chat area is applied once to the client area.
  m_frame.calls.clear();
  m_chat.FitToFrame();
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 812);
  EXPECT_EQ(client.bottom, 604);
  EXPECT_EQ(m_frame.calls, std::vector<std::wstring>{L"size"});

  // The close button asks the frame; the chat stays open until the frame closes it.
  m_frame.calls.clear();
  ASSERT_TRUE(UiWindow(window).Control(L"closebtn").Click());
  EXPECT_EQ(m_frame.calls, std::vector<std::wstring>{L"close"});
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(ChildrenChatTest, HostedChatForwardsCaptionCommandsAndKeepsOthers) {
  HWND window = Create();
  m_chat.SetFrame(&m_frame);
  UiWindow ui(window);
  const std::wstring sys = std::to_wstring(WM_SYSCOMMAND) + L" ";

  // The caption buttons act on the frame: the chat itself is neither minimised nor maximised.
  ASSERT_TRUE(ui.Control(L"minbtn").Click());
  ASSERT_TRUE(ui.Control(L"maxbtn").Click());
  EXPECT_EQ(m_frame.calls, (std::vector<std::wstring>{L"message " + sys + std::to_wstring(SC_MINIMIZE),
                                                      L"message " + sys + std::to_wstring(SC_MAXIMIZE)}));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(IsZoomed(window));

  // Only the exact commands go: a command with low bits set, and moves, stay with the chat.
  m_frame.calls.clear();
  SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
  SendMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_TRUE(m_frame.calls.empty());

  // A drag on the caption moves the frame; a double click zooms it, and the chat shows the new look at once.
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  m_frame.zoomed = false;
  SendMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  m_frame.zoomed = true;
  SendMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_EQ(m_frame.calls, (std::vector<std::wstring>{
                               L"message " + std::to_wstring(WM_NCLBUTTONDOWN) + L" 2",
                               L"message " + std::to_wstring(WM_NCLBUTTONDBLCLK) + L" 2", L"zoomed?",
                               L"message " + std::to_wstring(WM_NCLBUTTONDBLCLK) + L" 2", L"zoomed?"}));
  EXPECT_EQ(m_chat.zoomedLooks, (std::vector<bool>{true, false}));

  // A click gives the chat the keyboard focus.
  SetFocus(nullptr);
  SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 50));
  EXPECT_EQ(GetFocus(), window);

  // A system close is the chat's own; its destruction reaches the frame, which drops it.
  m_frame.calls.clear();
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  UiDriver::Pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_frame.calls, std::vector<std::wstring>{L"message " + std::to_wstring(WM_DESTROY) + L" 0"});
}

TEST_F(ChildrenChatTest, BackgroundOfTheChatIsSetAndItsClearedMarkReset) {
  HWND window = Create();
  m_chat.SetFrame(&m_frame);
  auto* background = UiWindow(window).Control(L"bg_chat").get();
  ASSERT_TRUE(background);
  background->SetTag(1);
  m_chat.SetChatBackground(L"file='bg3.png'");
  EXPECT_EQ(std::wstring(background->GetBkImage()), L"file='bg3.png'");
  EXPECT_EQ(background->GetTag(), 0u);
}

}  // namespace
