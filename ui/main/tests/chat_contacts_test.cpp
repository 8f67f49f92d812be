// A web chat window's contact, saved and searched through the main window: outside CRM mode by
// the web API alone; in CRM mode the contact goes to the customer's CRM first (webapisvc playing
// it on loopback) and a search by mobile number is the contacts controller's lookup, whose
// company reaches the window as a search reply. Replies find the window that asked, no other.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/WebApiServer.h"
#include "ui/main/tests/chat_list_fixture.h"

namespace main_test {
namespace {

// The fields as the window hands them over: base64 texts joined by ':'.
std::wstring Fields(const std::vector<std::wstring>& fields) {
  std::wstring joined;
  for (size_t i = 0; i < fields.size(); ++i) joined += (i ? L":" : L"") + WStrToBase64(fields[i]);
  return joined;
}

// The value of a query item of a request, as sent (URL-encoded).
std::string QueryValue(const std::string& target, const std::string& name) {
  for (const char* sep : {"?", "&"}) {
    const size_t at = target.find(std::string(sep) + name + "=");
    if (at == std::string::npos) continue;
    const size_t from = at + 1 + name.size() + 1;
    return target.substr(from, target.find('&', from) - from);
  }
  return "<none>";
}

class ChatContactsTest : public ChatListTest {
 protected:
  RecordingChatWindow* OpenVisitor(const std::string& user) {
    OpenSessions();
    List().OpenChat(RoomLine(user, "Visitor", "hello"));
    return m_factory.For(Utf8ToWide(user));
  }
  const ZTWebRequestSpec* Last(const std::string& page) const {
    for (auto it = m_web.specs.rbegin(); it != m_web.specs.rend(); ++it) {
      if (RecordingWeb::Page(*it) == page) return &*it;
    }
    return nullptr;
  }
  void UseCrm(const std::string& companies) {
    m_crm = std::make_unique<testing_support::WebApiServer>(AppFile("crm"));
    ASSERT_TRUE(m_crm->Start("{\"crm\":{\"prefix\":\"/crm/api\",\"companies\":" + companies + "}}"));
    m_self->m_permissions[13] = true;
    m_self->m_crmMode = 1;
    m_self->m_crmTexts[0] = Utf8ToWide(m_crm->url("/crm/api"));
  }
  std::unique_ptr<testing_support::WebApiServer> m_crm;
};

TEST_F(ChatContactsTest, OutsideCrmModeTheWebApiSavesAndSearchesAndRepliesFindTheirWindow) {
  RecordingChatWindow* alice = OpenVisitor("u2_alice");
  ASSERT_NE(alice, nullptr);
  m_web.specs.clear();
  List().SaveContact(alice->handle, Fields({L"u2_alice", L"C7", L"Wang", L"13800000000", L"010-1234", L"old customer",
                                            L"", L""}));
  const ZTWebRequestSpec* save = Last("apiContacterController_v4.php");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(QueryValue(save->target, "realName"), "Wang");
  EXPECT_EQ(QueryValue(save->target, "CustPhone"), "13800000000");
  EXPECT_EQ(QueryValue(save->target, "FixNumber"), "010%2D1234");
  EXPECT_EQ(QueryValue(save->target, "companyID"), "C7");
  EXPECT_EQ(QueryValue(save->target, "uniqueNumber"), "u2%5Falice");
  // Fewer fields than a contact has (a window gone wrong): the missing ones are empty.
  List().SaveContact(alice->handle, Fields({L"u2_alice", L"C7"}));
  EXPECT_EQ(QueryValue(Last("apiContacterController_v4.php")->target, "realName"), "");

  // The search names the visitor of the window; "MobilePhone" outside CRM mode is a request too.
  List().SearchContact(alice->handle, L"mobilephone", L"13800000000");
  const ZTWebRequestSpec* search = Last("SearchContacter_v2.php");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(QueryValue(search->target, "ClientID"), "u2%5Falice");
  EXPECT_EQ(QueryValue(search->target, "SearchType"), "mobilephone");
  EXPECT_EQ(QueryValue(search->target, "CrmMode"), "0");

  // The replies: to the window that asked, once; a search reply without a contact's fields and
  // a context nobody waits for reach nobody.
  ZTWebResult saved = Reply(true, {L"1"});
  saved.context = save->context;
  m_window->OnSaveContacter(saved);
  m_window->OnSaveContacter(saved);
  EXPECT_EQ(alice->saveResults, std::vector<bool>{true});
  ZTWebResult found = Reply(true, {L"a", L"b", L"c", L"d", L"e", L"f", L"g"});
  found.context = search->context;
  ZTWebResult short_reply = found;
  short_reply.items.resize(6);
  m_window->OnSearchContacter(short_reply);
  EXPECT_TRUE(alice->contactResults.empty());
  found.context = search->context + 1000;
  m_window->OnSearchContacter(found);
  EXPECT_TRUE(alice->contactResults.empty());
}

TEST_F(ChatContactsTest, InCrmModeTheContactGoesToTheCrmAndAMobileSearchIsTheControllersLookup) {
  UseCrm(R"({"C12":{"company":{"companyname":"星河科技"},"contactor":[{"cid":"88","crealname":"王先生","cmobile":"13800000000","cremark":"前台"}]}})");
  RecordingChatWindow* alice = OpenVisitor("u2_alice");
  ASSERT_NE(alice, nullptr);
  m_web.specs.clear();
  List().SaveContact(alice->handle, Fields({L"u2_alice", L"501", L"王先生", L"13800000000", L"010-1234", L"note",
                                            L"88", L"C12"}));
  // The web API gets the CRM contact id for a name and no phone numbers.
  const ZTWebRequestSpec* save = Last("apiContacterController_v4.php");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(QueryValue(save->target, "realName"), "88");
  EXPECT_EQ(QueryValue(save->target, "CustPhone"), "");
  EXPECT_EQ(QueryValue(save->target, "FixNumber"), "");
  EXPECT_EQ(QueryValue(save->target, "CustRemark"), "note");
  // The CRM got the contact with its phone.
  ASSERT_TRUE(m_crm->WaitForRequests(1));
  const Json::Value crmSave = m_crm->Requests()[0];
  EXPECT_EQ(crmSave["path"].asString(), "/crm/api/contact");
  EXPECT_NE(crmSave["body"].asString().find("\"contactmobile\":\"13800000000\""), std::string::npos)
      << crmSave["body"].asString();

  // A mobile search (any letter case) asks the CRM through the contacts controller, not the web
  // API; the company found reaches the window as a contact search reply.
  List().SearchContact(alice->handle, L"MOBILEPHONE", L"13800000000");
  EXPECT_EQ(m_web.Count("SearchContacter_v2.php"), 0u);
  ASSERT_TRUE(m_crm->WaitForRequests(2));
  EXPECT_NE(m_crm->Requests()[1]["body"].asString().find("querymobile"), std::string::npos);
  ASSERT_TRUE(PumpUntil([&] { return !alice->contactResults.empty(); }));
  std::vector<std::wstring> rows = alice->contactResults[0];
  Base64DecodeList(rows);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[0], L"88");
  EXPECT_EQ(rows[1], L"13800000000");
  EXPECT_EQ(rows[4], L"C12");
  EXPECT_EQ(rows[5], L"星河科技");
  // Another kind of search in CRM mode is the web API's.
  List().SearchContact(alice->handle, L"UniqueID", L"u2_alice");
  EXPECT_EQ(m_web.Count("SearchContacter_v2.php"), 1u);
}

}  // namespace
}  // namespace main_test
