// The companies of the contact lists: the company tree page by page with its contacts, the CRM
// names fetched from the customer's CRM server (webapisvc playing it on loopback), the company
// search with its dropdown and result tree, lookups for other windows answered, empty, failed
// and late, and a contact saved to the CRM and read back.
#include <json/json.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/WebApiServer.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

using DuiLib::CUsersUI;
using DuiLib::UserListNode;

std::wstring B64(const std::wstring& text) { return WStrToBase64(text); }

struct Person {
  std::wstring cid, name, phone;
  std::vector<std::pair<std::wstring, std::wstring>> ids;  // unique id, note
};

std::wstring Contacts(const std::vector<Person>& people) {
  std::wstring out = L"[";
  for (const Person& p : people) {
    if (out.size() > 1) out += L",";
    out += L"{\"cId\":\"" + p.cid + L"\",\"realName\":\"" + B64(p.name) + L"\",\"phoneNumber\":\"" + p.phone +
           L"\",\"uniqueidInfo\":[";
    for (size_t i = 0; i < p.ids.size(); ++i) {
      out += (i ? L"," : L"") + std::wstring(L"[\"") + p.ids[i].first + L"\",\"" + B64(p.ids[i].second) + L"\"]";
    }
    out += L"]}";
  }
  return out + L"]";
}

// One company member of a vendor item.
std::wstring Company(const std::wstring& id, const std::wstring& name, const std::vector<Person>& people = {},
                     const std::wstring& due = L"2027-06-30") {
  return L"\"" + id + L"\":{\"companyName\":\"" + B64(name) + L"\",\"DueTime\":\"" + due +
         L"\",\"custInfo\":" + Contacts(people) + L"}";
}

std::wstring Object(const std::vector<std::wstring>& members) {
  std::wstring out = L"{";
  for (size_t i = 0; i < members.size(); ++i) out += (i ? L"," : L"") + members[i];
  return out + L"}";
}

ZTWebResult Result(bool ok, std::vector<std::wstring> items, int context) {
  ZTWebResult result = Reply(ok, std::move(items));
  result.context = context;
  return result;
}

// A window that asks for companies.
struct Requester : CZTUserListUIDateChange {
  void OnCompanyFound(CZTGroup* company, int tag) override {
    found.push_back((company->groupId.empty() ? company->customCompanyId : company->groupId) + L"/" +
                    std::to_wstring(tag));
    last = company;
  }
  void OnContactSaved(const std::wstring& id) override { saved.push_back(id); }
  std::vector<std::wstring> found;
  std::vector<std::wstring> saved;
  CZTGroup* last = nullptr;
};

