/*
 * Feeds start links and command lines to the parser and compares the fields it fills. A link
 * carries plain items joined by '&', and its imparam item holds further fields as Base64 over
 * JSON. The table gives a new parser to each link, the second test reuses one instance to show
 * what a later link replaces, and the last reads the log file written during a parse.
 */
#include "foundation/CZTStartupParam.h"

#include <gtest/gtest.h>

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/app_folder.h"

namespace {

// Base64 text is plain ASCII, so AnsiToWide changes its type but not its characters.
std::wstring ImParam(const std::string& json) { return AnsiToWide(Base64Encode(json)); }

// The rows are filled by position. Fields left out at the end default to empty and are still
// compared, so a short row also states that nothing else was read.
struct LinkCase {
  const char* what;
  std::wstring link;
  bool accepted;
  std::wstring customerId = L"", userName = L"", password = L"", action = L"", uniqueId = L"", connectToken = L"",
               sessionId = L"";
};

TEST(StartupParam, StartLinkTable) {
  const std::wstring full = ImParam(
      R"({"username":"小王","usertoken":"tok","action":"connect","uniqueid":"123456789",)"
      R"("connecttoken":"ct","sessionid":"s1"})");
  // The usertoken member may hold plain or enciphered text: "tok" comes back as it is, this one as
  // "secret pw".
  const std::wstring enciphered = CZTConfigIni::Encipher(L"secret pw");
  // Accepted does not mean that any field was found. Broken Base64 or JSON costs the imparam
  // fields alone, so the "bad base64" row still yields customer ID 9. Refused are links with
  // nothing left after quotes, scheme and slashes, and the one with 10000 characters after the
  // scheme.
  const LinkCase cases[] = {
      {"plain", L"zidevereve://user_unique_id=f00000042&imparam=" + full, true, L"f00000042", L"小王", L"tok",
       L"connect", L"123456789", L"ct", L"s1"},
      {"quoted", L"\"zidevereve://imparam=" + full + L"\"", true, L"", L"小王", L"tok", L"connect", L"123456789", L"ct",
       L"s1"},
      {"upper-case scheme and trailing slash", L"ZIDEVEREVE://imparam=" + full + L"/", true, L"", L"小王", L"tok",
       L"connect", L"123456789", L"ct", L"s1"},
      {"quote and slash", L"\"ZideVerEve://user_unique_id=7/\"", true, L"7"},
      {"enciphered token",
       L"zidevereve://imparam=" + ImParam(R"({"username":"a","usertoken":")" + WideToAnsi(enciphered) + R"("})"),
       true, L"", L"a", L"secret pw"},
      {"bad base64", L"zidevereve://user_unique_id=9&imparam=%%%=", true, L"9"},
      {"JSON that is no object", L"zidevereve://imparam=" + ImParam(R"(["username","a"])"), true},
      {"JSON cut short", L"zidevereve://imparam=" + ImParam(R"({"username":"a")"), true},
      {"missing and non-text members", L"zidevereve://imparam=" + ImParam(R"({"username":5,"action":"view"})"), true,
       L"", L"", L"", L"view"},
      {"items without value or key", L"zidevereve://&&junk&=x&user_unique_id=", true},
      {"no scheme", L"user_unique_id=5&imparam=" + full, true, L"5", L"小王", L"tok", L"connect", L"123456789", L"ct",
       L"s1"},
      {"other scheme: no item of ours", L"http://imparam=" + full, true},
      {"only the scheme", L"\"zidevereve:///\"", false},
      {"empty", L"", false},
      {"only a quote", L"\"", false},
      {"too long", L"zidevereve://" + std::wstring(10000, L'a'), false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    CZTStartupParam param;
    param.SetAction(L"stale");  // fields of an earlier link do not survive a new one
    EXPECT_EQ(param.ParseStartUrl(c.link), c.accepted);
    EXPECT_EQ(param.GetCustomerId(), c.customerId);
    EXPECT_EQ(param.GetUserName(), c.userName);
    EXPECT_EQ(param.GetPassword(), c.password);
    // A refused link leaves the earlier action in place, while an accepted one clears it even when
    // it brings no action itself.
    EXPECT_EQ(param.GetAction(), c.accepted ? c.action : L"stale");
    EXPECT_EQ(param.GetUniqueId(), c.uniqueId);
    EXPECT_EQ(param.GetConnectToken(), c.connectToken);
    EXPECT_EQ(param.GetSessionId(), c.sessionId);
  }
}

TEST(StartupParam, CommandLineSwitchesAndALaterLinkOnTheSameInstance) {
  CZTStartupParam param;
  const std::wstring link = L"zidevereve://user_unique_id=f00000001&custom_info=from link&imparam=" +
                            ImParam(R"({"action":"connect","sessionid":"s1"})");
  // The link is quoted because its custom_info contains a space. Switch names match in either
  // case, as -URL here and -url below show.
  param.ParseCommandLine(L"\"C:\\Program Files\\agentdesk\\agentdesk.exe\" -autorun -URL=\"" + link +
                         L"\" -custominfo=\"a b\"");
  EXPECT_TRUE(param.IsAutorun());
  EXPECT_FALSE(param.IsRelogin());
  EXPECT_EQ(param.GetCustomerId(), L"f00000001");
  EXPECT_EQ(param.GetAction(), L"connect");
  EXPECT_EQ(param.GetCustomInfo(), L"a b");  // the later switch wins

  // A second start hands over its switches only; its link replaces the first one's fields.
  param.ParseCommandLine(L"-RELOGIN -url=zidevereve://imparam=" + ImParam(R"({"action":"view"})"));
  EXPECT_TRUE(param.IsRelogin());
  // The second link names neither a customer nor a session, so these would still show the first
  // link's values if the fields were not cleared.
  EXPECT_EQ(param.GetCustomerId(), L"");
  EXPECT_EQ(param.GetSessionId(), L"");
  EXPECT_EQ(param.GetAction(), L"view");

  // Nothing to read leaves everything as it was.
  for (const wchar_t* line : {L"", L"   ", L"agentdesk.exe", L"agentdesk.exe -CheckStatus 12 -autorunx \"", L"\""}) {
    // "-autorunx" and "-CheckStatus" carry no link, and the stray quotes must not be taken for
    // one. An empty action here would mean that the line was parsed as a link.
    param.ParseCommandLine(line);
    EXPECT_EQ(param.GetAction(), L"view");
  }
}

class StartLinkLogTest : public foundation_test::AppFolderTest {};

TEST_F(StartLinkLogTest, TheLinksLogLineMasksItsSecrets) {
  // The log must be running before the link is parsed, or its line would not be in the file read
  // below.
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  CZTStartupParam param;
  ASSERT_TRUE(param.ParseStartUrl(L"zidevereve://user_unique_id=f00000042&imparam=" +
                                  ImParam(R"({"action":"connect","usertoken":"tok-9","sessionid":"sess-4711"})")));
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The log is named after the local day as one number. Month 3 and day 5 add 305 to the year
  // times 10000, so month and day keep two digits each.
  const std::wstring log = foundation_test::FromUtf16Le(testing_support::ReadFile(foundation_test::AppFile(
      "log/" + std::to_string(now.wYear * 10000 + now.wMonth * 100 + now.wDay) + ".log")));
  // Finding the line first gives the two searches for secrets below their meaning, as they would
  // also pass on an empty log.
  EXPECT_NE(log.find(L"start link: user_unique_id=f00000042"), std::wstring::npos);
  EXPECT_NE(log.find(L"sessionid=****"), std::wstring::npos);
  EXPECT_EQ(log.find(L"sess-4711"), std::wstring::npos);
  EXPECT_EQ(log.find(L"tok-9"), std::wstring::npos);
}

}  // namespace
