#include "foundation/watchdog.h"

#include <gtest/gtest.h>

#include "testing/app_folder.h"

namespace {

TEST(WatchdogBlock, AnnouncedBeforeTheCopyStartsAndOnlyThen) {
  ZTWatchdogBlock watched(GetCurrentProcessId());
  ASSERT_TRUE(watched.IsMapped());
  // Not announced yet: a copy started now would look once, find nobody and end.
  EXPECT_FALSE(StartWatchdogCopy(watched));

  watched.Announce();
  // The watchdog's own mapping of the block sees the whole announcement at once.
  ZTWatchdogBlock seen(GetCurrentProcessId());
  ASSERT_TRUE(seen.IsMapped());
  EXPECT_EQ(seen.GetPid(), GetCurrentProcessId());
  EXPECT_EQ(seen.GetState(), ZTWatchdogBlock::kRunning);
  EXPECT_LE(GetTickCount() - seen.GetHeartbeat(), ZTWatchdogBlock::kHungMs);
  watched.MarkClosed();
  EXPECT_EQ(seen.GetState(), ZTWatchdogBlock::kClosed);
}

}  // namespace
