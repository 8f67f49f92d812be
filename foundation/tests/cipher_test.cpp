#include "foundation/CBlowFish.h"
#include "foundation/CBlowFishWrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/encoding_helpers.h"

namespace {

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
    ASSERT_TRUE(cipher.Encrypt(reinterpret_cast<unsigned char*>(block.data()), block.size()));
    EXPECT_EQ(block, FromHex(v.cipher)) << v.key;
    ASSERT_TRUE(cipher.Decrypt(reinterpret_cast<unsigned char*>(block.data()), block.size()));
    EXPECT_EQ(block, FromHex(v.plain)) << v.key;
  }
}

TEST(BlowFish, RefusesBadKeysAndPartialBlocks) {
  const unsigned char key[57] = {1};
  EXPECT_FALSE(CBlowFish(key, 0).IsValid());
  EXPECT_FALSE(CBlowFish(key, 57).IsValid());
  EXPECT_TRUE(CBlowFish(key, 56).IsValid());
  CBlowFish cipher(key, 8);
  unsigned char data[12] = {9, 9, 9};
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
    EXPECT_EQ(hex.size() % 32, 0u) << "whole blocks of 8 units";
    std::wstring back = HexToWStr(hex);
    ASSERT_TRUE(wrapper.DecryptWString(back));
    while (!back.empty() && back.back() == L' ') back.pop_back();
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
  ASSERT_TRUE(wrapper.SetKey("another key"));
  std::wstring b = L"same text";
  ASSERT_TRUE(wrapper.EncryptWString(b));
  EXPECT_NE(WStrToHex(a), WStrToHex(b));
  EXPECT_FALSE(wrapper.SetKey(""));
  EXPECT_FALSE(wrapper.SetKey(std::string(57, 'k')));
}

}  // namespace
