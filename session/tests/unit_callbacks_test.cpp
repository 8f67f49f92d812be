// The unit's side of its chat window: the 2 GiB limit of offered files (on sparse files), folders
// to an old peer, and a delete asked for while a file picker runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTSessionWindows.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTSupportUnit.h"
#include "testing/support.h"

namespace {

namespace ts = testing_support;

// Drives support units without a peer or real windows. Fakes stand in for the chat window, message
// boxes, extension page and transfer list, and write what the unit asks of them into a
// StatusJournal or a Recorded held by the fixture. The first test feeds dropped paths to
// SendDroppedFiles and compares the offers and refusal lines that come out. The later ones ask for
// deletion while a picker, box or page is in use, play the closing callbacks by hand and pump
// messages until the unit's destructor reports. The fakes keep references to these records, so the
// fixture must outlive the unit.
struct StatusJournal {
  std::vector<std::wstring> lines;
};

class StatusWindow : public CZTChatDlgInterface {
 public:
  explicit StatusWindow(StatusJournal& journal) : m_journal(journal) {}
  void ShowChatMessage(double, const std::wstring&, const std::wstring&, const std::vector<ZTChatImage>&,
                       const std::wstring&) override {}
  void OnShakeReceived() override {}
  void OnPictureReceived(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void AppendDisplayLine(const std::wstring&) override {}
  void ShowStatusMessage(const std::wstring& text, int kind, bool store) override {
    // Keeps stored lines of kind 3 and drops the rest, so the exact line counts in the test ignore
    // other status messages.
    if (kind == 3 && store) m_journal.lines.push_back(text);
  }
  void OnRemoteStarted() override {}
  void OnRemoteEnded() override {}
  void ShowChat() override {}
  void Close() override {}
  HWND GetHWND() const override { return nullptr; }

 private:
  StatusJournal& m_journal;
};

// A unit of a party whose offers are noted instead of being sent.
class OfferingUnit : public CZTSupportUnit {
 public:
  explicit OfferingUnit(StatusJournal& journal) : CZTSupportUnit(false, nullptr, nullptr) {
    // Planted straight into the base's member, because this unit gets no hub that could supply a
    // window.
    m_chatDialog = new StatusWindow(journal);
  }
  // SendDroppedFiles ends here once for each path it accepts, in drop order; the flag is true for
  // a file and false for a folder.
  void OnUserSend(bool isFile, const std::wstring& path) override { offers.emplace_back(isFile, path); }
  // Versions are in tenths: 31 appears as 3.1 in the refusal line.
  void SetPeerVersion(int version) { m_peer.m_protocolVersion = static_cast<uint16_t>(version); }
  std::vector<std::pair<bool, std::wstring>> offers;
};

class UnitCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable must be set before the run, since its value goes straight into a std::string.
    // The counter rises first, so the first test gets offer1.
    m_root = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/offer" + std::to_string(++s_count);
    ASSERT_EQ(mkdir(m_root.c_str(), 0700), 0);
    // The same folder as m_root, seen as a Windows path, so both must use the same number. The
    // closing backslash lets tests append a bare name.
    m_windows = L"C:\\offer" + std::to_wstring(s_count) + L"\\";
  }
  // A sparse file: its size without its bytes.
  void Sparse(const std::string& name, off_t size) {
    const int fd = open((m_root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing a file with ftruncate writes no data, so files of 2 GiB cost almost no disk space or
    // time where sparse files are supported.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  std::string m_root;
  std::wstring m_windows;
  StatusJournal m_journal;
  // Static because gtest builds a new fixture object for each test; a plain member would start
  // again and mkdir would fail on the existing folder.
  static inline int s_count = 0;
};

TEST_F(UnitCallbackTest, FilesUpToTwoGigabytesAreOfferedAndLargerOnesRefusedWithALine) {
  // 2 * 1024^3, one more than a signed 32-bit integer holds. The limit is inclusive: this size
  // passes and one byte more is refused.
  constexpr off_t kLimit = 2147483648LL;
  Sparse("exact.bin", kLimit);
  Sparse("over.bin", kLimit + 1);
  ASSERT_EQ(mkdir((m_root + "/folder").c_str(), 0700), 0);
  // One oversized file inside refuses the whole folder, and the line names inside.bin rather than
  // the folder.
  Sparse("folder/inside.bin", kLimit + 1);
  ASSERT_EQ(mkdir((m_root + "/unreadable").c_str(), 0700), 0);
  // A link to nothing: the folder lists the entry, but there is no file behind it whose size could
  // be read.
  ASSERT_EQ(symlink("/nonexistent/target", (m_root + "/unreadable/gone.bin").c_str()), 0);
  ASSERT_EQ(mkdir((m_root + "/plain").c_str(), 0700), 0);
  ASSERT_TRUE(ts::WriteFile(m_root + "/plain/a.txt", "a"));

  auto* unit = new OfferingUnit(m_journal);
  unit->SetPeerVersion(34);
  unit->SendDroppedFiles({m_windows + L"exact.bin", m_windows + L"over.bin", m_windows + L"folder",
                          m_windows + L"unreadable", m_windows + L"plain"});
  // Of five drops, exact.bin and plain are offered, over.bin and folder each give a line, and
  // unreadable gives neither. The size is asserted because the next lines index the list.
  ASSERT_EQ(unit->offers.size(), 2u);
  EXPECT_EQ(unit->offers[0], std::make_pair(true, m_windows + L"exact.bin"));
  // A folder is offered with a backslash added to the dropped path; a file's path stays as it was.
  EXPECT_EQ(unit->offers[1], std::make_pair(false, m_windows + L"plain\\"));
  ASSERT_EQ(m_journal.lines.size(), 2u) << "the unreadable folder is refused without a line";
  EXPECT_EQ(m_journal.lines[0], L"over.bin  文件超大(大于2G)，请分卷处理");
  EXPECT_EQ(m_journal.lines[1], L"inside.bin  文件超大(大于2G)，请分卷处理");

  unit->offers.clear();
  m_journal.lines.clear();
  unit->SetPeerVersion(31);
  // The old version stops the folder only: the file inside it, dropped by itself, is still
  // offered.
  unit->SendDroppedFiles({m_windows + L"plain", m_windows + L"plain\\a.txt"});
  ASSERT_EQ(unit->offers.size(), 1u) << "no folders to a 3.1 party";
  EXPECT_TRUE(unit->offers[0].first);
  ASSERT_EQ(m_journal.lines.size(), 1u);
  EXPECT_EQ(m_journal.lines[0], L"对方所用版本为3.1，不支持传送文件夹 " + m_windows + L"plain");
  delete unit;
}

// Windows and transfers that record what the unit asks of them.
struct Recorded {
  int chatCloses = 0;
  int boxesMade = 0;
  // Counts the showing that comes with creation as well as later Show calls.
  int boxShows = 0;
  int boxCloses = 0;
  int pagesMade = 0;
  // Rises once per picker run, after both requests have returned, so 1 stands for two requests.
  int deleteRequestsInPicker = 0;
  // Set by the unit's destructor and kept outside the unit, so it can be read after the unit is
  // gone.
  bool unitDeleted = false;
};

// Close only counts and reports nothing back, so the test decides when the window's final message
// arrives through OnChatDialogClosed.
class ClosingWindow : public StatusWindow {
 public:
  ClosingWindow(StatusJournal& journal, Recorded& recorded) : StatusWindow(journal), m_recorded(recorded) {}
  void Close() override { ++m_recorded.chatCloses; }

 private:
  Recorded& m_recorded;
};

class RecordingBox : public CZTMessageBoxInterface {
 public:
  explicit RecordingBox(Recorded& recorded) : m_recorded(recorded) {}
  void Show() override { ++m_recorded.boxShows; }
  void Close() override { ++m_recorded.boxCloses; }
  // Stays true even after Close, so a second message from the same caller finds a box to show
  // again.
  bool IsWindowOpen() const override { return true; }

 private:
  Recorded& m_recorded;
};

class RecordingPage : public CZTExtensionDlgInterface {
 public:
  void Close() override {}
};

class Windows : public CZTSessionWindows {
 public:
  explicit Windows(Recorded& recorded) : m_recorded(recorded) {}
  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback*, const CZTClient&, const CZTClient&) override {
    return nullptr;
  }
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring&, const std::wstring&, int, int,
                                                  CZTExtensionDlgCallback*, HWND) override {
    ++m_recorded.pagesMade;
    return new RecordingPage();
  }
  CZTMessageBoxInterface* CreateMessageBox(bool, const std::wstring&, const std::wstring&, int, int, int,
                                           CZTSessionMessageBoxCallback*, HWND) override {
    ++m_recorded.boxesMade;
    // A new box counts as shown: one creation plus one later Show makes the 2 that the test
    // expects.
    ++m_recorded.boxShows;
    return new RecordingBox(m_recorded);
  }

 private:
  Recorded& m_recorded;
};

// A transfer list whose file picker, like a modal loop, lets the unit be asked to go twice.
class PickerList : public CZTTransferUIContainerInterface {
 public:
  PickerList(CZTUnit* unit, Recorded& recorded) : m_unit(unit), m_recorded(recorded) {}
  void PickFiles() override {
    // These run inside the unit's own ChooseFiles call. A delete carried out at once would destroy
    // the unit while that call is still on the stack.
    m_unit->TryDelete(false);
    m_unit->TryDelete(false);
    ++m_recorded.deleteRequestsInPicker;
  }
  void PickFolder(int) override {}
  bool AddSendItem(int, const std::wstring&, const std::wstring&, uint64_t, bool) override { return true; }
  bool AddReceiveItem(int, const std::wstring&, const std::wstring&, const std::wstring&, uint64_t, uint64_t, bool,
                      bool) override {
    return true;
  }
  void HandleItemButton(int, int) override {}
  void OnReceiveStarted(int, const std::wstring&, const std::wstring&, bool, bool) override {}
  void OnSendProgress(int, uint32_t, uint64_t, uint64_t, uint64_t) override {}
  void OnReceiveProgress(int, uint32_t, uint64_t, uint64_t, uint64_t) override {}
  void OnFinished(int, int, bool, bool, const std::wstring&) override {}
  void Detach() override {}

