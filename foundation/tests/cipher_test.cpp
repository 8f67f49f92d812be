/*
 * Checks the block cipher against known ciphertexts, then the wrapper that applies it to wide
 * strings, and last where the wrapper takes its key from. The wrapper is one instance per process,
 * so a key set in one test stays in force for later tests of that process. The registry tests
 * therefore encrypt in child processes, which build the instance anew, and compare the result with
 * ciphertext computed here directly with CBlowFish.
 */
#include "foundation/CBlowFish.h"
#include "foundation/CBlowFishWrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/encoding_helpers.h"
#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/support.h"

using namespace std::string_literals;

namespace {

// Takes two digits per byte and ignores an odd digit at the end, because the loop needs i + 1
// inside the text.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Published Blowfish ECB vectors (Eric Young's set): fixed 8-byte keys, then the variable-length
// key vectors with the first N bytes of one key.
TEST(BlowFish, PublishedVectors) {
  struct Vector {
    std::string key, plain, cipher;
  };
  // The substr lengths below count hex digits, not bytes: 2, 4 and 6 digits give keys of 1, 2 and
  // 3 bytes, and the whole text gives 24.
  const std::string varKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {varKey.substr(0, 2), "FEDCBA9876543210", "F9AD597C49DB005E"},
      {varKey.substr(0, 4), "FEDCBA9876543210", "E91D21C1D961A6D6"},
      {varKey.substr(0, 6), "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
      {varKey, "FEDCBA9876543210", "05044B62FA52D080"},
  };
  for (const Vector& v : vectors) {
    const std::string key = FromHex(v.key);
    CBlowFish cipher(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    ASSERT_TRUE(cipher.IsValid()) << v.key;
    std::string block = FromHex(v.plain);
    // Encryption works in place, so the same buffer goes straight on to Decrypt and must come back
    // as the plain block.
    ASSERT_TRUE(cipher.Encrypt(reinterpret_cast<unsigned char*>(block.data()), block.size()));
    EXPECT_EQ(block, FromHex(v.cipher)) << v.key;
    ASSERT_TRUE(cipher.Decrypt(reinterpret_cast<unsigned char*>(block.data()), block.size()));
    EXPECT_EQ(block, FromHex(v.plain)) << v.key;
  }
}

TEST(BlowFish, RefusesBadKeysAndPartialBlocks) {
  // Keys may have 1 to 56 bytes; the array is one byte longer to test just past the upper limit.
  const unsigned char key[57] = {1};
  EXPECT_FALSE(CBlowFish(key, 0).IsValid());
  EXPECT_FALSE(CBlowFish(key, 57).IsValid());
  EXPECT_TRUE(CBlowFish(key, 56).IsValid());
  CBlowFish cipher(key, 8);
  unsigned char data[12] = {9, 9, 9};
  // Twelve bytes are one and a half blocks. The call is refused before it changes anything, so the
  // first byte is still 9.
  EXPECT_FALSE(cipher.Encrypt(data, sizeof data));
  EXPECT_EQ(data[0], 9);
}

TEST(BlowFishWrapper, PadsToEightUnitsAndRoundTrips) {
  CBlowFishWrapper& wrapper = CBlowFishWrapper::GetInstance();
  const std::wstring texts[] = {L"secret", L"密码 pass\U0001F600", L"", L"exactly8"};
  for (const std::wstring& plain : texts) {
    std::wstring text = plain;
    ASSERT_TRUE(wrapper.EncryptWString(text));
    const std::wstring hex = WStrToHex(text);
    // Hex takes four digits per unit, so a block group of 8 units gives 32. For example, "secret"
    // has 6 units, is padded to 8 and yields 32 digits.
    EXPECT_EQ(hex.size() % 32, 0u) << "whole blocks of 8 units";
    std::wstring back = HexToWStr(hex);
    ASSERT_TRUE(wrapper.DecryptWString(back));
    while (!back.empty() && back.back() == L' ') back.pop_back();
    // Padding consists of blanks and is stripped above before comparing. A plain text that itself
    // ended in blanks could not be told from its padding.
    EXPECT_EQ(back, plain);
  }
  std::wstring odd = L"abc";
  EXPECT_FALSE(wrapper.DecryptWString(odd));
  EXPECT_EQ(odd, L"abc");
}

TEST(BlowFishWrapper, KeyDecidesTheCipherText) {
  CBlowFishWrapper& wrapper = CBlowFishWrapper::GetInstance();
  std::wstring a = L"same text";
  ASSERT_TRUE(wrapper.EncryptWString(a));
  // Only the two results of this test are compared, so it does not matter which text key was in
  // force before, as long as it differs from this one.
  ASSERT_TRUE(wrapper.SetKey("another key"));
  std::wstring b = L"same text";
  ASSERT_TRUE(wrapper.EncryptWString(b));
  EXPECT_NE(WStrToHex(a), WStrToHex(b));
  EXPECT_FALSE(wrapper.SetKey(""));
  EXPECT_FALSE(wrapper.SetKey(std::string(57, 'k')));
}

}  // namespace

namespace {

// The key setting is read once, at the first use of the cipher: a fresh process sees it.
TEST_CHILD_MODE(encrypt_with_setting) {
  // The exit code is 0 only if both the encryption and the file write succeed; the hex result
  // travels back to the parent in the file named by the first argument.
  std::wstring text = L"probe";
  if (!CBlowFishWrapper::GetInstance().EncryptWString(text)) return 1;
  return testing_support::WriteFile(args.at(0), WideToUtf8(WStrToHex(text))) ? 0 : 1;
}

// Uses EXPECT instead of ASSERT because fatal assertions need a function that returns void.
std::string EncryptInChild(const std::string& out) {
  testing_support::ChildProcess child;
  EXPECT_TRUE(child.startChild("encrypt_with_setting", {out}));
  EXPECT_EQ(child.wait(std::chrono::seconds(20)), 0);
  return testing_support::ReadFile(out);
}

// Builds the expected hex without the wrapper. "probe" is padded by hand with three blanks to 8
// units, which make 16 bytes or two cipher blocks.
std::string EncryptWithKey(const std::string& key) {
  CBlowFish cipher(reinterpret_cast<const unsigned char*>(key.data()), key.size());
  std::wstring text = L"probe   ";
  std::string bytes;
  for (wchar_t c : text) bytes += {static_cast<char>(c), '\0'};
  cipher.Encrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  std::string hex;
  char digits[8];
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Units are stored low byte first but printed high byte first, hence the swapped indexes: the
    // bytes 70 00 would print as 0070.
    std::snprintf(digits, sizeof digits, "%02x%02x", static_cast<uint8_t>(bytes[i + 1]),
                  static_cast<uint8_t>(bytes[i]));
    hex += digits;
  }
  return hex;
}

TEST(BlowFishWrapper, KeyComesFromTheRegistrySetting) {
  const std::string out = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/cipher.txt";
  const std::string defaultKey = "agentdesk.default.string.cipher.key/replace-at-install";
  // This check has to come before the first RegWriteValue, while no key setting exists yet.
  EXPECT_EQ(EncryptInChild(out), EncryptWithKey(defaultKey));

  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, CBlowFishWrapper::kKeySettingPath,
                            CBlowFishWrapper::kKeySettingValue, L"00112233445566778899aAbBcCdDeEfF"));
  // The key starts with a zero byte, so it needs the s suffix to keep its length of 16; a plain
  // literal would end at once. The setting mixes upper-case and lower-case digits, and both must
  // be read.
  EXPECT_EQ(EncryptInChild(out),
            EncryptWithKey("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff"s));

  // A malformed setting falls back to the default key.
  for (const wchar_t* bad : {L"abc", L"zz", L""}) {
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, CBlowFishWrapper::kKeySettingPath,
                              CBlowFishWrapper::kKeySettingValue, bad));
    EXPECT_EQ(EncryptInChild(out), EncryptWithKey(defaultKey)) << bad;
  }
}

}  // namespace
