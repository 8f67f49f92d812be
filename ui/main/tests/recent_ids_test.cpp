// The recently connected IDs: their text in the drop-down and config.ini, loading at start, the
// list after a connect, and a waiting row's ID found among them.
#include "ui/main/ZTRecentIdEntry.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

TEST(RecentIdEntry, DisplayTextAndItsParse) {
  struct Case {
    ZTRecentIdEntry entry;
    std::wstring text;
    ZTRecentIdEntry parsed;  // what the text gives back
  };
  const Case cases[] = {
      {{L"123456789", L"", L"", L""}, L"123456789", {L"123456789", L"", L"", L""}},
      {{L"123456789", L"900000001", L"", L""}, L"900000001-123456789", {L"123456789", L"900000001", L"", L""}},
      {{L"123456789", L"", L"", L"PC-7"}, L"123456789 (PC-7)", {L"123456789", L"", L"", L"PC-7"}},
      // One word cannot tell a company from a computer: it is taken as the computer.
      {{L"123456789", L"", L"蓝海", L""}, L"123456789 (蓝海)", {L"123456789", L"", L"", L"蓝海"}},
      // Nor can two: what the parentheses hold is read back as the computer's name.
      {{L"123456789", L"9", L"蓝海", L"PC-7"}, L"9-123456789 (蓝海 PC-7)", {L"123456789", L"9", L"", L"蓝海 PC-7"}},
      {{L"123456789", L"", L"Blue Sea Ltd", L"DESK-12"}, L"123456789 (Blue Sea Ltd DESK-12)",
       {L"123456789", L"", L"", L"Blue Sea Ltd DESK-12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.entry.GetDisplayText(), c.text);
    ZTRecentIdEntry parsed;
    parsed.ParseDisplayText(c.text);
    EXPECT_EQ(parsed.customerId, c.parsed.customerId);
    EXPECT_EQ(parsed.proxyId, c.parsed.proxyId);
    EXPECT_EQ(parsed.companyName, c.parsed.companyName);
    EXPECT_EQ(parsed.computerName, c.parsed.computerName);
    EXPECT_EQ(parsed.GetDisplayText(), c.text);
  }
  // Damaged stored texts still give an entry.
  for (const wchar_t* text : {L"123 ", L"123 (", L"-", L" ", L"1-2-3 ((x))", L"1 ()"}) {
    ZTRecentIdEntry parsed;
    parsed.ParseDisplayText(text);
    EXPECT_LE(parsed.customerId.size(), std::wstring(text).size()) << text;
  }
  ZTRecentIdEntry nested;
  nested.ParseDisplayText(L"1-2-3 ((x))");
  EXPECT_EQ(nested.proxyId, L"1");
  EXPECT_EQ(nested.customerId, L"2-3");
  EXPECT_EQ(nested.computerName, L"x");
}

TEST(RecentIdEntry, SplitIdTextTakesTheIdBeforeTheFirstBlank) {
  struct Case {
    const wchar_t* text;
    int result;
    const wchar_t* customer;
    const wchar_t* proxy;  // "?" stands for the caller's value, left alone
  };
  const Case cases[] = {
      {L"900000001-123456789 (蓝海 PC-7)", 0, L"123456789", L"900000001"},
      {L"123456789", -1, L"123456789", L"?"},
      {L"123456789 (PC-7)", -1, L"123456789", L"?"},
      {L"", -1, L"", L"?"},
      {L"-123", 0, L"123", L""},
      {L"1-2-3 (a-b)", 0, L"2-3", L"1"},
      {L" 123456789", -1, L"", L"?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring customer = L"old";
    std::wstring proxy = L"?";
    EXPECT_EQ(CZTMainDlg::SplitIdText(c.text, customer, proxy), c.result);
    EXPECT_EQ(customer, c.customer);
    EXPECT_EQ(proxy, c.proxy);
  }
}

TEST_F(MainWindowTest, RecentIdsLoadAtStartAndAConnectPutsItsIdFirstOnce) {
  WriteConfig("[Account_2]\nuniqueid_0=111111111 (PC-1)\nuniqueid_1=900000001-222222222\n");
  UiWindow ui = Open(2);
  EXPECT_EQ(ui.Control(L"combo_id").Rows(), (std::vector<std::wstring>{L"111111111 (PC-1)", L"900000001-222222222"}));
  EXPECT_EQ(ui.Control(L"combo_id").CurSel(), 0);
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"111111111 (PC-1)");

  m_window->OnConnectSucceeded(L"222222222", L"900000001");
  EXPECT_EQ(ui.Control(L"combo_id").Rows(), (std::vector<std::wstring>{L"900000001-222222222", L"111111111 (PC-1)"}));
  const CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Account_2", L"uniqueid_0"), L"900000001-222222222");
  EXPECT_EQ(ini.GetString(L"Account_2", L"uniqueid_1"), L"111111111 (PC-1)");
  EXPECT_EQ(ini.GetString(L"Account_2", L"uniqueid_2"), L"");
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接成功！");

  // A waiting row's ID that is among them comes with its stored text.
  auto* waiting = ui.Control(L"_waiting_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(waiting, nullptr);
  auto* row = new DuiLib::CListTextElementUI;
  waiting->Add(row);
  row->SetText(0, L"排队 > 111111111");
  UiDriver::Pump();
  ui.Paint();
  ASSERT_TRUE(UiControl(row, ui.hwnd()).Click());
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"111111111 (PC-1)");
  EXPECT_EQ(ui.Control(L"combo_id").CurSel(), 1);
}

}  // namespace
}  // namespace main_test
