// The file-transfer window and its dialogs, driven as the agent would through the Win32 stand-in's
// test driver, over the in-memory connection to the customer's folder: replies arrive on the
// protocol thread and reach the window through its message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <map>

#include "platform/win32/standin/testcontrols.h"
#include "testing/FileTransferSession.h"
#include "viewer/ui/FileExistDialog.h"
#include "viewer/ui/FileRenameDialog.h"
#include "viewer/ui/FileTransferMainDialog.h"
#include "viewer/ui/NewFolderDialog.h"
#include "viewer/ui/file_transfer_dialogs.h"

namespace fttest {
namespace {

namespace tc = win32::testcontrols;
using namespace ftdialogs;

// Plays the agent at the file-transfer window: tests click, type and press keys in its controls,
// then run the message queue until the expected state shows. Remote results reach the controls
// only while the test thread runs that queue, so a plain wait would see no change. Modal dialogs
// are answered by steps queued beforehand, because the click that opens one does not return until
// it is closed. Each dialog opened is also recorded, which lets a test check what was asked and
// how often. The last two tests drive single dialogs without the window.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Runs the window's messages until the condition holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  // The queue is emptied before each look at the condition, since the condition mostly reads
  // controls that those messages change.
  return testing_support::WaitFor(
      [&] {
        MSG msg;
        // A null window takes the messages of all windows of the calling thread, so this has to
        // run on the thread that created them.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        return done();
      },
      timeout, 1ms);
}

// What the agent does with each modal dialog and message box as it opens, in order; a dialog no
// step is left for is cancelled by the driver.
class Agent {
 public:
  using Step = std::function<void(HWND)>;
  // Puts this object behind the driver's modal handler. The handler keeps a plain pointer to it,
  // so the object has to live as long as dialogs may open.
  Agent() {
    tc::SetModalHandler([this](HWND dialog) {
      // Recorded before a step is looked for, so a dialog that no step answers is listed too. A
      // message box is noted by its text, another dialog by its resource number, such as "dialog
      // 124".
      seen.push_back(tc::IsMessageBox(dialog) ? L"box: " + tc::MessageBoxText(dialog)
                                              : L"dialog " + std::to_wstring(tc::DialogResourceOf(dialog)));
      if (m_steps.empty()) return;
      Step step = m_steps.front();
      // The step leaves the queue before it runs: its click may open a further dialog, and the
      // nested call of this handler must then find the next step at the front.
      m_steps.pop_front();
      step(dialog);
    });
  }
  // Without this the driver would call into a destroyed object when the next dialog opens.
  ~Agent() { tc::SetModalHandler(nullptr); }
  Agent& then(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
  }
  static Step Press(int id) {
    return [id](HWND dialog) { tc::ClickItem(dialog, id); };
  }
  std::vector<std::wstring> seen;

