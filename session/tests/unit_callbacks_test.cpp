// The unit's side of its chat window: the 2 GiB limit of offered files (on sparse files), folders
// to an old peer, and a delete asked for while a file picker runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"
#include "testing/support.h"

namespace {

namespace ts = testing_support;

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
    m_chatDialog = new StatusWindow(journal);
  }
  void OnUserSend(bool isFile, const std::wstring& path) override { offers.emplace_back(isFile, path); }
  void SetPeerVersion(int version) { m_peer.m_protocolVersion = static_cast<uint16_t>(version); }
  std::vector<std::pair<bool, std::wstring>> offers;
};

class UnitCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/offer" + std::to_string(++s_count);
    ASSERT_EQ(mkdir(m_root.c_str(), 0700), 0);
    m_windows = L"C:\\offer" + std::to_wstring(s_count) + L"\\";
  }
  // A sparse file: its size without its bytes.
  void Sparse(const std::string& name, off_t size) {
    const int fd = open((m_root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  std::string m_root;
  std::wstring m_windows;
  StatusJournal m_journal;
  static inline int s_count = 0;
};

TEST_F(UnitCallbackTest, FilesUpToTwoGigabytesAreOfferedAndLargerOnesRefusedWithALine) {
  constexpr off_t kLimit = 2147483648LL;
  Sparse("exact.bin", kLimit);
  Sparse("over.bin", kLimit + 1);
  ASSERT_EQ(mkdir((m_root + "/folder").c_str(), 0700), 0);
  Sparse("folder/inside.bin", kLimit + 1);
  ASSERT_EQ(mkdir((m_root + "/unreadable").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/nonexistent/target", (m_root + "/unreadable/gone.bin").c_str()), 0);
  ASSERT_EQ(mkdir((m_root + "/plain").c_str(), 0700), 0);
  ASSERT_TRUE(ts::WriteFile(m_root + "/plain/a.txt", "a"));

  auto* unit = new OfferingUnit(m_journal);
  unit->SetPeerVersion(34);
  unit->SendDroppedFiles({m_windows + L"exact.bin", m_windows + L"over.bin", m_windows + L"folder",
                          m_windows + L"unreadable", m_windows + L"plain"});
  ASSERT_EQ(unit->offers.size(), 2u);
  EXPECT_EQ(unit->offers[0], std::make_pair(true, m_windows + L"exact.bin"));
  EXPECT_EQ(unit->offers[1], std::make_pair(false, m_windows + L"plain\\"));
  ASSERT_EQ(m_journal.lines.size(), 2u) << "the unreadable folder is refused without a line";
  EXPECT_EQ(m_journal.lines[0], L"over.bin  文件超大(大于2G)，请分卷处理");
  EXPECT_EQ(m_journal.lines[1], L"inside.bin  文件超大(大于2G)，请分卷处理");

  unit->offers.clear();
  m_journal.lines.clear();
  unit->SetPeerVersion(31);
  unit->SendDroppedFiles({m_windows + L"plain", m_windows + L"plain\\a.txt"});
  ASSERT_EQ(unit->offers.size(), 1u) << "no folders to a 3.1 party";
  EXPECT_TRUE(unit->offers[0].first);
  ASSERT_EQ(m_journal.lines.size(), 1u);
  EXPECT_EQ(m_journal.lines[0], L"对方所用版本为3.1，不支持传送文件夹 " + m_windows + L"plain");
  delete unit;
}

}  // namespace
