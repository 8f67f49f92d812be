/*
 * Exercises the registry string helpers by writing values and reading them back, then the auto-run
 * switch by reading the value it leaves. The string test writes through the helper under
 * HKEY_LOCAL_MACHINE and later makes the same key under HKEY_CURRENT_USER with the plain API. Both
 * tests expect a registry without their values at the start, since their first steps check the
 * empty state.
 */
#include "foundation/registry_helpers.h"

#include <gtest/gtest.h>

#include "foundation/file_helpers.h"

namespace {

const wchar_t kKey[] = L"Software\\zanthe\\vmt\\agentdesk";

TEST(RegistryHelpers, StringValuesRoundTrip) {
  // The old content shows that a failed read empties the output.
  std::wstring text = L"stale";
  EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kKey, L"vendor", text));
  EXPECT_EQ(text, L"");

  const std::wstring values[] = {L"zanthe", L"", L"厂商 名称", std::wstring(700, L'v')};  // 700 > 512 bytes
  for (const std::wstring& value : values) {
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKey, L"vendor", value));
    ASSERT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, kKey, L"vendor", text));
    EXPECT_EQ(text, value);
  }
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKey, L"rank", L"%TEMP%\\x", REG_EXPAND_SZ));
  // The text comes back as stored, with %TEMP% not expanded.
  ASSERT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, kKey, L"rank", text));
  EXPECT_EQ(text, L"%TEMP%\\x");
  EXPECT_FALSE(RegWriteValue(HKEY_LOCAL_MACHINE, kKey, L"rank", L"1", REG_DWORD));

  // The hives are apart; a value that holds no string is not read as one.
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, kKey, L"vendor", text));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExW(key, L"count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, kKey, L"count", text));
  EXPECT_EQ(text, L"");
}

TEST(RegistryHelpers, AutoRunValue) {
  EXPECT_TRUE(SetAutoRun(false));  // nothing to remove yet
  ASSERT_TRUE(SetAutoRun(true));
  std::wstring command;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kAutoRunKey, kAutoRunValue, command));
  // The quotes keep a module path with spaces in one piece.
  EXPECT_EQ(command, L"\"" + GetModulePath() + L"\" -autorun");
  ASSERT_TRUE(SetAutoRun(false));
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, kAutoRunKey, kAutoRunValue, command));
  EXPECT_TRUE(SetAutoRun(false));
}

}  // namespace