 private:
  std::deque<Step> m_steps;
};

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Holds a session and a window that is set as the receiver of the capability's reports. Tests
// write their files before they call Open, since the customer's root is listed at that time; the
// window handle is null until then.
class TransferWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFileTransferDialogs();
    dialog = std::make_unique<FileTransferMainDialog>(s.core());
    s.capability().setInterface(dialog.get());
  }
  void TearDown() override {
    // The order matters: the capability drops its pointer first, then the window goes, then the
    // viewer is closed, and only after that is the dialog object freed, so that nothing still
    // running is left with a pointer to it.
    s.capability().setInterface(nullptr);
    // A test may already have closed the window itself.
    if (dialog->isCreated()) dialog->kill(2);
    s.closeViewer();
    dialog.reset();
  }
  // Opens the window and waits for the customer's "/" to be shown.
  void Open() {
    ASSERT_EQ(dialog->show(), 1);
    window = dialog->getHWnd();
    // The field shows the folder only once its listing has come through the queue, so tests can
    // read the remote list right after Open.
    ASSERT_TRUE(PumpUntil([&] { return tc::Text(Item(window, kRemoteFolder)) == L"/"; }));
  }
  std::vector<std::wstring> Names(int list) {
    std::vector<std::wstring> names;
    for (const auto& row : tc::ListRows(Item(window, list))) names.push_back(row.empty() ? L"" : row[0]);
    return names;
  }
  // Looks the row up afresh at each call, because a new listing may move it. The result is -1 when
  // the name is absent, which the remove test waits for.
  int RowOf(int list, const std::wstring& name) {
    std::vector<std::wstring> names = Names(list);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  // An upload is already under way when the click that starts it returns, so waiting for this
  // after the click means waiting for the end.
  bool Idle() { return s.core()->getState() == FileTransferCore::kIdle; }
  // Lists a local folder by typing nothing: the agent walks there from the drives.
  void OpenLocal(const std::vector<std::wstring>& path) {
    // Nothing is pumped between the steps: a local folder is listed within the double click, so
    // the next name can be looked up at once.
    for (const std::wstring& name : path) {
      int row = RowOf(kLocalList, name);
      ASSERT_GE(row, 0) << Narrow(name);
      ASSERT_TRUE(tc::DoubleClickListItem(Item(window, kLocalList), row));
    }
  }
  // The newest line comes first: index 0 is what was logged last.
  std::vector<std::wstring> Log() { return tc::ComboItems(Item(window, kLog)); }

  Session s;
  std::unique_ptr<FileTransferMainDialog> dialog;
  HWND window = nullptr;
};

TEST_F(TransferWindow, OpensOnTheCustomersRootAndTheAgentsDrivesAndWalksBoth) {
  Write(s.remote("docs/a.txt"), "alpha");
  // 1025 bytes is the first size shown in KB; 1024 would still read as "1024 B".
  Write(s.remote("b.bin"), Pattern(1025, 1));
  Open();
  EXPECT_EQ(Names(kRemoteList), (std::vector<std::wstring>{L"docs", L"b.bin"}));
  EXPECT_EQ(tc::ListRows(Item(window, kRemoteList))[1][1], L"1.00 KB");
  EXPECT_EQ(tc::ListRows(Item(window, kRemoteList))[0][1], L"<Folder>");
  EXPECT_EQ(tc::Text(Item(window, kLocalFolder)), L"");
  EXPECT_GE(RowOf(kLocalList, L"C:"), 0);
  EXPECT_FALSE(tc::Enabled(Item(window, kLocalMkdir))) << "no folder can be made among the drives";
  // Only upload and download were announced.
  EXPECT_FALSE(tc::Enabled(Item(window, kRemoteRename)));
  EXPECT_FALSE(tc::Enabled(Item(window, kRemoteMkdir)));

  ASSERT_TRUE(tc::DoubleClickListItem(Item(window, kRemoteList), 0));
  ASSERT_TRUE(PumpUntil([&] { return tc::Text(Item(window, kRemoteFolder)) == L"/docs"; }));
  // Below the root the list starts with the up-entry, which the root's own list above does not
  // have.
  EXPECT_EQ(Names(kRemoteList), (std::vector<std::wstring>{L"..", L"a.txt"}));
  // The icons: the up-entry, a folder, a file.
  HWND remoteList = Item(window, kRemoteList);
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(remoteList, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 3);
  auto imageOf = [&](int row) {
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageW(remoteList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
  };
  // This folder has no subfolder, so the folder's image, index 1, does not occur: row 0 is the
  // up-entry and row 1 a file.
  EXPECT_EQ(imageOf(0), 0);
  EXPECT_EQ(imageOf(1), 2);
  // Enter on a file does nothing; Enter on ".." goes up.
  HWND remote = Item(window, kRemoteList);
  ASSERT_TRUE(tc::SelectListItems(remote, {1}));
  ASSERT_TRUE(tc::Key(remote, VK_RETURN));
  ASSERT_TRUE(tc::SelectListItems(remote, {0}));
  ASSERT_TRUE(tc::Key(remote, VK_RETURN));
  ASSERT_TRUE(PumpUntil([&] { return tc::Text(Item(window, kRemoteFolder)) == L"/"; }));
  // Backspace at the root lists the root again.
  const size_t asked = s.responder().seen().size();
  ASSERT_TRUE(tc::Key(remote, VK_BACK));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && s.responder().seen().size() == asked + 1; }));
  EXPECT_EQ(s.responder().seen().back().path, "/");
  // A listing that fails leaves the folder on screen; Refresh asks for the one shown.
  fs::remove_all(s.remote("docs"));
  // The row for docs is still on screen although the folder is gone from the disk, so opening it
  // sends a listing that must fail.
  ASSERT_TRUE(tc::SelectListItems(remote, {0}));
  ASSERT_TRUE(tc::DoubleClickListItem(remote, 0));
  // Waits for the log line, since the folder field is expected not to change.
  ASSERT_TRUE(PumpUntil([&] { return Idle() && !Log().empty(); }));
  EXPECT_EQ(tc::Text(Item(window, kRemoteFolder)), L"/");
  EXPECT_NE(Log()[0].find(L"/docs"), std::wstring::npos) << Narrow(Log()[0]);
  ASSERT_TRUE(tc::ClickItem(window, kRemoteRefresh));
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(s.responder().seen().back().path, "/");

  OpenLocal({L"C:", L"local"});
  EXPECT_EQ(tc::Text(Item(window, kLocalFolder)), L"C:\\local");
  EXPECT_TRUE(tc::Enabled(Item(window, kLocalMkdir)));
  ASSERT_TRUE(tc::Key(Item(window, kLocalList), VK_BACK));
  EXPECT_EQ(tc::Text(Item(window, kLocalFolder)), L"C:");
}