 private:
  CZTUnit* m_unit;
  Recorded& m_recorded;
};

class Transfers : public CZTTransferFactory {
 public:
  explicit Transfers(Recorded& recorded) : m_recorded(recorded) {}
  CZTTransferContainerInterface* CreateTransferContainer(CZTClient*, CZTClient*, CZTJingleSocket* const*,
                                                         CZTTransferContainerCallback*) override {
    return nullptr;
  }
  CZTTransferUIContainerInterface* CreateTransferList(CZTChatDlgInterface*, CZTClient*, CZTClient*,
                                                      CZTTransferUIContainerCallback* owner) override {
    // The list gets its owner as a callback interface; the cast reaches the unit behind it and
    // would give null for any other owner.
    return new PickerList(dynamic_cast<CZTUnit*>(owner), m_recorded);
  }

 private:
  Recorded& m_recorded;
};

class WindowedUnit : public CZTSupportUnit {
 public:
  WindowedUnit(CZTContainer* hub, StatusJournal& journal, Recorded& recorded)
      : CZTSupportUnit(false, hub, nullptr), m_recorded(recorded) {
    m_chatDialog = new ClosingWindow(journal, recorded);
  }
  ~WindowedUnit() override { m_recorded.unitDeleted = true; }
  // Looks before indexing, because operator[] would add an empty entry for an unknown caller and
  // change what the unit holds.
  CZTMessageBoxInterface* Box(int callerId) { return m_messageBoxes.count(callerId) ? m_messageBoxes[callerId] : nullptr; }

