// File transfer over a live remote view: the engine with the file-transfer extension over a
// remote-view stream through the tunnel stand-in, the customer's side (customersim) answering on
// a folder of its own while it relays TigerVNC's Xvnc, whose screen keeps changing meanwhile, so
// that replies and framebuffer updates share the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "testing/FileTransferSession.h"
#include "testing/support.h"
#include "testing/liveview/LiveRemoteView.h"
#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/FileTransferCore.h"

namespace fttest {
namespace {

using testing_support::ReadFile;
using testing_support::WaitFor;


LogWriter g_log(nullptr);

FileInfo Folder(const wchar_t* name) { return FileInfo(0, 0, FileInfo::kDirectory, name); }

class LiveFileTransfer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root = std::getenv("AGENTDESK_DRIVE_ROOT");
    // The drive root lasts as long as the test program: both sides start without an earlier
    // test's files.
    for (const char* side : {"local", "remote"}) {
      ASSERT_TRUE(testing_support::EmptyFolder((root / side).string()));
      fs::create_directories(root / side);
    }
    std::vector<std::string> options;
    if (offersFiles()) options.insert(options.end(), {"--files", (root / "remote").string()});
    if (GetParam()) options.insert(options.end(), {"--compress", "1"});
    ASSERT_TRUE(live.Start(options));
    engine = std::make_unique<RemoteViewerCore>(&g_log);
    engine->getExtensions()->addExtension(capability.get());
    engine->startOverChannel(nullptr, &events, live.socket.get(), true, nullptr, nullptr);
    ASSERT_TRUE(events.waitFor("connected", 20s)) << live.CustomerLog();
    core = capability->getCore();
    core->setInterface(&window);
    // The customer's side announces compression right after its start; an operation asked for
    // before that is read would take the announcement for its answer.
    if (GetParam()) {
      ASSERT_TRUE(WaitFor([this] { return capability->isCompressionSupported(); }, 20s));
    }
    // The screen changes all the time the files travel.
    drawing = std::thread([this] {
      for (uint32_t seed = 1; !stopDrawing.load(); ++seed) {
        x.drawPattern(seed);
        std::this_thread::sleep_for(20ms);  // a pace, not a wait for anything
      }
    });
  }
  void TearDown() override {
    stopDrawing = true;
    if (drawing.joinable()) drawing.join();
    live.CloseStream();
    engine.reset();
    capability.reset();
    live.Finish();
  }

  virtual bool offersFiles() const { return true; }

  // Runs an operation to its end as the window does.
  std::pair<int, int> Finish() {
    auto done = window.waitFinished(++finished);
    core->onOperationDone(done.first, done.second);
    return done;
  }
  std::string Errors() {
    std::string all;
    for (const std::wstring& e : window.Errors()) all += std::string(e.begin(), e.end()) + "\n";
    return all;
  }

  fs::path root;
  liveview::LiveRemoteView live;
  e2e::XScreen& x = live.x;
  std::unique_ptr<FileTransferCapability> capability = std::make_unique<FileTransferCapability>();
  std::unique_ptr<RemoteViewerCore> engine;
  rfbtest::EventLog events;
  RecordingWindow window;
  FileTransferCore* core = nullptr;
  size_t finished = 0;
  std::thread drawing;
  std::atomic<bool> stopDrawing{false};
};

TEST_P(LiveFileTransfer, TreesTravelBothWaysBesideTheScreen) {
  OperationSupport support = core->getSupportedOperations();
  EXPECT_TRUE(support.isFileListSupported());
  EXPECT_TRUE(support.isRenameSupported());
  EXPECT_TRUE(support.isRemoveSupported());
  EXPECT_TRUE(support.isMkDirSupported());
  EXPECT_FALSE(support.isMD5Supported());

  const fs::path local = root / "local", remote = root / "remote";
  Write(local / "up/a.txt", "alpha");
  Write(local / "up/big.bin", Pattern(5 * 8192 + 17, 1));
  Write(local / "up/sub/deeper/last.txt", "last");
  fs::create_directories(local / "up/sub/hollow");
  FileInfo up[] = {Folder(L"up")};
  core->upload(up, 1, L"C:\\local", L"/");
  EXPECT_EQ(Finish().first, FileTransferCore::kUpload);
  EXPECT_EQ(Tree(remote / "up"), Tree(local / "up")) << Errors();

  Write(remote / "down/b.bin", Pattern(3 * 8192, 2));
  Write(remote / "down/empty.txt", "");
  fs::create_directories(remote / "down/vacant");
  core->listRemoteFolder(L"/");
  Finish();
  EXPECT_EQ(core->getRemoteFiles().size(), 2u);
  FileInfo down[] = {Folder(L"down")};
  core->download(down, 1, L"C:\\local", L"/");
  EXPECT_EQ(Finish().first, FileTransferCore::kDownload);
  EXPECT_EQ(Tree(local / "down"), Tree(remote / "down")) << Errors();

  FileInfo oldName(5, 0, 0, L"a.txt"), newName(5, 0, 0, L"renamed.txt"), made = Folder(L"made");
  core->renameRemoteFile(&oldName, &newName, L"/up");
  Finish();
  core->createRemoteFolder(&made, L"/up");
  Finish();
  EXPECT_TRUE(fs::exists(remote / "up/renamed.txt"));
  EXPECT_TRUE(fs::is_directory(remote / "up/made"));
  core->deleteRemoteFiles(up, 1, L"/");
  Finish();
  EXPECT_FALSE(fs::exists(remote / "up"));
  EXPECT_TRUE(window.Errors().empty()) << Errors();

  // The picture went on all along: the session still runs and nothing broke its stream.
  EXPECT_EQ(events.eventCount("ended"), 0u) << std::string(events.endText().begin(), events.endText().end());
}