TEST_F(TransferWindow, UploadAsksOnAClashAndShowsProgressSpeedAndLog) {
  Write(s.local("up/a.txt"), "alpha, the new one");
  Write(s.local("up/b.txt"), "bravo, new");
  // 49152 bytes, with no file of that name on the other side, so it travels without a question.
  Write(s.local("up/big.bin"), Pattern(6 * 8192, 2));
  Write(s.remote("up/a.txt"), "old alpha");
  Write(s.remote("up/b.txt"), "old bravo, longer than the new one");
  Open();
  OpenLocal({L"C:", L"local"});
  ASSERT_TRUE(tc::SelectListItems(Item(window, kLocalList), {RowOf(kLocalList, L"up")}));

  // Each clash as it comes: a.txt is longer than the old one, which could be appended to; b.txt
  // is shorter. a.txt is overwritten, b.txt skipped.
  std::map<std::wstring, std::wstring> clashes;
  // Tells the two clashes apart by the end of the path, so the test does not depend on which of
  // them comes first.
  auto answer = [&](HWND clash) {
    const std::wstring path = tc::Text(Item(clash, kClashPath));
    const bool isA = path.size() >= 5 && path.compare(path.size() - 5, 5, L"a.txt") == 0;
    // Gathers what the dialog shows into one text, for a.txt "18 bytes over 9 bytes, append"; the
    // last word is added only if the append button is enabled.
    clashes[isA ? L"a" : L"b"] = tc::Text(Item(clash, kNewSize)) + L" over " + tc::Text(Item(clash, kExistingSize)) +
                                 (tc::Enabled(Item(clash, kAppend)) ? L", append" : L"");
    tc::ClickItem(clash, isA ? kOverwrite : kSkip);
  };
  Agent agent;
  agent.then(Agent::Press(IDYES)).then(answer).then(answer);  // "Do you wish to upload the selected files?"
  ASSERT_TRUE(tc::ClickItem(window, kUpload));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && tc::Text(Item(window, kRemoteFolder)) == L"/"; }));
  EXPECT_EQ(clashes, (std::map<std::wstring, std::wstring>{{L"a", L"18 bytes over 9 bytes, append"},
                                                            {L"b", L"10 bytes over 34 bytes"}}));
  EXPECT_EQ(testing_support::ReadFile(s.remote("up/a.txt").string()), "alpha, the new one");
  EXPECT_EQ(testing_support::ReadFile(s.remote("up/b.txt").string()), "old bravo, longer than the new one");
  EXPECT_EQ(testing_support::ReadFile(s.remote("up/big.bin").string()), Pattern(6 * 8192, 2));
  // The question before the upload and one dialog for each of the two clashes.
  ASSERT_EQ(agent.seen.size(), 3u);
  EXPECT_EQ(agent.seen[1], L"dialog 124");
  // The end resets the bar, keeps the last speed and gives the controls back.
  EXPECT_EQ(tc::ProgressPos(Item(window, kProgress)), 0);
  EXPECT_NE(tc::Text(Item(window, kSpeed)).find(L" / S"), std::wstring::npos) << Narrow(tc::Text(Item(window, kSpeed)));
  EXPECT_TRUE(tc::Enabled(Item(window, kUpload)));
  EXPECT_FALSE(tc::Enabled(Item(window, kCancel)));
}

