// The callbacks of a support session's windows, each driving the session as the window asks: what
// goes to the customer's program, to the web API stand-in, to the support hub; the session values
// extension pages read; the customer's answers to extension calls and debug commands; the
// customer's picture fetched only from the web API's host into the picture folder.
#include <sys/stat.h>

#include <filesystem>

#include "session/tests/webflow_fixture.h"

namespace session_test {
namespace {

// Where a call shows: a message the customer's program received, a request at the web API, a
// line of the journal (windows and hub) or of the log; with the count it reaches.
struct Effect {
  enum Where { kCustomer, kWeb, kJournal, kLog } where;
  std::string what;
  // The total since the test began, not since the call: CallExtension expects 2 because
  // SendShowUserExtension has already sent one call_extension. A kLog effect ignores it and asks
  // only for presence.
  int count = 1;
};

// One row of the callback table: call runs on the unit, then effect is awaited before the next row
// starts, so a row may rely on what earlier ones did. A call with an empty body does nothing
// itself and waits for the customer's answer to an earlier row.
struct Callback {
  const char* name;
  std::function<void(CZTSupportUnit&)> call;
  Effect effect;
};

class WindowCallbacksTest : public WebFlowTest {
 protected:
  void SetUp() override {
    // The script runs in order, so the customer answers nothing until debug_cmd arrives. By then
    // the table has already sent its three call_extension messages, and both extension answers
    // follow the file list. Moving the SendDebugCommand row ahead of the CallExtension rows would
    // change when those answers come. The first answer reports success for tool.dll, the second
    // failure for other.dll.
    m_customerScript =
        "answer-chat accept\naccept\nwait chat?\nsay hello agent\n"
        "wait debug_cmd\nsend-raw header:debug_cmd|cmd:list|files:a;b\n"
        "wait call_extension 3\n"
        "send-raw header:call_extension_ok|dll_file:tool.dll|fun_name:Run|in_param:7|out_param:8\n"
        "send-raw header:call_extension_fail|dll_file:other.dll|fun_name:Run|in_param:1|out_param:2\n"
        "wait disconnect\n";
    Json::Value picture;
    picture["path"] = "/pics/face.png";
    picture["reply"]["status"] = 200;
    picture["reply"]["body"] = "PNGBYTES";
    m_extraRoutes.append(picture);
    Json::Value big;
    big["path"] = "/pics/big.png";
    big["reply"]["status"] = 200;
    big["reply"]["body"] = "";
    // One byte past the unit's own limit, so the oversize case sits right at the boundary and
    // follows the constant when it changes.
    big["reply"]["fill"] = static_cast<Json::UInt>(CZTSupportUnit::kMaxPictureBytes + 1);
    m_extraRoutes.append(big);
    // The routes must be in m_extraRoutes by now, because the base SetUp leads to MakeHub, which
    // hands them to the web server once.
    WebFlowTest::SetUp();
  }
  int CustomerReceived(const std::string& command) const {
    const std::string out = CustomerOutput();
    // The closing newline makes the match end with the command: call_extension does not count a
    // line for call_extension_ok, and the arrow leaves out lines that merely mention the name.
    const std::string line = "<== " + command + "\n";
    int count = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++count;
    return count;
  }
  bool Reached(const Effect& e) {
    return Pump([&] {
      switch (e.where) {
        case Effect::kCustomer: return CustomerReceived(e.what) >= e.count;
        case Effect::kWeb: return Requests(e.what) >= e.count;
        // Has tells only whether the text is there, not how often, so it may stand in for Count
        // only when a single occurrence is enough. With a count of 2, as for the repeated session
        // start, Count alone decides.
        case Effect::kJournal: return m_journal.Count(e.what) >= e.count || (e.count == 1 && m_journal.Has(e.what));
        case Effect::kLog: return Log().find(e.what) != std::string::npos;
      }
      return false;
    });
  }
  std::string Web() const { return m_web->url("/pics/"); }
};

TEST_F(WindowCallbacksTest, EachCallbackDrivesTheSessionAsTheWindowAsks) {
  SignedIn(false);
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(PumpFor("hub session started 123456789")) << m_journal.Text() << Log();
  // Becomes the last part of the picture's file name: account 123456789 and this date give
  // support_123456789_20261227.png in the agent's Image folder, the path the DownloadPicture row
  // expects.
  unit->GetPeer().picture_date = L"20261227";
  ZTServiceChargeInfo free;
  free.id = L"s1";
  free.name = L"Look";
  // A copy that differs only in its price, so the two RequestService rows show that the price
  // picks the message: free_service? without one, pay_service? with 5.
  ZTServiceChargeInfo paid = free;
  paid.price = 5;
  paid.priceText = L"5.00";
  const std::string picture = WideToUtf8(unit->GetPeer().GetAccount());
  // The order of the rows matters. The after-service rows expect a second request to the same path
  // because the chat window's row made the first, and the two rows with empty calls need the
  // script's answers that SendDebugCommand releases. The casts choose between the two callback
  // interfaces of the unit, which share method names such as BindingUser. The lambdas that capture
  // by reference use free, paid and this, so they must run inside this test.
  const std::vector<Callback> table = {
      // The support chat window.
      {"SendPayDeposit", [](CZTSupportUnit& u) { u.SendPayDeposit(L"10", L"2", L"20"); }, {Effect::kCustomer, "pay_deposit?"}},
      {"RequestService free", [&](CZTSupportUnit& u) { u.RequestService(free); }, {Effect::kCustomer, "free_service?"}},
      {"RequestService paid", [&](CZTSupportUnit& u) { u.RequestService(paid); }, {Effect::kCustomer, "pay_service?"}},
      {"SendEndService", [](CZTSupportUnit& u) { u.SendEndService(); }, {Effect::kCustomer, "end_service?"}},
      {"AskPay", [](CZTSupportUnit& u) { u.AskPay({L"Look", L"5.00", L"20"}); }, {Effect::kCustomer, "ask_pay?"}},
      {"DownloadPicture", [&](CZTSupportUnit& u) { u.DownloadPicture(Utf8ToWide(Web() + "face.png")); },
       {Effect::kJournal, "[123456789] photo C:\\app\\UserData\\f00000001\\Image\\support_123456789_20261227.png"}},
      {"ShowTimeInfo", [](CZTSupportUnit& u) { u.ShowTimeInfo(L"7001", 3); }, {Effect::kJournal, "[123456789] service info ok"}},
      {"DeductUserService", [](CZTSupportUnit& u) { u.DeductUserService(L"u1", L"2", L"one hour"); },
       {Effect::kJournal, "[123456789] service charge ok"}},
      {"SearchCompanyName", [](CZTSupportUnit& u) { u.SearchCompanyName(L"7001", L"Acme"); },
       {Effect::kJournal, "[123456789] company search ok"}},
      {"AddUserCompanyName", [](CZTSupportUnit& u) { u.AddUserCompanyName(L"7001", L"Acme", true, 0); },
       {Effect::kJournal, "[123456789] company added ok"}},
      {"BindingUser", [](CZTSupportUnit& u) { static_cast<CZTSupportChatDlgCallback&>(u).BindingUser(0, L"u1", L"13800000000"); },
       {Effect::kJournal, "[123456789] bind ok"}},
      {"RequestToken", [](CZTSupportUnit& u) { u.RequestToken(5); }, {Effect::kJournal, "[123456789] token 5 ok"}},
      {"CheckUserAllowed", [](CZTSupportUnit& u) { u.CheckUserAllowed(L"a", L"b", L"c"); },
       {Effect::kJournal, "hub check 123456789 a,b,c"}},
      {"SendShowUserExtension", [](CZTSupportUnit& u) { u.SendShowUserExtension(); }, {Effect::kCustomer, "call_extension"}},
      {"PlayRecording", [](CZTSupportUnit& u) { u.PlayRecording(L"C:\\rec\\one.fbs"); }, {Effect::kJournal, "hub play C:\\rec\\one.fbs"}},
      {"RequestPayStatus", [](CZTSupportUnit& u) { u.RequestPayStatus(); }, {Effect::kJournal, "[123456789] pay status ok"}},
      {"CallExtension", [](CZTSupportUnit& u) { u.CallExtension(L"tool.dll", L"Run", L"7"); }, {Effect::kCustomer, "call_extension", 2}},
      {"CallExtension again", [](CZTSupportUnit& u) { u.CallExtension(L"other.dll", L"Run", L"1"); }, {Effect::kCustomer, "call_extension", 3}},
      {"SendCustomAppraise", [](CZTSupportUnit& u) { u.SendCustomAppraise(L"http://x/a", 300, 200); }, {Effect::kCustomer, "custom_appraise"}},
      {"RecordUserConcurrent", [](CZTSupportUnit& u) { u.RecordUserConcurrent(L"c9", true); }, {Effect::kWeb, "apiRecordUserConcurrent.php"}},
      {"RaiseViewer", [](CZTSupportUnit& u) { u.RaiseViewer(); }, {Effect::kJournal, "hub raise 123456789"}},
      {"OnCustomerSessionStarted", [](CZTSupportUnit& u) { u.OnCustomerSessionStarted(); },
       {Effect::kJournal, "hub session started 123456789", 2}},
      {"SendDebugCommand", [](CZTSupportUnit& u) { u.SendDebugCommand(L"cmd:listdir"); }, {Effect::kCustomer, "debug_cmd"}},
      {"debug_cmd answer", [](CZTSupportUnit&) {}, {Effect::kJournal, "[123456789] file manager list"}},
      {"call_extension answers", [](CZTSupportUnit&) {}, {Effect::kLog, "extension answer other.dll Run failed"}},
      {"QueryMobile", [](CZTSupportUnit& u) { u.QueryMobile(L"13800000000"); }, {Effect::kJournal, "[123456789] contact 1 Ann Lee"}},
      {"SaveContact bind", [](CZTSupportUnit& u) { u.SaveContact(L"Ann", L"13800000000", L"", L"", L"", true); },
       {Effect::kWeb, "apiContacterController_v4.php"}},
      {"TicketCreate", [](CZTSupportUnit& u) { u.TicketCreate(); }, {Effect::kJournal, "[123456789] ticket created ok"}},
      {"GetTicketRecent", [](CZTSupportUnit& u) { u.GetTicketRecent(L"S-77", L"123456789"); }, {Effect::kJournal, "[123456789] old tickets ok"}},
      {"TicketReplyOnStart", [](CZTSupportUnit& u) { u.TicketReplyOnStart(L"S-77", L"T-9", L"1"); },
       {Effect::kJournal, "[123456789] relate ticket ok"}},
      // The after-service window's own requests.
      {"after-service SearchCompanyName", [](CZTSupportUnit& u) { static_cast<CZTSaveUserInfoDlgCallback&>(u).SearchCompanyName(L"Ac"); },
       {Effect::kWeb, "searchCompanyName_v3_5.php", 2}},
      {"after-service AddUserCompanyName", [](CZTSupportUnit& u) { static_cast<CZTSaveUserInfoDlgCallback&>(u).AddUserCompanyName(L"Bo", false); },
       {Effect::kWeb, "addUserCompanyName_v4_1.php", 2}},
      {"after-service GetTicketRecent", [](CZTSupportUnit& u) { static_cast<CZTSaveUserInfoDlgCallback&>(u).GetTicketRecent(); },
       {Effect::kWeb, "apiGetTicketRecent.php", 2}},
      {"after-service TicketReplyOnStart", [](CZTSupportUnit& u) { static_cast<CZTSaveUserInfoDlgCallback&>(u).TicketReplyOnStart(L"0"); },
       {Effect::kWeb, "apiTicketReplyOnStart.php", 2}},
      {"after-service UpdateContactInfo", [](CZTSupportUnit& u) { u.UpdateContactInfo(L"a", L"b", L"c", L"d"); },
       {Effect::kJournal, "hub contact info 123456789 a,d,b,c"}},
      {"OnAppraiseConfirmed", [](CZTSupportUnit& u) { u.OnAppraiseConfirmed(L"5", L"good", L"s1"); },
       {Effect::kJournal, "hub upload appraisal 5 good s1"}},
  };
  // EXPECT lets the remaining rows run after a failure, and the row's name tells them apart.
  // Because counts are totals, a row whose message never went out can also fail later rows:
  // without SendShowUserExtension, the wait for a third call_extension would time out.
  for (const Callback& row : table) {
    row.call(*unit);
    EXPECT_TRUE(Reached(row.effect)) << row.name << "\n" << m_journal.Text() << CustomerOutput();
  }
  // Only the answer to a call made reaches the extension library; others are logged.
  EXPECT_NE(Log().find("extension answer tool.dll Run ok"), std::string::npos);
  // A paid request carries the item's price; the picture arrived byte for byte.
  EXPECT_EQ(ts::ReadFile(NativePath("UserData/f00000001/Image/support_123456789_20261227.png")), "PNGBYTES");
  // The window's ticket reply of value 1 is answered; the after-service window's of value 0 is not shown.
  EXPECT_EQ(m_journal.Count("[123456789] relate ticket ok"), 1);
  EXPECT_EQ(unit->GetDefaultText(), L"");
  EXPECT_GT(unit->GetChatStartTime(), 1.0);

  // Requests without effect: an empty company id, an empty mobile, an upload command without file.
  const int before = Requests("showTimeInfo_v3_7.php");
  // That nothing is sent cannot be waited for. The calls are made here and the totals compared
  // only after the unit has ended, which gives a stray showTimeInfo request or a second debug_cmd
  // time to show up.
  unit->ShowTimeInfo(L"", 1);
  unit->QueryMobile(L"");
  unit->SendDebugCommand(L"cmd:uploadfile");
  unit->ReservedOperation();
  unit->CloseAfterHandOver();
  ASSERT_TRUE(PumpFor("after-service made")) << m_journal.Text();
  // The unit outlives its chat and ends when this window closes, so unit must not be used from
  // here on.
  m_dialogs.saveUserInfo.back()->Close();
  ASSERT_TRUE(PumpFor("hub final 123456789")) << m_journal.Text();
  EXPECT_EQ(Requests("showTimeInfo_v3_7.php"), before);
  EXPECT_EQ(CustomerReceived("debug_cmd"), 1);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

TEST_F(WindowCallbacksTest, SessionValuesFollowTheContactVisibleFlag) {
  SignedIn(false);
  // The class's own script would still be waiting for a debug_cmd that this test never sends.
  // Replacing it here is early enough, since the customer's program starts in OpenSession.
  m_customerScript = "answer-chat accept\naccept\nwait chat?\nsay hello agent\nwait disconnect\n";
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(PumpFor("hub session started 123456789")) << m_journal.Text();
  unit->ConnectUserInfo().customInfo = L"7:tag";
  struct Row {
    const wchar_t* name;
    const wchar_t* hidden;   // with the contact-visible flag clear
    const wchar_t* visible;  // with it set
  };
  const Row rows[] = {
      {L"chat_id", L"S-77", L"S-77"},
      {L"user_unique_id", L"123456789", L"123456789"},
      {L"support_id", L"f00000001", L"f00000001"},
      {L"support_login_name", L"alice", L"alice"},
      {L"support_real_name", L"Alice", L"Alice"},
      {L"custom_info", L"7:tag", L"7:tag"},
      {L"user_custom_info", L"customersim", L"customersim"},
      {L"with_password", L"0", L"0"},
      {L"contact_person", L"unchanged", L"Ann Lee"},
      {L"contact_phone", L"unchanged", L"13800000000"},
      {L"no_such_value", L"unchanged", L"unchanged"},
  };
  // Both passes use the same unit, with the flag clear first, so the second shows that the flag is
  // read at each call and not fixed when the session starts.
  for (bool visible : {false, true}) {
    unit->ConnectUserInfo().contactVisible = visible;
    for (const Row& row : rows) {
      // A marker set afresh for each row. It tells a value left alone from one set to empty:
      // GetSessionValue must not touch out for an unknown name, nor for contact_person and
      // contact_phone while the flag is clear.
      std::wstring out = L"unchanged";
      unit->GetSessionValue(row.name, out);
      EXPECT_EQ(out, visible ? row.visible : row.hidden) << WideToUtf8(row.name);
    }
  }
  // with_password was 0 in the table above; changing the peer now must turn it to 1, so this value
  // too is read at the time of the call.
  unit->GetPeer().bWithPassword = true;
  std::wstring out;
  unit->GetSessionValue(L"with_password", out);
  EXPECT_EQ(out, L"1");
  unit->CloseSession();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// No customer program runs here: the chat belongs to a ticket and the unit has no stream.
// CreateSession still gives it the session S-77, and its lines carry T-5, the id passed to
// OpenTicketChatWindow, since TicketCreate with its T-9 is never called.
TEST_F(WindowCallbacksTest, ATicketOpensItsChatWindowWhoseLinesCarryTheTicket) {
  SignedIn(false);
  m_dialogs.SetWindows(&m_supportWindows);
  CZTSupportUnit* unit = m_supportHub->MakeStreamlessUnit("");
  ASSERT_TRUE(unit->OpenTicketChatWindow(L"T-5", L"Ticket 5"));
  EXPECT_TRUE(m_journal.Has("ticket chat T-5 Ticket 5"));
  // Its service session is recorded; the window stays although there is no stream to tell.
  ASSERT_TRUE(Pump([&] { return Log().find("service session S-77 of a unit without stream") != std::string::npos; }))
      << Log();
  // Checked only after the log shows that the session reply was handled, the moment at which a
  // unit without a stream might have closed its window.
  EXPECT_FALSE(m_journal.Has("closed"));
  unit->SaveRecord(1, 0, L"a note on the ticket", L"", {});
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  ASSERT_TRUE(m_hub->GetChatRecord()->QueryNewerThan(Utf8ToWide(kAgent), L"", 0, rows, error));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ticketId, L"T-5");
  unit->CloseSession();
  ASSERT_TRUE(PumpFor("after-service made")) << m_journal.Text();
  m_dialogs.saveUserInfo.back()->Close();
  ASSERT_TRUE(PumpFor("hub final ")) << m_journal.Text();
}

// A picture named or fetched from what the customer's program says stays in the picture folder
// and comes only from the web API's host, within the size limit.
struct PictureCase {
  const char* name;
  const char* url;     // "WEB" for the web API stand-in's address
  // Put into the file name of the saved picture, so a separator or a step upwards in it would move
  // the file out of the picture folder.
  const wchar_t* date;
  // Part of the expected log line. It names the reason for the refusal, so a case cannot pass
  // because some other check turned it down.
  const char* logLine;
};

// Takes the /pics routes and Web() from WindowCallbacksTest; each case supplies one address and
// one date.
class CustomerPictureTest : public WindowCallbacksTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(CustomerPictureTest, IsRefusedWithALogLine) {
  const PictureCase& c = GetParam();
  SignedIn(false);
  m_customerScript = "answer-chat accept\naccept\nwait chat?\nsay hello agent\nwait disconnect\n";
  CZTSupportUnit* unit = OpenSession();
  ASSERT_TRUE(PumpFor("hub session started 123456789")) << m_journal.Text();
  unit->GetPeer().picture_date = c.date;
  std::string url = c.url;
  if (url.rfind("WEB", 0) == 0) url = Web() + url.substr(3);
  unit->DownloadPicture(Utf8ToWide(url));
  // Waiting for the refusal comes first; without it, the two checks for absence below could pass
  // simply because the download had not got that far.
  ASSERT_TRUE(Pump([&] { return Log().find(c.logLine) != std::string::npos; })) << Log();
  EXPECT_FALSE(m_journal.Has("photo"));
  std::error_code ec;
  // Both bad dates and two of the addresses contain "evil", so a file saved under such a name
  // anywhere below the app folder is found. If the folder cannot be opened, ec takes the error and
  // the loop has nothing to visit.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_app, ec))
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
  unit->CloseSession();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CustomerPictureTest,
    ::testing::Values(
        PictureCase{"DateClimbsOutOfTheFolder", "WEBface.png", L"..\\..\\evil", "picture_date"},
        PictureCase{"DateWithAFolder", "WEBface.png", L"x/evil", "picture_date"},
        PictureCase{"OtherHost", "http://198.51.100.7/evil.png", L"1", "host 198.51.100.7 is not one of the web API's"},
        PictureCase{"NotHttp", "file:///etc/passwd", L"1", "not an http(s) address"},
        PictureCase{"CredentialsInTheAddress", "http://a@127.0.0.1/evil.png", L"1", "not an http(s) address"},
        PictureCase{"OverTheSizeLimit", "WEBbig.png", L"1", "bytes refused: over the limit"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace session_test
