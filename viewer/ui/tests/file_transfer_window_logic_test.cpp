// What the file-transfer window computes for its panes and its speed line.
#include <gtest/gtest.h>

#include "viewer/ui/TransferSpeedMeter.h"
#include "viewer/ui/file_transfer_panes.h"

namespace {

TEST(SpeedLine, FirstReportAverageAndFiveSecondRate) {
  uint64_t now = 100000;
  TransferSpeedMeter meter([&] { return now; });
  // The first report of an operation counts as one second.
  EXPECT_EQ(meter.report(512), L"512 B / S\t\t512 B / 1S");
  now += 1000;  // 1001 ms since the start, 1001 since the sample
  EXPECT_EQ(meter.report(512 + 2048), L"2.50 KB / S\t\t2.00 KB / 1S");
  now += 6000;  // the second sample is the newest older than five seconds: the rate over 6 s
  EXPECT_EQ(meter.report(1024 * 1024), L"146.26 KB / S\t\t170.22 KB / 6S");
  now += 2000;  // still the second sample: 8 s
  EXPECT_EQ(meter.report(2 * 1024 * 1024), L"227.53 KB / S\t\t255.66 KB / 8S");

  meter.reset();  // the next operation starts afresh
  now += 10;
  EXPECT_EQ(meter.report(100), L"100 B / S\t\t100 B / 1S");
}

TEST(SpeedLine, KeepsOnlyTheSamplesTheRateCanUse) {
  uint64_t now = 0;
  TransferSpeedMeter meter([&] { return now; });
  // Twenty seconds of 8 KiB pieces, one every millisecond (bench_file_transfer runs it to 4 GB).
  for (uint64_t piece = 1; piece <= 20000; ++piece) {
    now += 1;
    meter.report(piece * 8192);
  }
  EXPECT_LE(meter.sampleCount(), TransferSpeedMeter::kWindowMs + 2);
  now += 1;
  EXPECT_EQ(meter.report(20001ull * 8192), L"8000.00 KB / S\t\t7998.40 KB / 5S");
}

TEST(SpeedLine, AClockThatStandsStillOrABackwardsCountDoNotBreakIt) {
  uint64_t now = 50;
  TransferSpeedMeter meter([&] { return now; });
  EXPECT_EQ(meter.report(4096), L"4.00 KB / S\t\t4.00 KB / 1S");
  EXPECT_EQ(meter.report(4096), L"4000.00 KB / S\t\t0 B / 1S");
  EXPECT_EQ(meter.report(10), L"9.77 KB / S\t\t0 B / 1S");  // fewer bytes than before: no rate
}

TEST(PaneRows, SizeAndTimeColumns) {
  struct Case {
    uint64_t size;
    uint16_t flags;
    const wchar_t* text;
  };
  const Case kCases[] = {
      {0, 0, L"0 B"},
      {1024, 0, L"1024 B"},
      {1025, 0, L"1.00 KB"},
      {1048576, 0, L"1024.00 KB"},
      {1048577, 0, L"1.00 MB"},
      {5ull << 32, 0, L"20480.00 MB"},
      {77, FileInfo::kDirectory, L"<Folder>"},
  };
  for (const Case& c : kCases) {
    FileInfo entry(c.size, 0, c.flags, L"x");
    EXPECT_EQ(fileSizeColumn(entry), c.text) << c.size;
  }
  EXPECT_EQ(fileTimeColumn(FileInfo(0, 1000, FileInfo::kDirectory, L"d")), L"");
  EXPECT_FALSE(fileTimeColumn(FileInfo(0, 1000, 0, L"f")).empty());
}

TEST(PaneRows, FoldersComeFirstInTheirOwnOrder) {
  FileInfo entries[] = {FileInfo(1, 0, 0, L"b.txt"), FileInfo(0, 0, 1, L"zeta"), FileInfo(2, 0, 0, L"a.txt"),
                        FileInfo(0, 0, 1, L"alpha")};
  std::vector<std::wstring> names;
  for (const FileInfo* e : paneOrder(entries, 4)) names.push_back(e->getFileName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"zeta", L"alpha", L"b.txt", L"a.txt"}));
}

TEST(PanePaths, ParentsAndChildrenOnBothComputers) {
  EXPECT_EQ(localParentPath(L"C:\\Windows\\System32"), L"C:\\Windows");
  EXPECT_EQ(localParentPath(L"C:\\Windows"), L"C:");
  EXPECT_EQ(localParentPath(L"C:"), L"");
  EXPECT_EQ(localParentPath(L""), L"");
  EXPECT_EQ(remoteParentPath(L"/a/b"), L"/a");
  EXPECT_EQ(remoteParentPath(L"/a"), L"/");
  EXPECT_EQ(remoteParentPath(L"/"), L"/");
  EXPECT_EQ(remoteParentPath(L""), L"/");
  EXPECT_EQ(localChildPath(L"", L"C:"), L"C:");
  EXPECT_EQ(localChildPath(L"C:", L"Windows"), L"C:\\Windows");
  EXPECT_EQ(localChildPath(L"C:\\", L"Windows"), L"C:\\Windows");
  EXPECT_EQ(remoteChildPath(L"/", L"a"), L"/a");
  EXPECT_EQ(remoteChildPath(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(remoteChildPath(L"", L"a"), L"/a");
}

}  // namespace
