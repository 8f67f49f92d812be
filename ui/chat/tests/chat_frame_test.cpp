// The chat frame with three hosted chats: taking them in, switching, unread badges, hover looks,
// closing one, closing all while one transfers files, and prompts that outlive their chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "foundation/string_helpers.h"
#include "ui/chat/CZTSupportChatFrame.h"
#include "ui/chat/ZTListContainerElementChatUI.h"

namespace chat_test {
namespace {

using namespace DuiLib;

// A hosted chat that notes what the frame asks of it. It deletes itself when closed, so a frame
// that kept a pointer to it would touch freed memory.
class FrameChat : public CZTWindowImplChildrenChat {
 public:
  FrameChat(std::wstring name, std::vector<std::wstring>& journal)
      : CZTWindowImplChildrenChat(true), m_name(std::move(name)), m_journal(journal) {}
  bool closable = true;

  bool CanClose() override { return closable; }
  void OnUnreadShown(int count) override { Note(L"unread shown " + std::to_wstring(count)); }
  void FocusInput() override { Note(L"focus"); }
  void ClearChatBackground() override { Note(L"clear background"); }
  void PasteToInput() override { Note(L"paste"); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"FrameChat"; }
  CDuiString GetSkinFile() override {
    return L"<Window size=\"800,600\"><VerticalLayout name=\"bg_chat\"><HorizontalLayout height=\"30\">"
           L"<Control/><Button name=\"minbtn\" width=\"30\"/><Button name=\"maxbtn\" width=\"30\"/>"
           L"<Button name=\"closebtn\" width=\"30\"/></HorizontalLayout><Control/></VerticalLayout></Window>";
  }
  void OnFinalMessage(HWND hWnd) override {
    Note(L"gone");
    CZTWindowImplChildrenChat::OnFinalMessage(hWnd);
  }

 private:
  void Note(const std::wstring& what) { m_journal.push_back(m_name + L": " + what); }
  std::wstring m_name;
  std::vector<std::wstring>& m_journal;
};

class ChatFrameTest : public ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    m_frame = new CZTSupportChatFrame;
    m_frame->CreateWithStyle(nullptr, L"会话窗口");
    m_frame->CenterWindow();
    m_frame->ShowWindow(false, false);
    m_ui = UiWindow(m_frame->GetHWND());
  }
  void TearDown() override {
    if (IsWindow(m_frame->GetHWND())) DestroyWindow(m_frame->GetHWND());
    UiDriver::Pump();
    delete m_frame;
    EXPECT_EQ(CZTSupportChatFrame::Instance(), nullptr);
    ChatWindowTest::TearDown();
  }

  FrameChat* NewChat(const std::wstring& name) {
    auto* chat = new FrameChat(name, m_journal);
    chat->CreateWithStyle(nullptr, name.c_str());
    return chat;
  }
  // Three chats "A", "B", "C" taken in, "C" selected.
  std::vector<FrameChat*> ThreeChats() {
    std::vector<FrameChat*> chats;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      chats.push_back(NewChat(name));
      EXPECT_EQ(m_frame->AddChat(chats.back(), name, L"", true), static_cast<int>(chats.size()) - 1);
    }
    UiDriver::Pump();
    return chats;
  }
  UiControl Item(FrameChat* chat, const wchar_t* control) const {
    return m_ui.Control(control, reinterpret_cast<UINT_PTR>(static_cast<CZTWindowImplChildrenChat*>(chat)));
  }
  bool Noted(const std::wstring& line) const {
    return std::find(m_journal.begin(), m_journal.end(), line) != m_journal.end();
  }
  static UiWindow Prompt() { return UiDriver::FindWindow(L"CZTMessageBoxDlg"); }
  // Clicks the button of the newest prompt.
  static bool Answer(const wchar_t* button) {
    UiWindow prompt = Prompt();
    return prompt && prompt.Control(button).Click();
  }

  CZTSupportChatFrame* m_frame = nullptr;
  UiWindow m_ui;
  std::vector<std::wstring> m_journal;
};

