// The chat window through the test driver: what the agent types goes to the display, the chat
// record and the peer, in that order and with the font only after a change; keys, emotions,
// shakes, menus, dropped files, the file-offer buttons and status lines.
#include <gtest/gtest.h>

#include "chat_dlg_fixture.h"
#include "foundation/CZTConfig.h"
#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/testscreen.h"
#include "shellapi.h"
#include "session/CZTChatRecord.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/shell/CZTMenuDlg.h"

namespace {

using chat_test::AppPicture;
using chat_test::Shape;
using chat_test::UiDriver;
using chat_test::UiWindow;

// Extends the shared fixture under the same name and adds helpers for popup menus. A menu is a
// window apart from the chat, so the helpers find it by its class and not through m_ui.
class ChatDlgTest : public chat_test::ChatDlgTest {
 protected:
  // The texts of the open popup menu's entries.
  static std::vector<std::wstring> MenuEntries() {
    UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
    std::vector<std::wstring> entries;
    if (!menu) return entries;
    // An entry's label is its first child, so elements without children are left out of the list.
    // With no menu open the result is empty.
    for (DuiLib::CControlUI* control : menu.Manager()->FindSubControlsByClass(menu.Manager()->GetRoot(),
                                                                             L"ZTMenuElementUI")) {
      auto* entry = static_cast<DuiLib::CContainerUI*>(control->GetInterface(L"Container"));
      if (entry && entry->GetCount() > 0) entries.push_back(entry->GetItemAt(0)->GetText().c_str());
    }
    return entries;
  }
  // Looks the menu up again after each destroyed window until none is left, which also covers
  // several open at once. Pumping then lets the remaining messages run before the next right
  // click.
  static void CloseMenus() {
    while (UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg")) DestroyWindow(menu.hwnd());
    UiDriver::Pump();
  }
};

TEST_F(ChatDlgTest, TypedTextIsShownStoredThenSentWithTheFontOnlyAfterAChange) {
  // SetUp has already opened the chat, so the creation call is on record before the test does
  // anything.
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"created"});
  EXPECT_EQ(m_ui.ClassName(), L"CZTChatDlg");
  // With the chat frame the window lives in it.
  EXPECT_EQ(m_frame->GetChats(), std::vector<CZTWindowImplChildrenChat*>{m_chat});
  EXPECT_EQ(GetParent(m_ui.hwnd()), m_frame->GetChatAreaWindow());
  EXPECT_TRUE(IsWindowVisible(m_frame->GetHWND()));
  m_owner.calls.clear();

  // An empty input sends nothing.
  ASSERT_TRUE(m_ui.Control(L"btn_send").Click());
  EXPECT_TRUE(m_owner.calls.empty());

