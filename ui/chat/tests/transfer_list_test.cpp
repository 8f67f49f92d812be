// The transfer list of a session's chat window with the customer's program in a child process,
// through the tunnel service and the hub: offers of the customer wait in the list and are
// accepted, saved elsewhere or refused with the item's buttons; the agent's files are offered
// from the file dialog and cancelled; the item's size, name, speed and time texts.
#include <filesystem>

#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "platform/win32/standin/testshell.h"
#include "session/CZTUnit.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTChatTransferFactory.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/webchat/CZTTransferUI.h"

namespace {

namespace ts = testing_support;
using dui_testing::UiControl;
using dui_testing::UiWindow;
using session_test::kCustomer;

// Contents that are the same for the same size and seed, so a test can build them again to
// compare. The term i * 7 repeats every 256 bytes; i >> 9 adds one for each further 512 bytes, so
// byte 512 is seed + 1 where byte 0 is seed, and a lost or swapped block of 512 shows in a
// comparison.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + (i >> 9));
  return bytes;
}

// Gives the hub of each test a transfer factory of its own and finds the chat window and its list
// rows. The tests poll ChatOf and Rows from Pump, because the window comes up only when the
// customer's program has connected.
class TransferListTest : public chat_test::ChatHubTest {
 protected:
  void SetUp() override {
    ChatHubTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so the failure has to be
    // looked up here before m_hub is used.
    if (HasFatalFailure()) return;
    CZTConfig::GetInstance().SetRecvFilePath(L"");
    CZTConfig::GetInstance().SetSendFilePath(L"");
    m_hub->SetTransferFactory(&m_transfers);
  }
  void TearDown() override {
    // The answerers capture a local vector of the test body by reference. That vector is gone by
    // now, so no later dialog may reach the lambda.
    win32::testshell::SetFileDialogAnswerer(nullptr);
    HubTest::TearDown();
  }
  // Null until the customer's session with this index exists and its window is a CZTChatDlg, so it
  // can be called again and again while waiting.
  CZTChatDlg* ChatOf(uint16_t index) {
    CZTUnit* unit = m_hub->FindUnit(kCustomer, index);
    return unit ? dynamic_cast<CZTChatDlg*>(unit->GetChatDialog()) : nullptr;
  }
  // Returns -1 while there is no window or list. This keeps "not there yet" apart from an empty
  // list: a wait for 0 rows cannot end before the window is up.
  static int Rows(CZTChatDlg* chat) { return chat && chat->GetTransferList() ? chat->GetTransferList()->GetCount() : -1; }
  static std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }
  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }

  // The hub is handed the address of this member, not a copy, so it has to live as long as
  // transfers can start.
  CZTChatTransferFactory m_transfers;
};

