#include <gtest/gtest.h>

#include <cctype>

#include "linkservice/session_key.h"

namespace {

SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

struct AuthCase {
  const char* name;
  SYSTEMTIME keyFetched;  // the moment the page fetched its key
  SYSTEMTIME checked;     // the service's clock at the request
  const char* codeUser;   // the user name the page made the code for
  const char* requestUser;
  bool upperCase;
  bool accepted;
};

const AuthCase kAuthCases[] = {
    {"SameSlotLater", At(2026, 3, 1, 14, 0, 0), At(2026, 3, 1, 14, 3, 10), "alice", "alice", false, true},
    {"NextSlotWithinAMinute", At(2026, 3, 1, 14, 0, 0), At(2026, 3, 1, 14, 5, 40), "alice", "alice", false, true},
    {"NextSlotPastAMinute", At(2026, 3, 1, 14, 0, 0), At(2026, 3, 1, 14, 6, 10), "alice", "alice", false, false},
    {"ClockAheadByASlot", At(2026, 3, 1, 14, 5, 0), At(2026, 3, 1, 14, 4, 30), "alice", "alice", false, true},
    {"MonthCarry", At(2026, 2, 28, 23, 59, 59), At(2026, 3, 1, 0, 0, 20), "alice", "alice", false, true},
    {"YearCarry", At(2025, 12, 31, 23, 58, 0), At(2026, 1, 1, 0, 0, 20), "alice", "alice", false, true},
    {"OtherDaySameSlot", At(2026, 2, 28, 14, 0, 0), At(2026, 3, 1, 14, 0, 0), "alice", "alice", false, false},
    {"UpperCaseDigits", At(2026, 3, 1, 14, 0, 0), At(2026, 3, 1, 14, 1, 0), "alice", "alice", true, false},
    {"UserNameCase", At(2026, 3, 1, 14, 0, 0), At(2026, 3, 1, 14, 1, 0), "alice", "Alice", false, false},
};

class AuthCodeTest : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AuthCodeTest, AcceptsOnlyTheNeighbouringSlotsAndTheExactUser) {
  const AuthCase& c = GetParam();
  std::string code = MakeAuthCode(MakeSessionKey(c.keyFetched), c.codeUser);
  if (c.upperCase) {
    for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  EXPECT_EQ(CheckAuthCode(code, c.requestUser, c.checked), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthCodeTest, ::testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionKeyTest, OneKeyPerFiveMinuteSlot) {
  const std::string key = MakeSessionKey(At(2026, 3, 1, 14, 0, 0));
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(MakeSessionKey(At(2026, 3, 1, 14, 4, 59)), key);
  EXPECT_NE(MakeSessionKey(At(2026, 3, 1, 14, 5, 0)), key);
  EXPECT_NE(MakeSessionKey(At(2026, 3, 1, 15, 0, 0)), key);
  EXPECT_NE(MakeSessionKey(At(2026, 3, 2, 14, 0, 0)), key);
}

// 25 characters, 13 of them fixed: only the date, the hour and the slot change.
TEST(SessionKeyTest, TheSessionTextCarriesTheDateHourAndSlot) {
  struct Case {
    SYSTEMTIME moment;
    const char* date;
    const char* hourAndSlot;
  };
  const Case cases[] = {{At(2026, 3, 1, 14, 0, 0), "20260301", "1400"},
                        {At(2026, 3, 1, 14, 59, 59), "20260301", "1411"},
                        {At(2025, 12, 31, 9, 7, 0), "20251231", "0901"}};
  std::string fixed;
  for (const Case& c : cases) {
    const std::string text = MakeSessionText(c.moment);
    SCOPED_TRACE(text);
    ASSERT_EQ(text.size(), 25u);
    const size_t date = text.find(c.date), hour = text.rfind(c.hourAndSlot);
    ASSERT_NE(date, std::string::npos);
    ASSERT_NE(hour, std::string::npos);
    ASSERT_GT(hour, date + 8);
    std::string rest = text.substr(0, date) + text.substr(date + 8, hour - date - 8) + text.substr(hour + 4);
    EXPECT_EQ(rest.size(), 13u);
    EXPECT_EQ(rest.find_first_of("0123456789"), std::string::npos);
    if (fixed.empty()) fixed = rest;
    EXPECT_EQ(rest, fixed);
  }
}

TEST(SessionKeyTest, EmptyAuthCodeIsRefused) {
  EXPECT_FALSE(CheckAuthCode("", "alice", At(2026, 3, 1, 14, 0, 0)));
}

}  // namespace