  // The line break at the end acts as Enter, which sends because SetUp turns that setting on.
  ASSERT_TRUE(InputControl().Type(L"你好，请问有什么问题？\n"));
  ASSERT_TRUE(InputControl().Type(L"second\n"));
  // For each message the store call comes before the send call.
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"store 1 你好，请问有什么问题？", L"send 你好，请问有什么问题？",
                                                      L"store 1 second", L"send second"}));
  ASSERT_EQ(m_owner.sent.size(), 2u);
  const CZTChatFont font;
  // The record is given the short form of the font and the peer the full text form, though both
  // come from the same default font.
  EXPECT_EQ(m_owner.stored[0].font, font.ToShortText());
  EXPECT_EQ(m_owner.sent[0].font, font.ToText());
  EXPECT_EQ(m_owner.sent[1].font, L"") << "the font goes once after a change";
  EXPECT_EQ(std::wstring(Input()->GetText()), L"");
  // Each message adds a header with name and time, then its text, both ended by \r. The times are
  // equal because the virtual clock stands still until a test advances it.
  EXPECT_EQ(std::wstring(Show()->GetText()), L"小王 09:05:07\r你好，请问有什么问题？\r小王 09:05:07\rsecond\r");
  EXPECT_EQ(Show()->GetCharFormat(0).color, CZTChatDlg::kOwnColor);

  // Bold from the font bar: the next message carries the font again, and the setting keeps it.
  ASSERT_TRUE(m_ui.Control(L"opt_font").Click());
  ASSERT_TRUE(m_ui.Control(L"fontbar").Visible());
  ASSERT_TRUE(m_ui.Control(L"opt_bold").Select(1));
  ASSERT_TRUE(m_ui.Control(L"combo_font_size").Select(6));  // 18
  EXPECT_TRUE(m_chat->GetFont().m_bold);
  EXPECT_EQ(m_chat->GetFont().m_size, 18);
  // The font bar writes its choice straight to the settings; the window opened at the end of this
  // test relies on that.
  EXPECT_EQ(CZTConfig::GetInstance().GetChatFont(), m_chat->GetFont().ToShortText());
  ASSERT_TRUE(InputControl().Type(L"bold\n"));
  ASSERT_EQ(m_owner.sent.size(), 3u);
  EXPECT_EQ(m_owner.sent[2].font, m_chat->GetFont().ToText());
  EXPECT_NE(m_owner.sent[2].font.find(L"bold:1"), std::wstring::npos) << std::string(m_owner.sent[2].font.begin(), m_owner.sent[2].font.end());
  // The display ends with "bold" and \r, five characters, so three back from the end is the letter
  // l, inside the message.
  EXPECT_TRUE(Show()->GetCharFormat(Show()->GetTextLength() - 3).bold) << "the agent's text in the agent's font";

  // A colour from the picker is a font change as well.
  m_chat->OnColorPicked(RGB(200, 10, 20));
  ASSERT_TRUE(InputControl().Type(L"red\n"));
  ASSERT_EQ(m_owner.sent.size(), 4u);
  // The colour travels as one decimal number: 200 + 10 * 256 + 20 * 65536 = 1313480.
  EXPECT_NE(m_owner.sent[3].font.find(L"font_color:" + std::to_wstring(RGB(200, 10, 20))), std::wstring::npos);

  // A window made later starts with the saved font.
  CloseChat();
  Open();
  EXPECT_TRUE(m_chat->GetFont().m_bold);
  EXPECT_EQ(m_chat->GetFont().m_size, 18);
}

TEST_F(ChatDlgTest, EnterOrCtrlEnterSendsAsTheSettingSays) {
  struct Case {
    bool byEnter;
    int modifiers;
    bool sends;
  };
  // With Enter as the sending key, Ctrl+Enter must not send, and the other way round. The four
  // rows cover both settings with and without Ctrl.
  const Case cases[] = {{true, 0, true}, {true, MK_CONTROL, false}, {false, 0, false}, {false, MK_CONTROL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.byEnter << " " << c.modifiers);
    CZTConfig::GetInstance().SetSendByEnter(c.byEnter);
    m_owner.sent.clear();
    // The text is set afresh for each row, because a row that does not send leaves its input
    // behind.
    Input()->SetText(L"x");
    ASSERT_TRUE(InputControl().Key(VK_RETURN, c.modifiers));
    EXPECT_EQ(m_owner.sent.size(), c.sends ? 1u : 0u);
  }
  CZTConfig::GetInstance().SetSendByEnter(true);
  // Escape never closes a chat.
  ASSERT_TRUE(m_ui.Key(VK_ESCAPE));
  UiDriver::Pump();
  EXPECT_TRUE(m_ui.Exists());
}

TEST_F(ChatDlgTest, AnEmotionChosenGoesIntoTheInputAndTravelsAsAPicture) {
  const std::wstring smile = AppPicture("emotion/smile.bmp", chat_test::Bmp(3, 3, 1));
  Input()->SetText(L"ab");
  // Puts the caret between a and b, so the picture lands at index 1, the position checked below.
  Input()->SetSel(1, 1);
  m_chat->OnEmotionChosen(smile);
  EXPECT_EQ(Shape(Input()), L"a[p]b");
  ASSERT_TRUE(m_ui.Control(L"btn_send").Click());
  ASSERT_EQ(m_owner.sent.size(), 1u);
  ASSERT_EQ(m_owner.sent[0].pictures.size(), 1u);
  const ZTChatImage& picture = m_owner.sent[0].pictures[0];
  EXPECT_EQ(picture.m_kind, ZTChatImage::kBuiltInEmotion);
  EXPECT_EQ(picture.m_fileName, L"smile.bmp");
  EXPECT_EQ(picture.m_position, 1);
  // The text is a, one character for the picture, and b: three in all. m_position points at that
  // middle character.
  EXPECT_EQ(m_owner.sent[0].text.size(), 3u) << "one character stands for the picture";
  EXPECT_EQ(m_owner.stored[0].pictures.size(), 1u);
  EXPECT_EQ(Shape(Show()), L"小王 09:05:07\ra[p]b\r");
}