TEST_F(TransferWindow, StopInTheClashDialogCancelsAndOverwriteAllAsksOnce) {
  Write(s.remote("d/1.txt"), "one");
  Write(s.remote("d/2.txt"), "two");
  Write(s.remote("d/3.txt"), "three");
  for (const char* name : {"d/1.txt", "d/2.txt", "d/3.txt"}) Write(s.local(name), "x");
  Open();
  OpenLocal({L"C:", L"local"});
  // The folder is selected, not its files, so the three clashes belong to one operation and one
  // answer can cover them.
  ASSERT_TRUE(tc::SelectListItems(Item(window, kRemoteList), {RowOf(kRemoteList, L"d")}));
  {
    // An Agent sets the driver's only handler and clears it when it goes, so each round has a
    // block of its own and two never overlap.
    Agent agent;
    agent.then(Agent::Press(IDYES)).then(Agent::Press(kOverwriteAll));
    ASSERT_TRUE(tc::ClickItem(window, kDownload));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    EXPECT_EQ(agent.seen.size(), 2u) << "one question for the three clashes";
    EXPECT_EQ(testing_support::ReadFile(s.local("d/3.txt").string()), "three");
  }
  // The first round replaced these copies. They are put back so that there are clashes again, and
  // so that the check below can tell an untouched file, "x", from a downloaded one.
  for (const char* name : {"d/1.txt", "d/2.txt", "d/3.txt"}) Write(s.local(name), "x");
  {
    Agent agent;  // the next download asks again
    agent.then(Agent::Press(IDYES)).then(Agent::Press(kStop));
    ASSERT_TRUE(tc::ClickItem(window, kDownload));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    EXPECT_EQ(agent.seen.size(), 2u);
    EXPECT_EQ(testing_support::ReadFile(s.local("d/1.txt").string()), "x");
    std::vector<std::wstring> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), L"Operation have been canceled by user"), log.end());
  }
}

TEST_F(TransferWindow, ActionsWithoutASelectionWarnAndRemoveAsks) {
  Write(s.local("gone.txt"), "bye");
  Open();
  OpenLocal({L"C:", L"local"});
  Agent agent;
  // No step is queued for the warning this opens, so the driver cancels it; it still becomes the
  // first entry of the record.
  ASSERT_TRUE(tc::ClickItem(window, kUpload));
  // The click reports false because the button is disabled, and nothing opens.
  EXPECT_FALSE(tc::ClickItem(window, kRemoteRename)) << "not announced by the customer";
  ASSERT_TRUE(tc::SelectListItems(Item(window, kLocalList), {RowOf(kLocalList, L"gone.txt")}));
  agent.then(Agent::Press(IDNO));
  ASSERT_TRUE(tc::ClickItem(window, kLocalRemove));
  EXPECT_TRUE(fs::exists(s.local("gone.txt")));
  agent.then(Agent::Press(IDYES));
  // The Delete key must take the same path as the button, question included, which is why the same
  // text is recorded twice.
  ASSERT_TRUE(tc::Key(Item(window, kLocalList), VK_DELETE));
  // Waits for the row to go as well, because the list must be read again after the file is
  // deleted.
  ASSERT_TRUE(PumpUntil([&] { return Idle() && RowOf(kLocalList, L"gone.txt") < 0; }));
  EXPECT_FALSE(fs::exists(s.local("gone.txt")));
  EXPECT_EQ(agent.seen, (std::vector<std::wstring>{L"box: No files selected.",
                                                    L"box: Do you wish to delete the selected files?",
                                                    L"box: Do you wish to delete the selected files?"}));
}