TEST_F(ChatFrameTest, ChatsAreTakenInSwitchedAndCountTheirUnreadMessages) {
  EXPECT_EQ(CZTSupportChatFrame::Instance(), m_frame);
  FrameChat* pending = NewChat(L"P");
  EXPECT_EQ(m_frame->AddChat(pending, L"待接入", L"weixin_head.png", false), -1);
  EXPECT_FALSE(m_ui.Visible());
  EXPECT_TRUE(pending->IsHosted());

  std::vector<FrameChat*> chats = ThreeChats();
  EXPECT_TRUE(m_ui.Visible());
  EXPECT_EQ(m_frame->AddChat(chats[0], L"again", L"", true), -2);
  for (FrameChat* chat : chats) {
    EXPECT_EQ(GetParent(chat->GetHWND()), m_frame->GetChatAreaWindow());
    // A child, clipping siblings and children, visible while it is the chat shown.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(chat->GetHWND(), GWL_STYLE)) & ~WS_VISIBLE, 0x46000000u);
    // At the chat area's corner, wherever it stood as a window of its own.
    RECT place{-1, -1, -1, -1};
    GetWindowRect(chat->GetHWND(), &place);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
  }
  EXPECT_TRUE(m_ui.Control(L"hor_chat_item_list").Visible());
  EXPECT_GE(m_ui.Rect().right - m_ui.Rect().left, 900);
  EXPECT_TRUE(Noted(L"A: clear background"));
  EXPECT_EQ(m_ui.Control(L"_chat_item_list").Rows().size(), 3u);
  EXPECT_EQ(m_ui.Control(L"_chat_item_list").CurSel(), 2);
  EXPECT_TRUE(IsWindowVisible(chats[2]->GetHWND()));

  // Switching shows one chat and hides the others.
  ASSERT_TRUE(m_ui.Control(L"_chat_item_list").Select(0));
  EXPECT_TRUE(IsWindowVisible(chats[0]->GetHWND()));
  EXPECT_FALSE(IsWindowVisible(chats[1]->GetHWND()));
  EXPECT_FALSE(IsWindowVisible(chats[2]->GetHWND()));
  EXPECT_TRUE(Noted(L"A: focus"));
  EXPECT_EQ(Item(chats[0], L"label_name").Text(), L"A");

  // Messages in chats not shown count on their items.
  for (int i = 0; i < 10; ++i) chats[2]->FlashChat();
  for (int i = 0; i < 9; ++i) chats[1]->FlashChat();
  chats[0]->FlashChat();
  EXPECT_EQ(Item(chats[2], L"control_count_bak").RawText(), L" 10");
  EXPECT_TRUE(Item(chats[2], L"control_count_bak").Visible());
  EXPECT_FALSE(Item(chats[2], L"control_count").Visible());
  EXPECT_EQ(Item(chats[2], L"label_name").get()->GetFixedWidth(), 60);
  EXPECT_EQ(Item(chats[1], L"control_count").RawText(), L" 9");
  EXPECT_EQ(Item(chats[1], L"label_name").get()->GetFixedWidth(), 64);
  EXPECT_FALSE(Item(chats[0], L"control_count").Visible()) << "the chat shown counts nothing";

  // The pointer over an item shows its close button instead of the badge, and back.
  ASSERT_TRUE(Item(chats[1], L"label_name").MouseEnter());
  EXPECT_TRUE(Item(chats[1], L"btn_delete").Visible());
  EXPECT_FALSE(Item(chats[1], L"control_count").Visible());
  EXPECT_EQ(Item(chats[1], L"control_head").Image(), L"default_head_hot.png");
  ASSERT_TRUE(Item(chats[1], L"label_name").MouseLeave());
  EXPECT_FALSE(Item(chats[1], L"btn_delete").Visible());
  EXPECT_TRUE(Item(chats[1], L"control_count").Visible());
  EXPECT_EQ(Item(chats[1], L"control_head").Image(), L"default_head.png");

  // Showing a chat reports what it had unread and clears its badge.
  ASSERT_TRUE(m_ui.Control(L"_chat_item_list").Select(2));
  EXPECT_TRUE(Noted(L"C: unread shown 10"));
  EXPECT_FALSE(Item(chats[2], L"control_count_bak").Visible());
  EXPECT_EQ(Item(chats[2], L"control_count_bak").RawText(), L"");

  // A pending chat comes in with the title it was kept with.
  m_frame->SetHiddenChatTitle(pending, L"访客 P");
  pending->ShowChat();
  EXPECT_EQ(m_frame->GetPendingCount(), 0u);
  EXPECT_EQ(Item(pending, L"label_name").Text(), L"访客 P");
  EXPECT_EQ(Item(pending, L"control_head").Image(), L"weixin_head_hot.png");
  // A screenshot goes to the chat shown.
  SendMessageW(m_frame->GetHWND(), CZTSupportChatFrame::kScreenshotDone, 0, 0);
  EXPECT_TRUE(Noted(L"P: paste"));
}