// Follows one received message from its placeholder to the finished picture, then checks what a
// later message takes over from it.
TEST_F(ChatDlgTest, ReceivedMessagesShowEmotionsAndPlaceholdersThatTheirPicturesReplace) {
  AppPicture("emotion/wink.bmp", chat_test::Bmp(3, 3, 2));
  const std::wstring photo = AppPicture("UserData/123456789/Image/photo.bmp", chat_test::Bmp(8, 6, 3));
  ZTChatImage emotion;
  emotion.m_kind = ZTChatImage::kBuiltInEmotion;
  emotion.m_fileName = L"wink.bmp";
  emotion.m_position = 1;
  ZTChatImage picture;
  picture.m_kind = ZTChatImage::kPictureFile;
  picture.m_fileName = L"photo.bmp";
  picture.m_position = 3;
  // Marks the picture as not yet arrived. The display then shows the placeholder even though
  // photo.bmp is already on the disk.
  picture.m_present = false;
  // Position 40 lies beyond the five characters of the message. This picture must add nothing,
  // which is why one placeholder is counted below and not two.
  ZTChatImage outside = picture;
  outside.m_fileName = L"far.bmp";
  outside.m_position = 40;
  CZTChatFont font;
  font.m_face = L"宋体";
  font.m_italic = true;
  // Both counters are read before the message, so the checks below measure only what this test
  // causes.
  const int scrolled = Show()->GetScrollToEndCount();
  const int flashes = win32::testscreen::FlashCount(Flashed());
  // The picture characters stand at indexes 1 and 3, matching the two positions above. The time
  // passed in is a whole day number, yet the header shows 09:05:07, the server clock's time.
  m_chat->ShowChatMessage(46000.0, L"a\uFFFCb\uFFFCc", font.ToText(), {emotion, picture, outside}, L"");
  const std::wstring header = L"李先生(123456789) 09:05:07\r";
  EXPECT_EQ(Shape(Show()), header + L"a[p]b[x]c\r") << "no letter lost, no placeholder character left";
  EXPECT_EQ(Show()->GetCharFormat(0).color, CZTChatDlg::kPeerColor);
  // header.size() is the index of the first body character, so this checks the message's own font,
  // while character 0 belongs to the header in the peer's colour.
  EXPECT_EQ(Show()->GetCharFormat(static_cast<long>(header.size())).face, L"宋体");
  EXPECT_TRUE(Show()->GetCharFormat(static_cast<long>(header.size())).italic);
  EXPECT_EQ(m_chat->PlaceholderCount(), 1u);
  EXPECT_EQ(win32::testscreen::FlashCount(Flashed()), flashes + 1);

  // The picture arrives: exactly its placeholder is replaced and the display ends at the bottom.
  m_chat->OnPictureReceived(L"photo.bmp", photo, L"3");
  // The picture is matched by its file name and by its position, passed as the text "3". The
  // emotion at index 1 is left as it was.
  EXPECT_EQ(Shape(Show()), header + L"a[p]b[p]c\r");
  EXPECT_GT(Show()->GetScrollToEndCount(), scrolled);
  EXPECT_EQ(m_chat->PlaceholderCount(), 0u);
  // Unknown or repeated pictures change nothing.
  m_chat->OnPictureReceived(L"photo.bmp", photo, L"3");
  m_chat->OnPictureReceived(L"other.bmp", photo, L"1");
  EXPECT_EQ(Shape(Show()), header + L"a[p]b[p]c\r");

  // A later message without a font keeps the peer's font; a forwarded one names its sender in black.
  m_chat->ShowChatMessage(46000.0, L"more", L"", {}, L"王工");
  // The display now ends with "more" and \r, five characters, so this is the index of the m. It is
  // italic because the empty font text keeps the font of the first message.
  const long more = static_cast<long>(Show()->GetText().size()) - 5;
  EXPECT_TRUE(Show()->GetCharFormat(more).italic);
  EXPECT_NE(std::wstring(Show()->GetText()).find(L"王工 09:05:07\r"), std::wstring::npos);
}