TEST_P(LiveFileTransfer, ClashesAreOverwrittenSkippedOrAppendedTo) {
  const fs::path local = root / "local", remote = root / "remote";
  const std::string source = Pattern(3 * 8192 + 5, 4);
  struct Case {
    int decision;
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      {0, "old", source},
      {1, "old", "old"},
      {2, source.substr(0, 8192 + 3), source},  // the rest of a file cut short before
  };
  Write(remote / "f.bin", source);
  for (const Case& c : kCases) {
    Write(local / "f.bin", c.before);
    window.decision = c.decision;
    FileInfo selection[] = {FileInfo(source.size(), 0, 0, L"f.bin")};
    core->download(selection, 1, L"C:\\local", L"/");
    EXPECT_EQ(Finish().first, FileTransferCore::kDownload);
    EXPECT_TRUE(ReadFile((local / "f.bin").string()) == c.after) << "decision " << c.decision;
  }
  EXPECT_TRUE(window.Errors().empty()) << Errors();
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

TEST_P(LiveFileTransfer, ACutConnectionLeavesTheOldCopy) {
  const fs::path local = root / "local", remote = root / "remote";
  const std::string source = Pattern(16 << 20, 3);  // far more than travels before the cut
  Write(remote / "f.bin", source);
  Write(local / "f.bin", "the old copy");
  window.decision = 0;  // overwrite
  FileInfo selection[] = {FileInfo(source.size(), 0, 0, L"f.bin")};
  core->download(selection, 1, L"C:\\local", L"/");
  ASSERT_TRUE(WaitFor([&] { return window.progressCount() >= 3; }, 20s));
  live.CloseStream();  // the remote view's stream goes mid-file
  ASSERT_TRUE(events.waitFor("ended", 20s));
  // The viewer closes: its file transfer goes with it.
  engine.reset();
  capability.reset();
  EXPECT_EQ(ReadFile((local / "f.bin").string()), "the old copy");
  EXPECT_FALSE(fs::exists(local / "f.bin.part"));
}

INSTANTIATE_TEST_SUITE_P(Compression, LiveFileTransfer, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Compressed" : "Uncompressed"); });

// A customer's program that keeps no folder for the agent announces nothing and refuses every
// request; the remote view goes on.
class LiveWithoutFiles : public LiveFileTransfer {
 protected:
  bool offersFiles() const override { return false; }
};

TEST_P(LiveWithoutFiles, NothingIsOfferedAndEveryRequestIsRefused) {
  OperationSupport support = core->getSupportedOperations();
  EXPECT_FALSE(support.isFileListSupported());
  EXPECT_FALSE(support.isRenameSupported());
  EXPECT_FALSE(support.isMkDirSupported());
  core->listRemoteFolder(L"/");
  EXPECT_EQ(Finish(), std::make_pair(static_cast<int>(FileTransferCore::kRemoteList), 0));
  FileInfo selection[] = {FileInfo(1, 0, 0, L"x.txt")};
  core->download(selection, 1, L"C:\\local", L"/");
  EXPECT_EQ(Finish().first, FileTransferCore::kDownload);
  EXPECT_FALSE(fs::exists(root / "local/x.txt"));
  std::string errors = Errors();
  EXPECT_NE(errors.find("File transfer is not offered"), std::string::npos) << errors;
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

INSTANTIATE_TEST_SUITE_P(NoFolder, LiveWithoutFiles, ::testing::Values(false),
                         [](const auto&) { return std::string("Uncompressed"); });

}  // namespace
}  // namespace fttest