class CompaniesTest : public MainWindowTest {
 protected:
  UiWindow OpenCompanies() {
    UiWindow ui = Open();
    EXPECT_TRUE(ui.Control(L"opt_contacter").Click());
    m_contacts = m_window->GetUserListUI();
    m_tree = ui.Control(L"_user_list").as<CUsersUI>(L"UserList");
    EXPECT_NE(m_tree, nullptr);
    return ui;
  }
  // In CRM mode against webapisvc playing the CRM with these companies.
  void UseCrm(const std::string& companies) {
    m_crm = std::make_unique<testing_support::WebApiServer>(AppFile("crm"));
    ASSERT_TRUE(m_crm->Start("{\"crm\":{\"prefix\":\"/crm/api\",\"companies\":" + companies + "}}"));
    m_self->m_crmMode = 1;
    m_self->m_crmTexts[0] = Utf8ToWide(m_crm->url("/crm/api"));
  }
  // The CRM requests, each path and body.
  std::vector<std::string> CrmRequests() const {
    std::vector<std::string> out;
    for (const Json::Value& r : m_crm->Requests()) out.push_back(r["path"].asString() + " " + r["body"].asString());
    return out;
  }
  std::vector<std::wstring> RowTexts(const UiWindow& ui, CUsersUI* tree) const {
    std::vector<std::wstring> rows;
    for (int i = 0; i < tree->GetCount(); ++i) {
      UiControl row(tree->GetItemAt(i), ui.hwnd());
      auto* node = reinterpret_cast<UserListNode*>(row.Tag());
      if (node->moreRow) {
        rows.push_back(L"[more]");
      } else if (node->level == 0 && tree == m_tree) {
        rows.push_back(row.Child(L"company_group").Text());
      } else if (node->isGroup) {
        rows.push_back(L" " + row.Child(L"company_name").Text() + L" " + row.Child(L"service_time").Text());
      } else {
        rows.push_back(L"  " + row.Child(L"user_contacter").Text() + L"|" + row.Child(L"user_phone").Text() + L"|" +
                       row.Child(L"user_ID").Text() + L"|" + row.Child(L"user_note").Text());
      }
    }
    return rows;
  }
  std::vector<std::wstring> Hits(const UiWindow& ui) const { return ui.Control(L"_search_list").Rows(); }
  std::string LastBody(const std::string& page) const {
    for (auto it = m_web.specs.rbegin(); it != m_web.specs.rend(); ++it) {
      if (RecordingWeb::Page(*it) == page) return it->body;
    }
    return "<none>";
  }
  std::string LastTarget(const std::string& page) const {
    for (auto it = m_web.specs.rbegin(); it != m_web.specs.rend(); ++it) {
      if (RecordingWeb::Page(*it) == page) return it->target;
    }
    return "<none>";
  }
  void ExpandAll() {
    for (int i = 0; i < m_tree->GetCount(); ++i) {
      auto* node = reinterpret_cast<UserListNode*>(m_tree->GetItemAt(i)->GetTag());
      if (node->canExpand && !node->expanded) m_tree->SetCompanyGroupExpanded(node, true);
    }
  }

  CZTUserListUI* m_contacts = nullptr;
  CUsersUI* m_tree = nullptr;
  std::unique_ptr<testing_support::WebApiServer> m_crm;
};