TEST_F(ChatDlgTest, AShakeGoesOutOncePerTwentySecondsAndAReceivedOneIsNoted) {
  ASSERT_TRUE(m_ui.Control(L"btn_shake").Click());
  ASSERT_TRUE(m_ui.Control(L"btn_shake").Click());
  // The second click sends no shake; it only leaves a line asking the agent to wait. Both lines
  // are stored as type 4.
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"created", L"shake", L"store 4 您发送了一个窗口抖动。",
                                                      L"store 4 您发送窗口抖动过于频繁，请稍后再发。"}));
  // Moves the virtual clock on by the full twenty seconds, without any real waiting.
  UiDriver::Advance(20000);
  m_owner.calls.clear();
  ASSERT_TRUE(m_ui.Control(L"btn_shake").Click());
  // Only the first call is compared, since the stored line follows the shake.
  EXPECT_EQ(m_owner.calls.front(), L"shake");

  m_owner.calls.clear();
  m_chat->OnShakeReceived();
  UiDriver::Pump();
  // A received shake is stored as a line and not answered with one; that line is the only call the
  // owner gets.
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"store 4 李先生(123456789) 给您发送了一个窗口抖动"});
}

TEST_F(ChatDlgTest, RightClickMenusOfferSmartSearchOnlyWithACustomer) {
  const RECT display = m_ui.Control(L"show_chat").Pos();
  // The click goes to the chat window with a point ten pixels inside the display, and the window
  // works out from the position which menu to open.
  SendMessageW(m_ui.hwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(display.left + 10, display.top + 10));
  UiDriver::Pump();
  EXPECT_EQ(MenuEntries(), (std::vector<std::wstring>{L"复制", L"全选", L"智能搜索"}));
  CloseMenus();
  const RECT input = InputControl().Pos();
  SendMessageW(m_ui.hwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(input.left + 10, input.top + 10));
  UiDriver::Pump();
  EXPECT_EQ(MenuEntries(), (std::vector<std::wstring>{L"剪切", L"复制", L"粘贴", L"全选"}));
  CloseMenus();

  CloseChat();
  // The peer has to be changed between CloseChat and Open, because Open builds the window from
  // m_peer. The display's rectangle from the first window is used again below.
  m_peer.SetAccount(L"f00000002");
  Open();
  SendMessageW(m_ui.hwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(display.left + 10, display.top + 10));
  UiDriver::Pump();
  EXPECT_EQ(MenuEntries(), (std::vector<std::wstring>{L"复制", L"全选"})) << "a colleague";
  CloseMenus();
}

// The input menu's cut takes the selection out of the input; copy leaves it. Both put it on
// the clipboard.
TEST_F(ChatDlgTest, TheInputMenusCutRemovesTheSelectionAndCopyKeepsIt) {
  // The entry numbers follow the input menu's order: 0 is cut, 1 is copy.
  struct Case {
    int entry;
    const wchar_t* inputAfter;
  };
  for (const Case& c : {Case{0, L"hello "}, Case{1, L"hello world"}}) {
    SCOPED_TRACE(c.entry);
    Input()->SetText(L"hello world");
    // Characters 6 to 11 are "world"; cutting them leaves "hello " with its space.
    Input()->SetSel(6, 11);
    // The clipboard is emptied before each case. Otherwise the "world" left by the cut would let a
    // copy that does nothing pass.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_chat->OnMenuItemClick(CZTChatDlg::kInputMenu, c.entry);
    EXPECT_EQ(std::wstring(Input()->GetText()), c.inputAfter);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    // The handle belongs to the clipboard, so the text is copied into a string while the clipboard
    // is open, and the memory is unlocked but not freed.
    const std::wstring clipboard = data ? std::wstring(static_cast<const wchar_t*>(GlobalLock(data))) : L"";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(clipboard, L"world");
  }
}

TEST_F(ChatDlgTest, ListedFilesAndTheAboutWindowOpenFromTheToolBar) {
  CloseChat();
  // The file list is set while no chat is open, so the new window finds it when it fills the combo
  // box.
  m_self.m_namedFiles = {{L"说明书", L"C:\\files\\manual.pdf", L""}, {L"驱动", L"C:\\files\\driver.exe", L""}};
  Open();
  EXPECT_EQ(m_ui.Control(L"combo_file").Rows(), (std::vector<std::wstring>{L"说明书", L"驱动"}));
  // Choosing a row is enough to send the file, and the owner receives the path, not the name
  // shown.
  ASSERT_TRUE(m_ui.Control(L"combo_file").Select(1));
  EXPECT_EQ(m_owner.calls.back(), L"file C:\\files\\driver.exe");
  // The about window opens once, however often it is asked for.
  ASSERT_TRUE(m_ui.Control(L"helpbtn").Click());
  ASSERT_TRUE(m_ui.Control(L"helpbtn").Click());
  int about = 0;
  // Counts over every paint manager, because a lookup by class would find one window and could not
  // show that a second was open.
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    const HWND window = manager->GetPaintWindow();
    if (window && IsWindow(window) && UiWindow(window).ClassName() == L"CZTVersionDlg") ++about;
  }
  EXPECT_EQ(about, 1);
}

