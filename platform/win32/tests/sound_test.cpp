/*
 * Plays one file with a RIFF/WAVE header, one without and one that is missing, and checks the
 * result and last error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mmsystem.h"
#include "testing/support.h"
#include "windows.h"

namespace {

TEST(Sound, PlaysOnlyWaveFiles) {
  const std::string root = std::getenv("AGENTDESK_DRIVE_ROOT");
  // The explicit length of 16 keeps the three NUL bytes in the string; a plain literal would end
  // after the 0x24.
  ASSERT_TRUE(testing_support::WriteFile(root + "/ok.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
  ASSERT_TRUE(testing_support::WriteFile(root + "/bad.wav", "not a sound"));
  EXPECT_TRUE(PlaySoundW(L"C:\\ok.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(PlaySoundW(L"C:\\bad.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_FALSE(PlaySoundW(L"C:\\missing.wav", nullptr, SND_FILENAME | SND_NODEFAULT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
}

}  // namespace