// Three offers get the ids 1, 2 and 3 in the order of the script, and each takes another way out
// of the list. The second half drives a single item without any transfer, to check its texts with
// fixed times.
TEST_F(TransferListTest, OffersWaitInTheListAndAreAcceptedSavedElsewhereOrRefused) {
  const std::string manual = Bytes(300000, 'm');
  const std::string notes = Bytes(5000, 'n');
  const std::string secret = Bytes(100, 's');
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\custout\\"));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\chosen\\"));
  ASSERT_TRUE(ts::WriteFile(NativePath("custout/manual.pdf"), manual));
  ASSERT_TRUE(ts::WriteFile(NativePath("custout/notes.txt"), notes));
  ASSERT_TRUE(ts::WriteFile(NativePath("custout/secret.txt"), secret));
  const std::string go = NativePath("go");
  // The customer stays connected at wait-file until the test writes go. Without that step it could
  // disconnect while the list and the display are still being checked.
  StartCustomer("open f00000001 7\n"
                        "wait connected\n"
                        "send-file C:\\app\\custout\\manual.pdf\n"
                        "send-file C:\\app\\custout\\notes.txt\n"
                        "send-file C:\\app\\custout\\secret.txt\n"
                        "expect-transfer 8 2\n"
                        "expect-transfer 10\n"
                        "wait-file " + go + "\n"
                        "disconnect\n"
                        "wait-closed\n");
  CZTChatDlg* chat = nullptr;
  ASSERT_TRUE(Pump([&] {
    chat = ChatOf(7);
    return Rows(chat) == 3;
  })) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  // Each offer waits with its own buttons, tagged with its id; nothing arrives before a click.
  UiControl accept = ui.Control(L"btn_acceptsend", 1);
  ASSERT_TRUE(accept);
  EXPECT_TRUE(accept.Visible());
  EXPECT_EQ(accept.Text(), L"接收");
  EXPECT_FALSE(ui.Control(L"btn_continuesend", 1).Visible()) << "nothing to continue";
  EXPECT_FALSE(ui.Control(L"btn_cancelreceive", 1).Visible());
  EXPECT_TRUE(ui.Control(L"btn_saveas", 2).Visible());
  EXPECT_TRUE(ui.Control(L"btn_refusereceive", 3).Visible());
  EXPECT_FALSE(std::filesystem::exists(NativePath("ReceivedFiles/manual.pdf")));
  bool nameShown = false;
  for (const wchar_t* row : {L"manual.pdf(292.97KB)"}) {
    // Every row has a label_file of its own, so the search runs below each row instead of over the
    // whole window. 300000 / 1024 is 292.97, hence the size in the expected text.
    for (int i = 0; i < chat->GetTransferList()->GetCount(); ++i) {
      DuiLib::CControlUI* label = chat->GetPaintManager()->FindSubControlByName(chat->GetTransferList()->GetItemAt(i), L"label_file");
      if (label && std::wstring(label->GetText()) == row) nameShown = true;
    }
  }
  EXPECT_TRUE(nameShown) << "the offer shows its name and size";

  // Accept the first; the second under another name elsewhere; refuse the third.
  std::vector<win32::testshell::FileDialogRequest> asked;
  // Stands in for the agent in the file dialog: it notes what was asked and answers with a full
  // path, whose name differs from the offered one.
  win32::testshell::SetFileDialogAnswerer([&](const win32::testshell::FileDialogRequest& request) {
    asked.push_back(request);
    return std::vector<std::wstring>{L"C:\\app\\chosen\\renamed.txt"};
  });
  ASSERT_TRUE(accept.Click());
  EXPECT_FALSE(ui.Control(L"btn_acceptsend", 1).Visible());
  ASSERT_TRUE(ui.Control(L"btn_saveas", 2).Click());
  // One dialog after two clicks: accepting opened none, saving elsewhere opened this one and
  // proposed the offered name.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].initialFile, L"notes.txt");
  ASSERT_TRUE(ui.Control(L"btn_refusereceive", 3).Click());

  // A row leaves the list when its transfer has ended, received or refused, so an empty list means
  // that the files on disk can be compared.
  ASSERT_TRUE(Pump([&] { return Rows(chat) == 0; })) << CustomerOutput();
  // The first offer was accepted before the dialog changed the receive folder, so it lies in the
  // default folder. Clicking in the other order would move it.
  EXPECT_EQ(ts::ReadFile(NativePath("ReceivedFiles/manual.pdf")), manual);
  EXPECT_EQ(ts::ReadFile(NativePath("chosen/renamed.txt")), notes);
  EXPECT_FALSE(std::filesystem::exists(NativePath("ReceivedFiles/secret.txt")));
  EXPECT_EQ(CZTConfig::GetInstance().GetRecvFilePath(), L"C:\\app\\chosen\\") << "later offers go there";
  const std::wstring text = chat->GetDisplay()->GetText();
  // The line break inside the notice may come back from the edit as one character or as two; both
  // are accepted.
  EXPECT_TRUE(Contains(text, L"成功接收文件 C:\\app\\ReceivedFiles\\manual.pdf\r打开文件 打开所在文件夹") ||
              Contains(text, L"成功接收文件 C:\\app\\ReceivedFiles\\manual.pdf\r\n打开文件 打开所在文件夹"))
      << Narrow(text);
  EXPECT_TRUE(Contains(text, L"您拒绝接收文件 ")) << Narrow(text);
  EXPECT_TRUE(Contains(text, L"您接受对方的请求，开始传输文件 ")) << Narrow(text);

  // An offer that can be continued, then its progress: 5 MiB of 10 MiB moved in 10 s.
  CZTTransferUI item;
  // Half of the 10485760 bytes is already there, which puts the bar at 512, so the bar counts in
  // parts of 1024. With a part present the item offers to continue instead of to accept.
  ASSERT_TRUE(item.CreateReceiveItem(chat->GetPaintManager(), 99, L"backup.zip", 10485760, 5242880, true, true));
  // This item is in no list that would delete its controls, so the test owns the root.
  std::unique_ptr<DuiLib::CControlUI> root(item.GetRoot());
  auto find = [&](const wchar_t* name) { return chat->GetPaintManager()->FindSubControlByName(root.get(), name); };
  ASSERT_TRUE(find(L"btn_continuesend") && find(L"btn_acceptsend") && find(L"_transfer_progress"));
  EXPECT_TRUE(find(L"btn_continuesend")->IsVisible());
  EXPECT_FALSE(find(L"btn_acceptsend")->IsVisible());
  EXPECT_EQ(static_cast<DuiLib::CProgressUI*>(find(L"_transfer_progress")->GetInterface(L"Progress"))->GetValue(), 512)
      << "the part already present";
  // The clock is passed in, so the texts do not depend on the machine: 11000 - 1000 is 10000 ms,
  // and 5242880 bytes in that time are 524.288 per ms, shown as 524.29KB/s. The other 5242880
  // bytes need 10 s more at that rate. The sizes in the name count in 1024s, hence 5.00MB.
  item.ShowSpeedProgressAt(11000, L"backup.zip", 1000, 10485760, 0, 5242880);
  EXPECT_EQ(std::wstring(find(L"label_transfer_speed")->GetText()), L"524.29KB/s");
  EXPECT_EQ(std::wstring(find(L"label_lefttime")->GetText()), L"00:00:10");
  EXPECT_EQ(std::wstring(find(L"label_file")->GetText()), L"backup.zip(5.00MB/10.00MB)");
  item.SetReceiving(L"backup.zip");
  EXPECT_TRUE(find(L"btn_cancelreceive")->IsVisible());
  EXPECT_FALSE(find(L"btn_continuesend")->IsVisible());

  // The item's controls go before the window whose paint manager they name.
  root.reset();
  // Lets the customer's program go on to its disconnect; WaitCustomer would not see it end
  // otherwise.
  ASSERT_TRUE(ts::WriteFile(go, "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  // The refusal reached the other side too: the customer's program reports it for its third
  // transfer.
  EXPECT_NE(CustomerOutput().find("transfer 3 10 sending"), std::string::npos) << CustomerOutput();
}

// Covers the other direction and both cancels. The script offers big.bin after its first
// expect-transfer steps, so that row comes when the agent's own files are done with.
TEST_F(TransferListTest, TheAgentsFilesComeFromTheDialogAndEitherSideCancels) {
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\mine\\"));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\custout\\"));
  const std::string a = Bytes(2000, 'a');
  const std::string b = Bytes(70000, 'b');
  const std::string c = Bytes(3000, 'c');
  ASSERT_TRUE(ts::WriteFile(NativePath("mine/c.txt"), c));
  ASSERT_TRUE(ts::WriteFile(NativePath("mine/a.txt"), a));
  ASSERT_TRUE(ts::WriteFile(NativePath("mine/b.bin"), b));
  ASSERT_TRUE(ts::WriteFile(NativePath("custout/big.bin"), Bytes(4000000, 'g')));
  const std::string go = NativePath("go");
  StartCustomer("open f00000001 7\n"
                        "wait connected\n"
                        "receive-files C:\\app\\custin\\\n"
                        "expect-transfer 9 2\n"
                        "expect-transfer 11\n"
                        "send-file C:\\app\\custout\\big.bin\n"
                        "expect-transfer 12\n"
                        "wait-file " + go + "\n"
                        "disconnect\n"
                        "wait-closed\n");
  CZTChatDlg* chat = nullptr;
  // Zero rows, not -1: the window and its empty list are there.
  ASSERT_TRUE(Pump([&] {
    chat = ChatOf(7);
    return Rows(chat) == 0;
  })) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  // Two files of one folder from the dialog: both offered, in the dialog's order.
  std::vector<win32::testshell::FileDialogRequest> asked;
  // An answer with several files has the folder first and then the bare names, as the Windows
  // dialog returns a multiple selection.
  win32::testshell::SetFileDialogAnswerer([&](const win32::testshell::FileDialogRequest& request) {
    asked.push_back(request);
    return std::vector<std::wstring>{L"C:\\app\\mine", L"a.txt", L"c.txt"};
  });
  // The second button is tried only if the first could not be clicked, so one dialog opens either
  // way.
  ASSERT_TRUE(ui.Control(L"btn_file").Click() || ui.Control(L"btn_transfer").Click());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(CZTConfig::GetInstance().GetSendFilePath(), L"C:\\app\\mine\\");
  std::wstring text;
  // Both notices are awaited, in whichever order the two transfers finish.
  ASSERT_TRUE(Pump([&] {
    text = chat->GetDisplay()->GetText();
    return Contains(text, L"成功发送文件 C:\\app\\mine\\c.txt") && Contains(text, L"成功发送文件 C:\\app\\mine\\a.txt");
  })) << CustomerOutput();
  EXPECT_EQ(Rows(chat), 0);

  // A third file, cancelled before the customer asks for any of it. (A click lets the window's
  // queue run first, so the button's command goes the way the window sends it.)
  CZTUnit* unit = m_hub->FindUnit(kCustomer, 7);
  ASSERT_NE(unit, nullptr);
  // Offers the file without the dialog. The row is there when the call returns, with no messages
  // pumped in between.
  unit->OnUserSend(true, L"C:\\app\\mine\\b.bin");
  ASSERT_EQ(Rows(chat), 1);
  // The id comes from the row's tag, since the two earlier files have already used up ids.
  const auto third = static_cast<UINT_PTR>(chat->GetTransferList()->GetItemAt(0)->GetTag());
  UiControl cancel = ui.Control(L"btn_cancelsend", third);
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel.Visible());
  EXPECT_EQ(cancel.Text(), L"取消");
  // Calls the handler straight away with the cancel button's number. The customer gets no chance
  // to ask for the file first, and the row is gone on return.
  unit->OnTransferButton(static_cast<int>(third), 4);
  EXPECT_EQ(Rows(chat), 0);
  text = chat->GetDisplay()->GetText();
  EXPECT_TRUE(Contains(text, L"您取消了文件 C:\\app\\mine\\b.bin 的发送")) << Narrow(text);

  // The customer's big file is accepted, then the agent cancels its reception.
  ASSERT_TRUE(Pump([&] { return Rows(chat) == 1; })) << CustomerOutput();
  const int id = static_cast<int>(chat->GetTransferList()->GetItemAt(0)->GetTag());
  ASSERT_TRUE(ui.Control(L"btn_acceptsend", static_cast<UINT_PTR>(id)).Visible());
  // Accepting (0) and cancelling the reception (5) also go directly to the unit, so no click runs
  // the queue between them.
  unit->OnTransferButton(id, 0);
  EXPECT_TRUE(ui.Control(L"btn_cancelreceive", static_cast<UINT_PTR>(id)).Visible()) << "only cancel is left";
  EXPECT_FALSE(ui.Control(L"btn_refusereceive", static_cast<UINT_PTR>(id)).Visible());
  unit->OnTransferButton(id, 5);
  EXPECT_EQ(Rows(chat), 0);
  text = chat->GetDisplay()->GetText();
  EXPECT_TRUE(Contains(text, L"您取消了文件 ")) << Narrow(text);
  EXPECT_TRUE(Contains(text, L" 的接收")) << Narrow(text);
  ASSERT_TRUE(ts::WriteFile(go, "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  EXPECT_EQ(ts::ReadFile(NativePath("custin/a.txt")), a);
  EXPECT_EQ(ts::ReadFile(NativePath("custin/c.txt")), c);
  // The cancelled file must not appear at the customer's side, not even in part.
  EXPECT_FALSE(std::filesystem::exists(NativePath("custin/b.bin")));
}

// Sizes run from 100 to 100 + 49 * 37 = 1913 bytes. Seeds repeat after 20 files, but files with
// the same seed differ in size, so contents that ended up under a wrong name are noticed.
TEST_F(TransferListTest, FiftyOffersInOneListEachArriveByteForByte) {
  constexpr int kFiles = 50;
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\custout\\"));
  std::string script = "open f00000001 7\nwait connected\n";
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(ts::WriteFile(NativePath("custout/f" + std::to_string(i) + ".dat"), Bytes(100 + i * 37, 'a' + i % 20)));
    script += "send-file C:\\app\\custout\\f" + std::to_string(i) + ".dat\n";
  }
  const std::string go = NativePath("go");
  script += "expect-transfer 8 " + std::to_string(kFiles) + "\nwait-file " + go + "\ndisconnect\nwait-closed\n";
  StartCustomer(script);
  CZTChatDlg* chat = nullptr;
  ASSERT_TRUE(Pump([&] {
    chat = ChatOf(7);
    return Rows(chat) == kFiles;
  })) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  std::vector<UINT_PTR> ids;
  // The ids are collected before the first click, because finished rows leave the list and the
  // indexes of the others move.
  for (int i = 0; i < kFiles; ++i) ids.push_back(chat->GetTransferList()->GetItemAt(i)->GetTag());
  // The list shows a few rows at a time: a row further down comes into view as the accepted ones
  // above it finish and leave, as the agent would see it. A click that reaches no row sends nothing.
  for (UINT_PTR id : ids) ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_acceptsend", id).Click(); })) << id;
  ASSERT_TRUE(Pump([&] { return Rows(chat) == 0; })) << CustomerOutput();
  ASSERT_TRUE(ts::WriteFile(go, "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ts::ReadFile(NativePath("ReceivedFiles/f" + std::to_string(i) + ".dat")), Bytes(100 + i * 37, 'a' + i % 20))
        << i;
  }
}

// Checks the static text functions alone; neither a window nor a hub is needed.
TEST(TransferItemTextTest, SizesNamesSpeedsAndTimeLeft) {
  // Below 1024 the plain byte count is shown, above it two decimals. G is the largest unit: 2^63 /
  // 2^30 gives 8589934592.00G, which also shows that the count is taken as unsigned.
  const std::pair<uint64_t, std::wstring> sizes[] = {
      {0, L"0Byte"},           {1023, L"1023Byte"},       {1024, L"1.00KB"},
      {1048576, L"1.00MB"},    {1073741824, L"1.00G"},    {1536, L"1.50KB"},
      {UINT64_C(9223372036854775808), L"8589934592.00G"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(CZTTransferUI::FormatSize(bytes), text) << bytes;
  const std::wstring twenty(20, L'a');
  EXPECT_EQ(CZTTransferUI::ShortenName(twenty, L"12.00KB"), twenty + L"(12.00KB)");
  const std::wstring twentyFive = L"abcdefghijklmnopqrstuvwxy";
  // The head shrinks to make room for the size text while the last 6 characters stay: 15 + 3 dots
  // + 6 + 9 for "(12.00KB)" is 33. With the shorter "(1.50MB)" below, the head has 16 and the sum
  // is 33 again.
  EXPECT_EQ(CZTTransferUI::ShortenName(twentyFive, L"12.00KB"), L"abcdefghijklmno...tuvwxy(12.00KB)");
  // Without an extra text there are no brackets, and 25 characters fit uncut.
  EXPECT_EQ(CZTTransferUI::ShortenName(twentyFive, L""), twentyFive);
  const std::wstring forty = L"0123456789012345678901234567890123456789";
  EXPECT_EQ(CZTTransferUI::ShortenName(forty, L"1.50MB"), forty.substr(0, 16) + L"..." + forty.substr(34) + L"(1.50MB)");
  EXPECT_EQ(CZTTransferUI::ShortenName(L"x", std::wstring(40, L'e')), L"..." + std::wstring(L"x") + L"(" + std::wstring(40, L'e') + L")")
      << "an extra text longer than the room keeps no head";
  EXPECT_EQ(CZTTransferUI::SpeedText(5.0 * 1048576 / 10000), L"524.29KB/s");
  // 3725 s is 1 * 3600 + 2 * 60 + 5.
  EXPECT_EQ(CZTTransferUI::LeftTimeText(3725), L"01:02:05");
  EXPECT_EQ(CZTTransferUI::LeftTimeText(0), L"00:00:00");
}

}  // namespace