TEST_F(ChatDlgTest, DroppedFilesAndFileButtonsGoToTheOwner) {
  ASSERT_TRUE(m_ui.DropFiles({L"C:\\app\\a.txt", L"C:\\app\\b\\"}));
  // The folder keeps its trailing backslash on the way to the owner.
  EXPECT_EQ(m_owner.files, (std::vector<std::wstring>{L"C:\\app\\a.txt", L"C:\\app\\b\\"}));
  ASSERT_TRUE(m_ui.Control(L"btn_file").Click());
  EXPECT_EQ(m_owner.calls.back(), L"choose files");

  // The transfer list's rows carry the transfer's id as the buttons' tag.
  m_chat->OnTransferStarted();
  // The start of a transfer brings up its page by itself, with no click from the agent.
  EXPECT_EQ(m_ui.Control(L"switch").CurSel(), CZTChatDlg::kTransferPage);
  EXPECT_TRUE(m_ui.Control(L"r_vlayout").Visible());
  auto* list = static_cast<DuiLib::CContainerUI*>(m_ui.Control(L"_transfer_list").get()->GetInterface(L"Container"));
  ASSERT_NE(list, nullptr);
  // Pairs each button name with the action number the owner must receive. The window tells the
  // buttons apart by name and takes only the transfer's id from the tag.
  const std::pair<const wchar_t*, int> buttons[] = {{L"btn_acceptsend", 0},    {L"btn_continuesend", 1},
                                                    {L"btn_saveas", 2},        {L"btn_refusereceive", 3},
                                                    {L"btn_cancelsend", 4},    {L"btn_cancelreceive", 5}};
  for (const auto& [name, action] : buttons) {
    auto* button = new DuiLib::CButtonUI;
    button->SetName(name);
    // Gives every button an id of its own, so that a mixed-up tag shows: btn_saveas, for example,
    // must report "transfer 72 2".
    button->SetTag(70 + action);
    button->SetFixedHeight(20);
    list->Add(button);
  }
  // Buttons added by hand have no position until the next layout, so one is requested and pumped
  // through before they are clicked.
  m_chat->GetPaintManager()->NeedUpdate();
  UiDriver::Pump();
  for (const auto& [name, action] : buttons) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    ASSERT_TRUE(m_ui.Control(name).Click());
    EXPECT_EQ(m_owner.calls.back(), L"transfer " + std::to_wstring(70 + action) + L" " + std::to_wstring(action));
  }

  // A status line with links is stored as such; the transfer page stays.
  std::vector<ZTTransferNotice> links{{L"C:\\app\\a.txt", L"a.txt", ZTTransferNotice::kShowInFolder, 5, 10, 0}};
  m_chat->ShowStatusMessageWithLinks(L"已接收 a.txt", links, 4);
  // A line with links goes to the owner as a "line" call with its type and number of links, not as
  // a "store" call like plain status lines.
  EXPECT_EQ(m_owner.calls.back(), L"line 4 已接收 a.txt links 1");
  m_chat->HideTransferPanel();
  EXPECT_FALSE(m_ui.Control(L"hor_file").Visible());
}

TEST_F(ChatDlgTest, StatusLinesAreStoredWhenAskedAndFlashTheWindow) {
  const int flashes = win32::testscreen::FlashCount(Flashed());
  m_chat->ShowStatusMessage(L"对方已连接", 3, false);
  m_chat->ShowStatusMessage(L"连接失败", 5, true);
  // The last argument decides about storing: the first line is shown but not stored, the second
  // does both. The window flashes for either.
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"created", L"store 5 连接失败"}));
  EXPECT_EQ(win32::testscreen::FlashCount(Flashed()), flashes + 2);
  EXPECT_NE(std::wstring(Show()->GetText()).find(L"对方已连接"), std::wstring::npos);
  // A status line after a message in a bold, italic font takes none of that look.
  CZTChatFont bold;
  bold.m_bold = bold.m_italic = true;
  m_chat->ShowChatMessage(46000.0, L"粗体", bold.ToText(), {}, L"");
  m_chat->ShowStatusMessage(L"状态", 3, false);
  // Searches from the end to find the line just added, so the format is read at its first
  // character.
  const long status = static_cast<long>(std::wstring(Show()->GetText()).rfind(L"状态"));
  EXPECT_FALSE(Show()->GetCharFormat(status).bold);
  EXPECT_FALSE(Show()->GetCharFormat(status).italic);
  // The unit's lines go in as they stand.
  m_chat->AppendDisplayLine(L"----- 以上是转接前的聊天记录 -----");
  EXPECT_NE(std::wstring(Show()->GetText()).find(L"以上是转接前的聊天记录"), std::wstring::npos);
}