TEST_F(TransferWindow, RenameAndNewFolderOnBothSidesWhenTheCustomerOffersThem) {
  auto offer = [](uint32_t code, const char* signature) {
    RfbCapabilityInfo c{code, {'T', 'G', 'H', 'T'}, {}};
    // Copies exactly eight characters: the signature field has no room for the closing zero of the
    // literal.
    std::memcpy(c.nameSignature, signature, 8);
    return c;
  };
  for (const RfbCapabilityInfo& c : {offer(0xFC000115, "FTCFMRST"), offer(0xFC000111, "FTCMDRST"),
                                     offer(0xFC000102, "FTCFLRST")}) {
    s.capability().enableClientCapability(&c);
  }
  // Each reply's code is one above its request's: 0xFC000115 is answered by 0xFC000116.
  for (const RfbCapabilityInfo& c : {offer(0xFC000116, "FTSFMRLY"), offer(0xFC000112, "FTSMDRLY"),
                                     offer(0xFC000103, "FTSFLRLY")}) {
    s.capability().enableServerCapability(&c);
  }
  // The core is told once both sets are complete, and before Open, after which the button for a
  // new remote folder must be enabled.
  s.core()->updateSupportedOperations(s.capability().getClientMessageCaps(), s.capability().getServerMessageCaps());
  Write(s.remote("old.txt"), "o");
  Write(s.local("mine.txt"), "m");
  Open();
  EXPECT_TRUE(tc::Enabled(Item(window, kRemoteMkdir)));
  Agent agent;
  // Makes a step that enters a name and confirms it. Only the pointer to the text is kept, which
  // suits the literals used here.
  auto name = [](const wchar_t* text) {
    return [text](HWND d) {
      HWND edit = GetDlgItem(d, kNameEdit);
      // The rename dialog opens with the old name in the field, so it is emptied before typing.
      SetWindowTextW(edit, L"");
      tc::Type(edit, text);
      tc::ClickItem(d, IDOK);
    };
  };
  ASSERT_TRUE(tc::SelectListItems(Item(window, kRemoteList), {RowOf(kRemoteList, L"old.txt")}));
  agent.then([&](HWND d) {
    EXPECT_EQ(tc::Text(GetDlgItem(d, kNameEdit)), L"old.txt");
    EXPECT_EQ(tc::Text(GetDlgItem(d, kNameLabel)), L"New file name:");
    name(L"new.txt")(d);
  });
  ASSERT_TRUE(tc::ClickItem(window, kRemoteRename));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && RowOf(kRemoteList, L"new.txt") >= 0; }));
  agent.then(name(L"made"));
  ASSERT_TRUE(tc::ClickItem(window, kRemoteMkdir));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && RowOf(kRemoteList, L"made") >= 0; }));
  EXPECT_TRUE(fs::is_directory(s.remote("made")));

  OpenLocal({L"C:", L"local"});
  ASSERT_TRUE(tc::SelectListItems(Item(window, kLocalList), {RowOf(kLocalList, L"mine.txt")}));
  agent.then(name(L"ours.txt"));
  ASSERT_TRUE(tc::ClickItem(window, kLocalRename));
  agent.then(name(L"box"));
  ASSERT_TRUE(tc::ClickItem(window, kLocalMkdir));
  // No pumping comes first: local renaming and folder making are done when the click returns,
  // unlike the remote ones above, which wait for a reply.
  EXPECT_TRUE(fs::exists(s.local("ours.txt")));
  EXPECT_TRUE(fs::is_directory(s.local("box")));
  std::vector<std::wstring> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], L"Creating local folder 'C:\\local\\box'");
  EXPECT_EQ(log[1], L"Renaming local file 'C:\\local\\mine.txt' to 'C:\\local\\ours.txt'");
}