TEST_F(CompaniesTest, PagesOfCompaniesBecomeRowsWithTheirContactsAndMoreRows) {
  UiWindow ui = OpenCompanies();
  m_window->OnGetAllUserGroup(Reply(true, {L"{\"10\":\"" + B64(L"华北") + L"\"}"}));
  m_web.specs.clear();
  m_window->OnGetCompanyInfoByGroupId(
      Reply(true, {L"10", L"20", Object({Company(L"502", L"东方电子"), Company(L"501", L"星河<b>科技")})}));
  EXPECT_EQ(LastBody("GetClientByCompanyId_v4_3.php"), "CompanyID=" + UrlEncode("{\"companyid\":\"501,502\"}"));
  EXPECT_FALSE(m_tree->IsEnabled());  // until the contacts come
  m_window->OnGetClientByCompanyId(Result(
      true,
      {Object({L"\"501\":{\"custInfo\":" +
                   Contacts({{L"7", L"王先生", L"13800000000", {{L"100000002", L"财务"}, {L"100000001", L"前台"}}},
                             {L"8", L"李女士", L"13900000000", {}}}) +
                   L"}",
               L"\"999\":{\"custInfo\":" + Contacts({{L"9", L"无主", L"1", {}}}) + L"}"})},
      0));
  EXPECT_TRUE(m_tree->IsEnabled());
  ExpandAll();
  UiDriver::Pump();
  EXPECT_EQ(RowTexts(ui, m_tree),
            (std::vector<std::wstring>{L"华北", L" 星河<\u200Bb>科技 2027-06-30", L"  王先生|13800000000|100000001|前台",
                                       L"  李女士|13900000000||", L" 东方电子 2027-06-30", L"[more]", L"未分组"}));
  // The contact of two machines has its more-ids control, carrying the record.
  ZTCustomerInfo* wang = m_contacts->FindContactByUniqueId(L"100000002");
  ASSERT_NE(wang, nullptr);
  EXPECT_EQ(wang->contactName, L"王先生");
  EXPECT_EQ(wang->companyName, L"星河<b>科技");
  EXPECT_FALSE(wang->editable);
  UiControl wangRow(wang->row->listElement, ui.hwnd());
  EXPECT_TRUE(wangRow.Child(L"user_ID_more").Visible());
  EXPECT_EQ(wangRow.Child(L"user_ID_more").Tag(), reinterpret_cast<UINT_PTR>(wang));
  EXPECT_EQ(m_contacts->FindContactByUniqueId(L"100000009"), nullptr);

  // A known unique id gets its new note, not a second entry.
  m_window->OnGetClientByCompanyId(Result(
      true, {Object({L"\"501\":{\"custInfo\":" + Contacts({{L"7", L"王先生", L"1", {{L"100000001", L"大厅"}}}}) + L"}"})},
      0));
  EXPECT_EQ(wang->uniqueIds.size(), 2u);
  EXPECT_EQ(wang->uniqueIds.at(L"100000001"), L"大厅");

  // The more row asks for the next page; the last page removes it and adds none.
  m_web.specs.clear();
  ui.Paint();
  UserListNode* group = m_contacts->CompanyGroups().at(L"10").row;
  UserListNode* more = group->children.back();
  ASSERT_TRUE(more->moreRow);
  ASSERT_TRUE(UiControl(more->listElement, ui.hwnd()).Child(L"btn_more").Click());
  ASSERT_EQ(m_web.Count("GetCompanyInfoByGroupId.php"), 1u);
  EXPECT_NE(LastTarget("GetCompanyInfoByGroupId.php").find("offset=20"), std::string::npos);
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"end", Object({Company(L"503", L"南方")})}));
  EXPECT_FALSE(group->children.back()->moreRow);
  EXPECT_EQ(m_contacts->GroupCompanies().at(L"10").size(), 3u);

  // A failed contacts reply still enables the list.
  EXPECT_FALSE(m_tree->IsEnabled());
  m_window->OnGetClientByCompanyId(Result(false, {}, 0));
  EXPECT_TRUE(m_tree->IsEnabled());
  // Replies that change nothing: failed, short, an unknown group, a page without companies.
  m_web.specs.clear();
  const size_t rows = m_tree->GetCount();
  m_window->OnGetCompanyInfoByGroupId(Reply(false, {L"10", L"0", Object({Company(L"504", L"x")})}));
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"0"}));
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"77", L"0", Object({Company(L"505", L"x")})}));
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"end", L"{}"}));
  EXPECT_EQ(static_cast<size_t>(m_tree->GetCount()), rows);
  EXPECT_TRUE(m_web.specs.empty());
  EXPECT_TRUE(m_tree->IsEnabled());
  // Not JSON: the offset still counts, no row comes.
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"40", L"{\"1\":"}));
  EXPECT_EQ(m_contacts->CompanyGroups().at(L"10").nextOffset, L"40");
  EXPECT_EQ(static_cast<size_t>(m_tree->GetCount()), rows);

  // Refresh starts again from the groups; the contacts' own groups are not touched.
  m_web.specs.clear();
  ASSERT_TRUE(ui.Control(L"opt_refresh").Click());
  EXPECT_TRUE(m_contacts->GroupCompanies().empty());
  EXPECT_EQ(m_tree->GetCount(), 0);
  EXPECT_EQ(m_web.Pages(), (std::vector<std::string>{"GetAllUserGroup.php"}));
}