TEST_F(ChatDlgTest, AnOverLongMessageStaysInTheInputWithAnError) {
  // One character over the limit, the smallest length that must be refused.
  const std::wstring text(CZTChatDlg::kMaxMessageChars + 1, L'长');
  Input()->SetText(text.c_str());
  ASSERT_TRUE(m_ui.Control(L"btn_send").Click());
  EXPECT_TRUE(m_owner.sent.empty());
  EXPECT_EQ(std::wstring(Input()->GetText()).size(), text.size()) << "nothing the agent wrote is lost";
  EXPECT_NE(std::wstring(Show()->GetText()).find(L"消息过长"), std::wstring::npos);
  // At the limit it goes.
  Input()->SetText(std::wstring(CZTChatDlg::kMaxMessageChars, L'长').c_str());
  ASSERT_TRUE(m_ui.Control(L"btn_send").Click());
  ASSERT_EQ(m_owner.sent.size(), 1u);
  // The limit is inclusive: exactly kMaxMessageChars characters go out in one message.
  EXPECT_EQ(m_owner.sent[0].text.size(), CZTChatDlg::kMaxMessageChars);
}

}  // namespace

namespace {

// Keeps SetUp from making the chat frame, so the window under test stands on its own.
class ChatRecordPageTest : public chat_test::ChatDlgTest {
 protected:
  bool WithFrame() const override { return false; }
};

TEST_F(ChatRecordPageTest, TheRecordButtonShowsTheLastPageAndEnterInThePageBoxGoesToAPage) {
  // A window of its own over a record with two pages of this conversation.
  CZTChatRecord record;
  std::wstring error;
  ASSERT_TRUE(record.Open(error)) << std::string(error.begin(), error.end());
  // The records lie one minute apart, since 1/1440 of a day is a minute. Forty of them fill
  // exactly two pages, which the page count below depends on.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 2, 46383.0 + i / 1440.0, L"line " + std::to_wstring(i), L"",
                                 {}, L"", L""));
  }
  // The window opened by SetUp is closed first, because m_chat is about to point to one built by
  // hand over the test's own record. Init passes in the record, profiles and owner before the
  // window is created.
  CloseChat();
  m_chat = new CZTChatDlg();
  m_chat->Init(&record, &m_self, &m_peer, L"李先生", &m_owner);
  ASSERT_TRUE(m_chat->CreateWithStyle(nullptr, L"李先生"));
  m_ui = UiWindow(m_chat->GetHWND());
  UiDriver::Pump();
  CZTChatRecordUI* page = m_chat->GetRecordPage();
  ASSERT_NE(page, nullptr);

  ASSERT_TRUE(m_ui.Control(L"btn_record").Click());
  EXPECT_EQ(m_ui.Control(L"switch").CurSel(), CZTChatDlg::kRecordPage);
  EXPECT_EQ(page->GetPageCount(), 2);
  // Pages count from 0 inside and from 1 in the box, so index 1 is the second and last page, and
  // typing 1 below leads to index 0.
  EXPECT_EQ(page->GetCurrentPage(), 1) << "the last page first";
  m_ui.Control(L"edit_curpage").get()->SetText(L"1");
  ASSERT_TRUE(m_ui.Key(VK_RETURN));
  EXPECT_EQ(page->GetCurrentPage(), 0);
  m_ui.Control(L"edit_curpage").get()->SetText(L"9");
  ASSERT_TRUE(m_ui.Key(VK_RETURN));
  EXPECT_EQ(page->GetCurrentPage(), 0) << "a page out of range is ignored";
  // Enter is also the sending key, so the key presses in the page box must not have reached the
  // owner as messages.
  EXPECT_TRUE(m_owner.sent.empty()) << "Enter with an empty input sends nothing";
  // The window was given a pointer to the local record, so it is closed before the record goes out
  // of scope. TearDown runs later and then finds m_chat null.
  CloseChat();
}

}  // namespace