TEST_F(TransferWindow, ClosingDuringAnOperationAsksAndWaitsForItsEnd) {
  // 327680 bytes with a delay of 2 ms for each round trip keep the upload busy, so it is still
  // running when the click returns.
  Write(s.local("f.bin"), Pattern(40 * 8192, 3));
  s.pipe().setRoundTrip(2ms);
  Open();
  OpenLocal({L"C:", L"local"});
  ASSERT_TRUE(tc::SelectListItems(Item(window, kLocalList), {RowOf(kLocalList, L"f.bin")}));
  Agent agent;
  agent.then(Agent::Press(IDYES));
  ASSERT_TRUE(tc::ClickItem(window, kUpload));
  ASSERT_FALSE(Idle());
  agent.then(Agent::Press(IDNO));
  // Answering No makes this return false, so a caller knows that the window is to stay.
  EXPECT_FALSE(dialog->tryClose());
  agent.then(Agent::Press(IDYES));
  EXPECT_TRUE(dialog->tryClose());
  EXPECT_TRUE(dialog->isCreated()) << "the window stays until the operation has ended";
  // The close that was agreed to is carried out here, once the end of the operation has come
  // through the queue.
  ASSERT_TRUE(PumpUntil([&] { return !dialog->isCreated(); }));
  EXPECT_EQ(agent.seen.back(), L"box: Do you want to close file transfers and terminate current operation?");
}

TEST_F(TransferWindow, AQuestionWaitingWhenTheWindowGoesIsAnsweredStop) {
  Open();
  FileInfo source(10, 0, 0, L"a"), target(5, 0, 0, L"a");
  // The value -1 stands for no answer yet; it is atomic because the other thread writes it while
  // this one reads.
  std::atomic<int> answer{-1};
  // The call holds its thread until there is an answer, so it cannot be made on the test's own
  // thread, which has to close the window.
  std::thread protocol([&] { answer = dialog->onTargetFileExists(&source, &target, L"/a"); });
  // The question is queued for the window, which closes before it reads its queue.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        MSG msg;
        // Only looks whether the question has arrived. Taking the message out or dispatching it
        // would change the very case under test, a question still unread.
        return PeekMessageW(&msg, window, FileTransferMainDialog::kReportsMessage,
                            FileTransferMainDialog::kReportsMessage, PM_NOREMOVE) != FALSE;
      },
      10s, 1ms));
  EXPECT_EQ(answer.load(), -1) << "still waiting for the agent";
  dialog->kill(2);
  // Returns only if closing the window has released the waiting call; otherwise the test would
  // hang here.
  protocol.join();
  EXPECT_EQ(answer.load(), FileExistDialog::kCancel);
}

