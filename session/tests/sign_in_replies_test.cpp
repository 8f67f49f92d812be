// The sign-in's reply readers with short, malformed and hostile replies: refused as a whole,
// never read past their end, never a partial profile.
#include <gtest/gtest.h>

#include "session/sign_in_replies.h"

namespace {

// Checks the readers of the sign-in replies around their length limits and with texts and prices
// that cannot be read. Login and settings replies are accepted or refused as a whole by their item
// count, while the service list is judged item by item and reports how many it skipped. Items
// fills every position with one value, so a test overwrites just the positions it is about.
ZTWebItems Items(size_t count, const std::wstring& value = L"1") { return ZTWebItems(count, value); }

TEST(SignInReplies, ShortRepliesAreRefusedAndLeaveTheProfileAlone) {
  struct Case {
    const char* name;
    ZTWebItems items;
    bool loginOk;
    bool settingsOk;
  };
  // The counts sit on both sides of each limit: 15 and 16 for the login reply, 20 and 21 for the
  // settings.
  const std::vector<Case> cases = {
      {"none", {}, false, false},
      {"15 items", Items(15), false, false},
      {"16 items", Items(16), true, false},
      {"20 items", Items(20), true, false},
      {"21 items", Items(21), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZTClient profile;
    profile.company_id = L"before";
    EXPECT_EQ(ReadLoginReply(c.items, profile), c.loginOk);
    EXPECT_EQ(profile.company_id, c.loginOk ? L"1" : L"before");
    CZTClient settings;
    // Starts with an old text to show that the reader empties the notice even when it refuses the
    // reply.
    std::wstring notice = L"stale";
    EXPECT_EQ(ReadSupportSetting(c.items, settings, notice), c.settingsOk);
    // Items of "1" switch this permission on, so it tells whether any setting was applied.
    EXPECT_EQ(settings.m_permissions[1], c.settingsOk);
    EXPECT_TRUE(notice.empty());
  }
}

TEST(SignInReplies, LoginReplyDecodesItsTextsAndSettingsChooseTheCrmVersion) {
  ZTWebItems login = Items(16, L"");
  login[2] = L"42";
  login[5] = L"QWxpY2U=";            // Alice
  // The date loses its dash, colon and space, which leaves 202601023.
  login[11] = L"MjAyNi0wMTowMiAz";   // 2026-01:02 3
  login[12] = L"!!! not base64 !!!";  // decodes to something, never a crash
  login[14] = L"1";
  CZTClient profile;
  ASSERT_TRUE(ReadLoginReply(login, profile));
  EXPECT_EQ(profile.client_id, L"42");
  EXPECT_EQ(profile.real_name, L"Alice");
  EXPECT_EQ(profile.picture_date, L"202601023");
  EXPECT_TRUE(profile.m_permissions[7]);
  EXPECT_FALSE(profile.m_permissions[0]);

  // Item 14 picks the CRM version once item 13 is "1": "version-2" gives permission 13 and mode 2,
  // another text gives permission 14 and mode 1.
  for (const std::wstring& version : {std::wstring(L"version-2"), std::wstring(L"1")}) {
    ZTWebItems settings = Items(21, L"0");
    settings[13] = L"1";
    settings[14] = version;
    settings[11] = L"1";
    settings[12] = L"aGk=";  // hi
    CZTClient agent;
    std::wstring notice;
    ASSERT_TRUE(ReadSupportSetting(settings, agent, notice));
    EXPECT_EQ(notice, L"hi");
    EXPECT_EQ(agent.m_permissions[13], version == L"version-2");
    EXPECT_EQ(agent.m_permissions[14], version != L"version-2");
    EXPECT_EQ(agent.m_crmMode, version == L"version-2" ? 2 : 1);
    EXPECT_TRUE(agent.m_permissions[3]) << "item 1 equal to 0";
    EXPECT_EQ(agent.m_crmTexts[0], version);
    // The same agent is read again, so the mode from the first reading has to be reset and not
    // merely left unset.
    settings[13] = L"0";
    ASSERT_TRUE(ReadSupportSetting(settings, agent, notice));
    EXPECT_EQ(agent.m_crmMode, 0) << "no CRM";
  }
}

TEST(SignInReplies, ServiceListKeepsPriceOrderAndSkipsMalformedItems) {
  std::vector<ZTServiceChargeInfo> services;
  // Exactly three fields make an item. The empty one, "x,y" and the one with "extra" are the three
  // skipped; "d,," has three fields, two of them empty, and stays.
  const size_t skipped = ReadServiceList({L"a,QQ==,3", L"b,Qg==,1", L"", L"x,y", L"c,Qw==,3", L"d,,", L"e,RQ==,1e999",
                                          L"f,Rg==,abc", L"g,Rw==,2,extra"},
                                         services);
  EXPECT_EQ(skipped, 3u);
  std::vector<std::wstring> ids;
  for (const auto& s : services) ids.push_back(s.id);
  // d, e and f have no readable price: 0, in their arrival order, before the rest.
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"d", L"e", L"f", L"b", L"a", L"c"}));
  // Behind the three items at price 0 comes b at 1, then a and c, which tie at 3 and keep their
  // arrival order.
  EXPECT_EQ(services[3].name, L"B");
  EXPECT_EQ(services[4].priceText, L"3");
}

}  // namespace