TEST_F(CompaniesTest, InCrmModeTheCrmServerNamesTheCompaniesAndContacts) {
  UseCrm(R"({"C12":{"company":{"companyname":"星河科技"},"contactor":[
      {"cid":"u1","crealname":"王先生","cmobile":"13800000000","cremark":"r"},
      {"cid":"u9","crealname":"新来的","cmobile":"137","cremark":""},
      {"cid":"u5","crealname":"三个成员","cmobile":"1"}]}})");
  UiWindow ui = OpenCompanies();
  ASSERT_NE(m_contacts->GetCrmClient(), nullptr);
  m_window->OnGetAllUserGroup(Reply(true, {L"{\"10\":\"" + B64(L"华北") + L"\"}"}));
  // The vendor knows the CRM ids only.
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"end", Object({Company(L"501", L"C12")})}));
  m_window->OnGetClientByCompanyId(
      Result(true, {Object({L"\"501\":{\"custInfo\":" + Contacts({{L"7", L"u1", L"", {{L"100000001", L""}}}}) + L"}"})},
             0));
  ASSERT_TRUE(m_crm->WaitForRequests(1));
  EXPECT_EQ(CrmRequests()[0], R"(/crm/api/companyinfo {"companyid":"C12","type":"get"})");
  CZTGroup* company = m_contacts->FindCompanyByCrmId(L"C12");
  ASSERT_NE(company, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return company->groupName == L"星河科技"; }));
  ExpandAll();
  UiDriver::Pump();
  EXPECT_EQ(RowTexts(ui, m_tree),
            (std::vector<std::wstring>{L"华北", L" 星河科技 2027-06-30", L"  王先生|13800000000|100000001|",
                                       L"  新来的|137||", L"未分组"}));
  // The contact the vendor did not list is found again by its CRM id.
  EXPECT_EQ(CZTUserListUI::FindContactByCrmId(company, L"u9")->contactName, L"新来的");
  EXPECT_EQ(company->customers.size(), 2u);  // the three-member contact is left out
}