 private:
  Recorded& m_recorded;
};

class WindowedUnitTest : public ::testing::Test {
 protected:
  // Empties the message queue before each check of the condition, so work done by posted messages
  // can happen. After ten seconds it gives up and the test fails instead of hanging.
  bool Pump(const std::function<bool()>& cond) {
    return ts::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return cond();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
  }
  // Handles every message already queued.
  void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  Recorded m_recorded;
  StatusJournal m_journal;
  Windows m_windows{m_recorded};
  Transfers m_transfers{m_recorded};
  // Declared after the window and transfer factories it points to, so it is destroyed before them;
  // those in turn follow m_recorded, which they refer to.
  CZTSupportContainer m_hub;
  void SetUp() override {
    m_hub.SetSessionWindows(&m_windows);
    m_hub.SetTransferFactory(&m_transfers);
  }
};

TEST_F(WindowedUnitTest, TwoDeleteRequestsDuringAFilePickerLeadToOneDeleteAfterIt) {
  auto* unit = new WindowedUnit(&m_hub, m_journal, m_recorded);
  // Runs the picker before returning, so both requests have been made when the next lines check
  // the counts.
  unit->ChooseFiles();
  EXPECT_EQ(m_recorded.deleteRequestsInPicker, 1);
  EXPECT_EQ(m_recorded.chatCloses, 1) << "one delayed delete closes the chat window once";
  unit->OnChatDialogClosed();  // the window's final message
  ASSERT_TRUE(Pump([&] { return m_recorded.unitDeleted; }));
}

// Three things hold the unit here: the chat window, a message box and the extension page. All
// three must report closing before it may go.
TEST_F(WindowedUnitTest, MessageBoxesAndThePageWindowHoldTheUnitUntilTheyClose) {
  auto* unit = new WindowedUnit(&m_hub, m_journal, m_recorded);
  unit->ShowMessageBox(0, L"agree?", 0);
  unit->ShowMessageBox(0, L"agree?", 0);
  EXPECT_EQ(m_recorded.boxesMade, 1);
  EXPECT_EQ(m_recorded.boxShows, 2) << "the same caller's box is shown again";
  unit->OpenExtensionPage(L"page", L"http://127.0.0.1/", nullptr, 0, 0);
  // The same page name with another address makes no second window.
  unit->OpenExtensionPage(L"page", L"http://127.0.0.1/other", nullptr, 0, 0);
  EXPECT_EQ(m_recorded.pagesMade, 1);
  unit->TryDelete(true);
  EXPECT_EQ(m_recorded.boxCloses, 1);
  unit->OnChatDialogClosed();
  unit->OnExtensionDlgClosed();
  // A deletion queued too early would run here, so the check below cannot pass merely because the
  // message was still waiting.
  Drain();
  EXPECT_FALSE(m_recorded.unitDeleted) << "a message box is still open";
  // Reports the last holder closed, with the caller's number and the very box the unit holds for
  // it.
  unit->OnMessageBoxClosed(0, unit->Box(0));
  ASSERT_TRUE(Pump([&] { return m_recorded.unitDeleted; }));
}

}  // namespace