TEST_F(ChatFrameTest, ClosingOneAsksWhichAndClosingAllAsksFirstForATransfer) {
  std::vector<FrameChat*> chats = ThreeChats();
  // One chat's close button asks whether to close it or all; "current" closes only it.
  ASSERT_TRUE(UiWindow(chats[1]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Prompt());
  ASSERT_TRUE(Answer(L"btn_close_current"));
  EXPECT_TRUE(Noted(L"B: gone"));
  EXPECT_EQ(m_frame->GetChats().size(), 2u);
  EXPECT_EQ(m_ui.Control(L"_chat_item_list").Rows().size(), 2u);
  EXPECT_FALSE(Prompt());

  // Closing all while C transfers files asks first; no keeps every chat and shows C.
  chats[2]->SetTransferring(true);
  ASSERT_TRUE(m_ui.Control(L"_chat_item_list").Select(0));
  ASSERT_TRUE(UiWindow(chats[0]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Answer(L"btn_close_all"));
  ASSERT_TRUE(Prompt()) << "the transfers prompt";
  EXPECT_EQ(Prompt().Control(L"text_message1").RawText().empty() && Prompt().Control(L"text_message2").RawText().empty(),
            false);
  ASSERT_TRUE(Answer(L"btn_cancel"));
  EXPECT_EQ(m_frame->GetChats().size(), 2u);
  EXPECT_EQ(m_ui.Control(L"_chat_item_list").CurSel(), 1);
  EXPECT_TRUE(IsWindowVisible(chats[2]->GetHWND()));

  // Again, and yes: every chat that may close goes, the transfers are forgotten, the frame hides.
  ASSERT_TRUE(UiWindow(chats[2]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Answer(L"btn_close_all"));
  ASSERT_TRUE(Answer(L"btn_ok"));
  EXPECT_TRUE(Noted(L"A: gone"));
  EXPECT_TRUE(Noted(L"C: gone"));
  EXPECT_TRUE(m_frame->GetChats().empty());
  EXPECT_FALSE(m_ui.Visible());
  EXPECT_FALSE(m_ui.Control(L"hor_chat_item_list").Visible());

  // The next chat shows the frame again.
  FrameChat* next = NewChat(L"D");
  EXPECT_EQ(m_frame->AddChat(next, L"D", L"", true), 0);
  EXPECT_TRUE(m_ui.Visible());
}

TEST_F(ChatFrameTest, AChatThatMayNotCloseStaysAndTheOnlyTransferringChatAsksOnce) {
  std::vector<FrameChat*> chats = ThreeChats();
  chats[1]->closable = false;
  ASSERT_TRUE(UiWindow(chats[0]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Answer(L"btn_close_all"));
  ASSERT_EQ(m_frame->GetChats().size(), 1u);
  EXPECT_EQ(m_frame->GetChats().front(), chats[1]);
  EXPECT_FALSE(m_ui.Control(L"hor_chat_item_list").Visible());

  // The only chat, transferring: no keeps it open but forgets the transfer.
  chats[1]->SetTransferring(true);
  ASSERT_TRUE(UiWindow(chats[1]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Answer(L"btn_cancel"));
  EXPECT_FALSE(m_frame->IsTransferring(chats[1]));
  EXPECT_EQ(m_frame->GetChats().size(), 1u);
  ASSERT_TRUE(UiWindow(chats[1]->GetHWND()).Control(L"closebtn").Click());
  EXPECT_FALSE(Prompt());
  EXPECT_TRUE(Noted(L"B: gone"));
}

TEST_F(ChatFrameTest, PromptsAnsweredAfterTheirChatWentTouchNothing) {
  std::vector<FrameChat*> chats = ThreeChats();
  // The item's close button of a transferring chat asks; the chat ends before the answer.
  chats[1]->SetTransferring(true);
  ASSERT_TRUE(Item(chats[1], L"label_name").MouseEnter());
  ASSERT_TRUE(Item(chats[1], L"btn_delete").Click());
  ASSERT_TRUE(Prompt());
  DestroyWindow(chats[1]->GetHWND());
  UiDriver::Pump();
  EXPECT_FALSE(m_frame->IsTransferring(chats[1]));
  ASSERT_TRUE(Answer(L"btn_ok"));
  EXPECT_EQ(m_frame->GetChats().size(), 2u);

  // The close prompt about A, A ends, then "current": nothing is closed.
  ASSERT_TRUE(UiWindow(chats[0]->GetHWND()).Control(L"closebtn").Click());
  ASSERT_TRUE(Prompt());
  DestroyWindow(chats[0]->GetHWND());
  UiDriver::Pump();
  ASSERT_TRUE(Answer(L"btn_close_current"));
  ASSERT_EQ(m_frame->GetChats().size(), 1u);
  EXPECT_EQ(m_frame->GetChats().front(), chats[2]);
  EXPECT_TRUE(m_ui.Visible());
}

// The pictures of the chat list's entries come with the skin.
TEST_F(ChatFrameTest, TheChatListsHeadPicturesAreInTheSkin) {
  std::vector<FrameChat*> chats = ThreeChats();
  EXPECT_EQ(Item(chats[0], L"control_head").Image(), L"default_head.png");
  EXPECT_EQ(Item(chats[2], L"control_head").Image(), L"default_head_hot.png");
  for (const wchar_t* picture : {L"default_head.png", L"default_head_hot.png"}) {
    EXPECT_EQ(Log().find(std::wstring(L"image not found: ") + picture), std::wstring::npos) << WideToUtf8(Log());
  }
}

// The skin's class names are taken whatever their letter case.
TEST_F(ChatFrameTest, SkinClassNamesAreComparedWithoutCase) {
  DuiLib::IDialogBuilderCallback* builder = m_frame;
  for (const wchar_t* name : {L"ZTListContainerElementChatUI", L"ztlistcontainerelementchatui"}) {
    DuiLib::CControlUI* item = builder->CreateControl(name);
    ASSERT_NE(item, nullptr) << WideToUtf8(name);
    EXPECT_NE(dynamic_cast<ZTListContainerElementChatUI*>(item), nullptr);
    delete item;
  }
  EXPECT_EQ(builder->CreateControl(L"ztlistcontainerelementchat"), nullptr);
}

TEST_F(ChatFrameTest, TheScreenshotHotKeyStartsTheToolOnlyForItsKey) {
  WriteConfig("[HotKey]\r\ncut_screen=B\r\n[Chat]\r\nhide_chatdlg=1\r\n");
  FrameChat* chat = NewChat(L"A");
  ASSERT_EQ(m_frame->AddChat(chat, L"A", L"", true), 0);
  SendMessageW(m_frame->GetHWND(), WM_HOTKEY, 1, MAKELPARAM(MOD_ALT, 'A'));
  SendMessageW(m_frame->GetHWND(), WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL, 'B'));
  // No tool in the program folder: nothing runs, the frame shows again at once, and a later key
  // may try again.
  SendMessageW(m_frame->GetHWND(), WM_HOTKEY, 1, MAKELPARAM(MOD_ALT, 'B'));
  EXPECT_FALSE(m_frame->IsCapturing());
  EXPECT_TRUE(m_ui.Visible());
  UiDriver::Advance(300);
  EXPECT_FALSE(m_frame->IsCapturing());
}

TEST_F(ChatFrameTest, AHostedChatsCaptionButtonsActOnTheFrame) {
  FrameChat* chat = NewChat(L"A");
  ASSERT_EQ(m_frame->AddChat(chat, L"A", L"", true), 0);
  UiWindow ui(chat->GetHWND());
  ASSERT_TRUE(ui.Control(L"maxbtn").Click());
  EXPECT_TRUE(IsZoomed(m_frame->GetHWND()));
  EXPECT_FALSE(IsZoomed(chat->GetHWND()));
  ASSERT_TRUE(ui.Control(L"minbtn").Click());
  EXPECT_TRUE(IsIconic(m_frame->GetHWND()));
  EXPECT_FALSE(IsIconic(chat->GetHWND()));
  EXPECT_TRUE(IsWindow(chat->GetHWND()));
}

TEST_F(ChatFrameTest, TheScreenshotToolHidesTheFrameUntilItEnds) {
  WriteConfig("[Chat]\r\nhide_chatdlg=1\r\n");
  // The tool notes the window handle it was given and ends.
  const std::string tool = AppFile("grabshot.exe");
  testing_support::WriteFile(tool, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/grabshot.args.tmp\"\n"
                                   "mv \"$(dirname \"$0\")/grabshot.args.tmp\" \"$(dirname \"$0\")/grabshot.args\"\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  FrameChat* chat = NewChat(L"A");
  ASSERT_EQ(m_frame->AddChat(chat, L"A", L"", true), 0);
  SendMessageW(m_frame->GetHWND(), WM_HOTKEY, 7, MAKELPARAM(MOD_ALT, 'A'));
  ASSERT_TRUE(m_frame->IsCapturing());
  EXPECT_FALSE(m_ui.Visible()) << "hidden while the tool takes its picture";
  SendMessageW(m_frame->GetHWND(), WM_HOTKEY, 7, MAKELPARAM(MOD_ALT, 'A'));  // one tool at a time
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        UiDriver::Advance(100);
        return !m_frame->IsCapturing();
      },
      std::chrono::seconds(20)));
  EXPECT_TRUE(m_ui.Visible());
  EXPECT_EQ(testing_support::ReadFile(AppFile("grabshot.args")),
            std::to_string(reinterpret_cast<uintptr_t>(m_frame->GetHWND())) + "\n");
}

TEST_F(ChatFrameTest, ItemLooksFollowTheHeadFamilyTheCloseButtonAndTheMaximisedFrame) {
  FrameChat* ticket = NewChat(L"T");
  FrameChat* odd = NewChat(L"O");
  ASSERT_EQ(m_frame->AddChat(ticket, L"T", L"ticketinfo_nor.png", true), 0);
  ASSERT_EQ(m_frame->AddChat(odd, L"O", L"photo.png", true), 1);
  // The selection look knows no ticket pictures; the pointer does.
  ticket->ShowChat();
  ASSERT_EQ(m_ui.Control(L"_chat_item_list").CurSel(), 0);
  EXPECT_EQ(Item(ticket, L"control_head").Image(), L"ticketinfo_nor.png");
  ASSERT_TRUE(Item(ticket, L"label_name").MouseEnter());
  EXPECT_EQ(Item(ticket, L"control_head").Image(), L"ticketinfo_over.png");
  ASSERT_TRUE(Item(ticket, L"label_name").MouseLeave());
  EXPECT_EQ(Item(ticket, L"control_head").Image(), L"ticketinfo_over.png") << "selected: stays hot";
  ASSERT_TRUE(Item(odd, L"label_name").MouseEnter());
  EXPECT_EQ(Item(odd, L"control_head").Image(), L"photo.png");
  ASSERT_TRUE(Item(odd, L"label_name").MouseLeave());
  // A disabled close button shows under the pointer, still disabled.
  odd->DisableCloseButton();
  EXPECT_FALSE(Item(odd, L"btn_delete").Visible());
  ASSERT_TRUE(Item(odd, L"label_name").MouseEnter());
  EXPECT_TRUE(Item(odd, L"btn_delete").Visible());
  EXPECT_FALSE(Item(odd, L"btn_delete").Enabled());
  ASSERT_TRUE(Item(odd, L"label_name").MouseLeave());
  odd->EnableCloseButton();
  EXPECT_TRUE(Item(odd, L"btn_delete").Enabled());
  odd->SetHeadRemote(true);
  EXPECT_EQ(Item(odd, L"control_head").Image(), L"remote_head.png");
  odd->SetChatTitle(L"远程中");
  EXPECT_EQ(Item(odd, L"label_name").ToolTip(), L"远程中");

  // Maximised with two chats, the second's end hides the column and the first takes the frame.
  SendMessageW(m_frame->GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  UiDriver::Pump();
  ASSERT_TRUE(m_frame->IsFrameZoomed());
  RECT client{};
  GetClientRect(m_frame->GetHWND(), &client);
  m_frame->OnSkinChanged(L"bg3.png");
  DestroyWindow(odd->GetHWND());
  UiDriver::Pump();
  EXPECT_EQ(UiWindow(ticket->GetHWND()).Control(L"bg_chat").Image(), L"bg3.png") << "the one chat left gets the skin";
  EXPECT_FALSE(m_ui.Control(L"hor_chat_item_list").Visible());
  RECT chat{};
  GetWindowRect(ticket->GetHWND(), &chat);
  EXPECT_EQ(chat.right - chat.left, client.right);
  EXPECT_EQ(chat.bottom - chat.top, client.bottom);
}

}  // namespace
}  // namespace chat_test