TEST_F(CompaniesTest, SearchFindsByNameIdAndPhoneAndShowsTheChosenHit) {
  UiWindow ui = OpenCompanies();
  const std::wstring reply = Object(
      {Company(L"501", L"星河科技",
               {{L"7", L"王 先生", L"13800000000", {{L"100000001", L"前台"}}},
                {L"8", L"李女士", L"13800000001", {{L"100000001", L"重复"}, {L"100000002", L"财务"}}}}),
       Company(L"502", L"ABC电子", {{L"9", L"Zhao", L"13900000000", {}}})});
  struct Case {
    int kind;
    std::wstring text;
    std::string searchType;
    std::vector<std::wstring> hits;
  } cases[] = {
      {0, L"星河", "CompanyName", {L"星河科技", L"ABC电子"}},
      {1, L"1000000", "UniqueID",
       {L"100000001 星河科技(前台)", L"100000001 星河科技(重复)", L"100000002 星河科技(财务)"}},
      {2, L"李", "CustName", {L"王 先生 星河科技", L"李女士 星河科技", L"Zhao ABC电子"}},
      {3, L"138", "CustPhone",
       {L"13800000000 星河科技 (王 先生)", L"13800000001 星河科技 (李女士)", L"13900000000 ABC电子 (Zhao)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    m_web.specs.clear();
    m_contacts->SetSearchRequest(c.kind, c.text);
    m_contacts->StartSearch(c.kind, c.text);
    ASSERT_EQ(m_web.Count("SearchCompanyContactor.php"), 1u);
    EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchType=" + c.searchType), std::string::npos);
    m_window->OnSearchCompanyContactor(Result(true, {reply}, c.kind));
    EXPECT_EQ(Hits(ui), c.hits);
    EXPECT_TRUE(ui.Control(L"_search_list").Visible());
    EXPECT_EQ(ui.Control(L"_search_list").as<DuiLib::CControlUI>(L"Control")->GetFixedHeight(),
              static_cast<int>(25 * c.hits.size()));
  }
  // The phone hit of 李女士 selects her row; the blank in 王 先生's name selects the company.
  auto choose = [&](int kind, const std::wstring& text, int hit) {
    m_contacts->SetSearchRequest(kind, text);
    m_contacts->StartSearch(kind, text);
    m_window->OnSearchCompanyContactor(Result(true, {reply}, kind));
    EXPECT_TRUE(ui.Control(L"_search_list").Select(hit));
    UiDriver::Pump();
    auto* results = ui.Control(L"_search_user_list").as<CUsersUI>(L"UserList");
    return std::make_pair(RowTexts(ui, results), results->GetCurSel());
  };
  auto [rows, selected] = choose(3, L"138", 1);
  EXPECT_EQ(rows, (std::vector<std::wstring>{L" 星河科技 2027-06-30", L"  王 先生|13800000000|100000001|前台",
                                             L"  李女士|13800000001|100000001|重复"}));
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(ui.Control(L"_search_user_list").Visible());
  EXPECT_FALSE(ui.Control(L"_user_list").Visible());
  std::tie(rows, selected) = choose(2, L"先生", 0);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(selected, 0);
  // A unique id in two contacts selects the later one.
  std::tie(rows, selected) = choose(1, L"100000001", 0);
  EXPECT_EQ(selected, 2);
  // "abc" is not "ABC"; nothing found hides the dropdown after a vendor reply.
  m_contacts->SetSearchRequest(0, L"abc");
  m_contacts->StartSearch(0, L"abc");
  m_window->OnSearchCompanyContactor(Result(true, {L"{}"}, 0));
  EXPECT_TRUE(Hits(ui).empty());
  EXPECT_FALSE(ui.Control(L"_search_list").Visible());
  // 11 hits make the dropdown 250 high.
  std::vector<std::wstring> many;
  for (int i = 0; i < 11; ++i) many.push_back(Company(std::to_wstring(600 + i), L"公司" + std::to_wstring(i)));
  m_contacts->StartSearch(0, L"公司");
  m_window->OnSearchCompanyContactor(Result(true, {Object(many)}, 0));
  EXPECT_EQ(Hits(ui).size(), 11u);
  EXPECT_EQ(ui.Control(L"_search_list").as<DuiLib::CControlUI>(L"Control")->GetFixedHeight(), 250);
}

TEST_F(CompaniesTest, TypingWaitsForTheFirstChangeAndALateReplyIsReplacedByTheLatestSearch) {
  UiWindow ui = OpenCompanies();
  ASSERT_TRUE(ui.Control(L"opt_companycustom").Click());
  UiDriver::Pump();
  m_web.specs.clear();
  UiControl edit = ui.Control(L"edit_search");
  edit.as<DuiLib::CControlUI>(L"Control")->SetText(L"");
  ASSERT_TRUE(edit.Type(L"ab"));
  UiDriver::Advance(1000);
  ASSERT_TRUE(edit.Type(L"c"));
  UiDriver::Pump();
  EXPECT_EQ(m_web.Count("SearchCompanyContactor.php"), 0u);
  UiDriver::Advance(600);
  UiDriver::Pump();
  ASSERT_EQ(m_web.Count("SearchCompanyContactor.php"), 1u);
  EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchContent=abc&"), std::string::npos)
      << LastTarget("SearchCompanyContactor.php");
  // The agent types on while the search is out: its reply is dropped and the latest is sent.
  m_contacts->SetSearchRequest(0, L"星河科");
  m_contacts->StartSearch(0, L"星河科");
  EXPECT_EQ(m_contacts->SearchState(), 2);
  EXPECT_EQ(m_web.Count("SearchCompanyContactor.php"), 1u);
  m_window->OnSearchCompanyContactor(Result(true, {Object({Company(L"501", L"星河")})}, 0));
  EXPECT_TRUE(Hits(ui).empty());
  ASSERT_EQ(m_web.Count("SearchCompanyContactor.php"), 2u);
  m_window->OnSearchCompanyContactor(Result(true, {Object({Company(L"501", L"星河科技")})}, 0));
  EXPECT_EQ(Hits(ui), (std::vector<std::wstring>{L"星河科技"}));
  // A reply nobody waits for is dropped.
  m_window->OnSearchCompanyContactor(Result(true, {Object({Company(L"502", L"x")})}, 0));
  EXPECT_EQ(Hits(ui), (std::vector<std::wstring>{L"星河科技"}));
}

TEST_F(CompaniesTest, LookupsAreAnsweredAtOnceLaterOrNotAtAllAndCancelled) {
  OpenCompanies();
  Requester dispatch;
  Requester chat;
  m_web.specs.clear();
  // By vendor company id: nothing known yet, so one search of the ids.
  m_window->LookupCompanies(&dispatch, {L"501", L"502"}, 0, 0);
  ASSERT_EQ(m_web.Count("SearchCompanyContactor.php"), 1u);
  EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchType=CompanyID"), std::string::npos);
  EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchContent=" + UrlEncode("501,502")),
            std::string::npos);
  // By unique id from the chat window.
  m_window->LookupCompanies(&chat, {L"100000001"}, 2, 0);
  EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchType=UniqueID"), std::string::npos);
  EXPECT_EQ(m_contacts->WaitingLookups().size(), 2u);
  // Empty and failed replies answer nobody.
  m_window->OnSearchCompanyContactor(Result(true, {L""}, 9));
  m_window->OnSearchCompanyContactor(Result(false, {L"{}"}, 9));
  m_window->OnSearchCompanyContactor(Result(true, {L"[1"}, 9));
  EXPECT_TRUE(dispatch.found.empty());
  // The reply of the ids answers both lookups that it satisfies.
  m_window->OnSearchCompanyContactor(Result(
      true, {Object({Company(L"501", L"星河科技", {{L"7", L"王先生", L"138", {{L"100000001", L"前台"}}}})})}, 9));
  EXPECT_EQ(dispatch.found, (std::vector<std::wstring>{L"501/0"}));
  EXPECT_EQ(chat.found, (std::vector<std::wstring>{L"501/0"}));
  EXPECT_EQ(chat.last->groupName, L"星河科技");
  // A second lookup of a known company is answered at once, and nothing waits for it.
  Requester waiting;
  m_web.specs.clear();
  m_window->LookupCompanies(&waiting, {L"501"}, 0, 3);
  EXPECT_EQ(waiting.found, (std::vector<std::wstring>{L"501/3"}));
  m_window->LookupCompanies(&waiting, {L"100000001"}, 2, 4);
  m_window->LookupCompanies(&waiting, {L"13"}, 3, 5);  // the phone contains the text
  EXPECT_EQ(waiting.found, (std::vector<std::wstring>{L"501/3", L"501/4", L"501/5"}));
  EXPECT_TRUE(m_web.specs.empty());
  EXPECT_EQ(m_contacts->WaitingLookups().size(), 2u);
  // The chat window closes: the late reply reaches only the dispatch window.
  m_window->CancelLookups(&chat);
  EXPECT_EQ(m_contacts->WaitingLookups().size(), 1u);
  m_window->OnSearchCompanyContactor(Result(true, {Object({Company(L"502", L"东方")})}, 9));
  EXPECT_EQ(dispatch.found, (std::vector<std::wstring>{L"501/0", L"501/0", L"502/0"}));
  EXPECT_EQ(chat.found.size(), 1u);
  // Nothing is asked for empty texts; clearing the search leaves no company behind.
  m_web.specs.clear();
  m_window->LookupCompanies(&chat, {}, 0, 0);
  m_window->LookupCompanies(&chat, {L""}, 2, 0);
  EXPECT_TRUE(m_web.specs.empty());
  m_contacts->ClearSearch();
  EXPECT_TRUE(m_contacts->SearchCompanyList().empty());
  m_window->CancelLookups(&dispatch);
  EXPECT_TRUE(m_contacts->WaitingLookups().empty());
}

TEST_F(CompaniesTest, ACrmContactIsSavedOnceToldItsIdAndReadBack) {
  UseCrm(R"({"C12":{"company":{"companyname":"星河科技"},"contactor":[]}})");
  OpenCompanies();
  Requester visitor;
  m_window->SaveCrmContact(&visitor, L"C12", L"", L"新\"客户", L"13700000000");
  m_window->SaveCrmContact(&visitor, L"C12", L"", L"新\"客户", L"13700000000");  // a second click
  ASSERT_TRUE(PumpUntil([&] { return !visitor.saved.empty(); }));
  EXPECT_EQ(visitor.saved, (std::vector<std::wstring>{L"1000"}));
  ASSERT_EQ(m_crm->Requests().size(), 1u);
  EXPECT_EQ(CrmRequests()[0],
            R"(/crm/api/contact {"companyid":"C12","contactname":"新\"客户","cid":"","contactmobile":"13700000000","contactremark":"","uniquenumber":""})");
  // An update names the id and is answered to nobody.
  m_window->SaveCrmContact(&visitor, L"C12", L"1000", L"新客户", L"13700000000");
  ASSERT_TRUE(m_crm->WaitForRequests(2));
  // Read back by CRM company id: the CRM get, then the vendor's data of the company.
  m_web.specs.clear();
  m_window->LookupCompanies(&visitor, {L"C12"}, 1, 2);
  ASSERT_TRUE(m_crm->WaitForRequests(3));
  EXPECT_EQ(CrmRequests()[2], R"(/crm/api/companyinfo {"companyid":"C12","type":"get"})");
  ASSERT_TRUE(PumpUntil([&] { return !visitor.found.empty(); }));
  EXPECT_EQ(visitor.found[0], L"C12/2");
  ASSERT_EQ(visitor.last->customers.size(), 1u);
  EXPECT_EQ(visitor.last->customers.front()->contactName, L"新客户");
  EXPECT_EQ(visitor.last->customers.front()->crmContactId, L"1000");
  ASSERT_TRUE(PumpUntil([&] { return m_web.Count("SearchCompanyContactor.php") == 1; }));
  EXPECT_NE(LastTarget("SearchCompanyContactor.php").find("SearchType=CompanyCrmID"), std::string::npos);
  // A save the CRM refuses (unknown company) tells the window nothing: it keeps what was typed.
  Requester other;
  m_window->SaveCrmContact(&other, L"C99", L"", L"x", L"1");
  ASSERT_TRUE(m_crm->WaitForRequests(4));
  UiDriver::Pump();
  EXPECT_TRUE(other.saved.empty());
  // A window that closes before the CRM answers is not called.
  Requester closing;
  m_window->SaveCrmContact(&closing, L"C12", L"", L"y", L"2");
  m_window->CancelLookups(&closing);
  ASSERT_TRUE(m_crm->WaitForRequests(5));
  UiDriver::Pump();
  EXPECT_TRUE(closing.saved.empty());
}