TEST(FileTransferDialogs, TheClashDialogOffersAppendOnlyOverAShorterFileAndIgnoresEsc) {
  registerFileTransferDialogs();
  FileExistDialog clash;
  // The huge size is 21474836480 bytes. Its lower 32 bits are all zero, so a size cut to 32 bits
  // anywhere on the way would show as 0 bytes.
  FileInfo newer(100, 0, 0, L"a"), same(100, 0, 0, L"a"), shorter(99, 0, 0, L"a"), huge(5ull << 32, 0, 0, L"a");
  clash.setFilesInfo(&newer, &same, L"/a");
  // At 100 over 100 bytes there is nothing left to append; at 99 one byte remains.
  EXPECT_FALSE(clash.canAppend());
  clash.setFilesInfo(&newer, &shorter, L"/a");
  EXPECT_TRUE(clash.canAppend());
  EXPECT_EQ(std::wstring(FileExistDialog::sizeText(5ull << 32).getString()), L"21474836480 bytes");

  Agent agent;
  agent.then([](HWND d) {
        EXPECT_EQ(tc::Text(GetDlgItem(d, kClashPath)), L"/a");
        EXPECT_TRUE(tc::Enabled(GetDlgItem(d, kAppend)));
        tc::Key(GetDlgItem(d, kOverwrite), VK_ESCAPE);  // nothing happens
        EXPECT_TRUE(IsWindow(d));
        tc::ClickItem(d, kAppend);
      })
      .then(Agent::Press(kSkipAll));
  EXPECT_EQ(clash.checkOverwrite(), FileExistDialog::kAppend);
  // Append held for the one clash only, so the dialog opens again; this time the answer is to skip
  // all, which the next call returns without a dialog.
  EXPECT_EQ(clash.checkOverwrite(), FileExistDialog::kSkip);
  EXPECT_EQ(clash.checkOverwrite(), FileExistDialog::kSkip) << "remembered without asking";
  EXPECT_EQ(agent.seen.size(), 2u);
  // Forgets the skip-all answer; without this the next call would return it and never show the new
  // sizes.
  clash.resetDecisions();
  clash.setFilesInfo(&huge, &newer, L"/b");
  agent.then([](HWND d) {
    EXPECT_EQ(tc::Text(GetDlgItem(d, kNewSize)), L"21474836480 bytes");
    tc::ClickItem(d, kOverwriteAll);
  });
  EXPECT_EQ(clash.checkOverwrite(), FileExistDialog::kOverwrite);
  EXPECT_EQ(clash.checkOverwrite(), FileExistDialog::kOverwrite);
  // Five calls have opened three dialogs: the two answers given for all spared one each.
  EXPECT_EQ(agent.seen.size(), 3u);
}

TEST(FileTransferDialogs, NamesThatLeaveTheirFolderAreRefusedAndTheDialogStays) {
  registerFileTransferDialogs();
  const wchar_t* kRefused[] = {L"", L"a/b", L"a\\b", L"..", L".", L"C:", L"a:b"};
  for (const wchar_t* name : kRefused) {
    NewFolderDialog dialog;
    Agent agent;
    bool stayed = false;
    agent.then([&](HWND d) {
           tc::Type(GetDlgItem(d, kNameEdit), name);
           // This click returns only after the warning has been closed by the second step, which
           // the handler takes while the present step is still running.
           tc::ClickItem(d, IDOK);
           stayed = IsWindow(d);
           // The dialog has to be left somehow, or showModal would not return; the refused name
           // itself must not have closed it.
           tc::ClickItem(d, IDCANCEL);
         })
        .then(Agent::Press(IDOK));  // the warning
    EXPECT_EQ(dialog.showModal(), IDCANCEL) << Narrow(name);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(agent.seen.size(), 2u);
    EXPECT_EQ(agent.seen[1], std::wstring(L"box: ") + NewFolderDialog::kRefusedText);
  }
  NewFolderDialog dialog;
  Agent agent;
  agent.then([](HWND d) {
    EXPECT_EQ(tc::Text(GetDlgItem(d, kNameLabel)), L"Enter new folder name:");
    // Dots and spaces inside a longer name are allowed; it is names made of nothing else that are
    // refused.
    tc::Type(GetDlgItem(d, kNameEdit), L"con .. notes");
    tc::ClickItem(d, IDOK);
  });
  EXPECT_EQ(dialog.showModal(), IDOK);
  EXPECT_EQ(std::wstring(dialog.getFileName()), L"con .. notes");
}

}  // namespace
}  // namespace fttest