TEST_F(CompaniesTest, ACompanyInTwoGroupsAndTwoCompaniesOfOneCrmIdStayOneRecordEach) {
  UseCrm(R"({"C1":{"company":{"companyname":"共用"},"contactor":[{"cid":"u1","crealname":"甲","cmobile":"1","cremark":""}]}})");
  OpenCompanies();
  m_window->OnGetAllUserGroup(Reply(true, {L"{\"10\":\"" + B64(L"甲组") + L"\",\"20\":\"" + B64(L"乙组") + L"\"}"}));
  // The same company on the pages of both groups, and a second company of the same CRM id.
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"end", Object({Company(L"501", L"C1")})}));
  m_window->OnGetCompanyInfoByGroupId(
      Reply(true, {L"20", L"end", Object({Company(L"501", L"C1"), Company(L"502", L"C1")})}));
  EXPECT_EQ(m_contacts->GroupCompanies().at(L"10").size(), 1u);
  EXPECT_EQ(m_contacts->GroupCompanies().at(L"20").size(), 1u);  // 501 stays the first group's
  m_window->OnGetClientByCompanyId(Result(true, {L"{}"}, 0));
  ASSERT_TRUE(m_crm->WaitForRequests(1));
  // The pending ids are those of the last page; both companies name C1.
  EXPECT_EQ(CrmRequests()[0], R"(/crm/api/companyinfo {"companyid":"C1,C1","type":"get"})");
  ASSERT_TRUE(PumpUntil([&] { return m_contacts->FindCompany(L"501")->groupName == L"共用"; }));
  // The CRM's names go to the first company of the id.
  EXPECT_EQ(m_contacts->FindCompanyByCrmId(L"C1"), m_contacts->FindCompany(L"501"));
  EXPECT_EQ(m_contacts->FindCompany(L"502")->groupName, L"C1");
  EXPECT_EQ(m_contacts->FindCompany(L"501")->customers.size(), 1u);
}

}  // namespace
}  // namespace main_test
