// The company search dialog through the test driver: the companies of the reply in id text
// order, the filter by the typed name, a row click choosing without filtering, OK reporting the
// choice, a new company added to the list, and the malformed items and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "foundation/encoding_helpers.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"

namespace chat_test {
namespace {

struct SearchOwner : CZTSearchCompanyDlgCallback {
  std::vector<std::wstring> calls;
  CZTSearchCompanyDlg* dialog = nullptr;
  void OnSearchCompany(const std::wstring& name) override { calls.push_back(L"search [" + name + L"]"); }
  void OnAddCompany(const std::wstring& name, bool showToAll) override {
    calls.push_back(L"add " + name + (showToAll ? L" all" : L""));
  }
  void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& id, const std::wstring& flag) override {
    calls.push_back(L"chosen " + std::to_wstring(tag) + L" " + name + L" " + id + L" " + flag);
  }
  void OnSearchCompanyClosed() override {
    calls.push_back(L"final");
    delete dialog;
    dialog = nullptr;
  }
};

std::wstring Item(const std::wstring& id, const std::wstring& name) {
  return WStrToBase64(id) + L":" + WStrToBase64(name);
}

class SearchCompanyTest : public ChatWindowTest {
 protected:
  UiWindow Open(bool flag = false, uint32_t tag = 0) {
    m_owner.dialog = new CZTSearchCompanyDlg(false, &m_owner, flag, tag);
    EXPECT_TRUE(m_owner.dialog->CreateWithStyle(nullptr, L""));
    m_owner.dialog->ShowWindow(true);
    UiDriver::Pump();
    return UiWindow(m_owner.dialog->GetHWND());
  }
  void Filter(UiWindow& ui, const std::wstring& text) {
    ui.Control(L"edit_company").as<DuiLib::CControlUI>(L"Control")->SetText(L"");
    if (!text.empty()) {
      ASSERT_TRUE(ui.Control(L"edit_company").Type(text));
    }
    ASSERT_TRUE(ui.Control(L"edit_company").Key(VK_RETURN));
    UiDriver::Pump();
  }
  SearchOwner m_owner;
};

TEST_F(SearchCompanyTest, ListsFiltersAndReportsTheClickedCompany) {
  UiWindow ui = Open(true, 7);
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"search []"}));
  m_owner.dialog->OnSearchResult(true, {Item(L"9", L"abc有限公司"), Item(L"10", L"ABC科技"),
                                        L"a:b:c", Item(L"11", L"星河"), L"nocolon"});
  UiDriver::Pump();
  EXPECT_TRUE(ui.Control(L"btn_search").Enabled());
  // Text order of the ids: "10" before "9"; the malformed items are skipped.
  EXPECT_EQ(ui.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"ABC科技", L"星河", L"abc有限公司"}));
  Filter(ui, L"abc");
  EXPECT_EQ(ui.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"abc有限公司"}));
  // The hint itself filters like no text.
  ui.Control(L"edit_company").as<DuiLib::CControlUI>(L"Control")->SetText(L"在这里查询要绑定的公司名称");
  ASSERT_TRUE(ui.Control(L"edit_company").Key(VK_RETURN));
  EXPECT_EQ(ui.Control(L"_company_list").Rows().size(), 3u);
  // A click chooses the row and shows its name without filtering the list.
  ui.Paint();
  auto* list = ui.Control(L"_company_list").as<DuiLib::CListUI>(L"List");
  ASSERT_TRUE(UiControl(list->GetItemAt(1), ui.hwnd()).Click());
  UiDriver::Pump();
  EXPECT_EQ(ui.Control(L"edit_company").Text(), L"星河");
  EXPECT_EQ(ui.Control(L"_company_list").Rows().size(), 3u);
  EXPECT_TRUE(ui.Control(L"opt_1").Selected());
  EXPECT_FALSE(ui.Control(L"opt_0").Selected());
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"search []", L"chosen 7 星河 11 1", L"final"}));
  EXPECT_EQ(m_owner.dialog, nullptr);
}

TEST_F(SearchCompanyTest, AnAddedCompanyIsChosenUntilTheNextFilterAndFailuresAreShown) {
  UiWindow ui = Open();
  m_owner.dialog->OnSearchResult(true, {Item(L"5", L"东方")});
  m_owner.dialog->AddCompany(L"新公司", true);
  m_owner.dialog->OnAddCompanyResult(true, {L"42", WStrToBase64(L"新公司")});
  UiDriver::Pump();
  EXPECT_EQ(ui.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"东方", L"新公司"}));
  EXPECT_EQ(m_owner.dialog->ChosenId(), L"42");
  EXPECT_EQ(ui.Control(L"edit_company").Text(), L"新公司");
  Filter(ui, L"");
  EXPECT_EQ(ui.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"东方"}));
  // A failed or empty search keeps the companies known and shows none.
  m_owner.dialog->OnSearchResult(false, {});
  EXPECT_TRUE(ui.Control(L"_company_list").Rows().empty());
  EXPECT_EQ(m_owner.dialog->FoundCompanies().size(), 1u);
  m_owner.dialog->OnAddCompanyResult(true, {L"1"});  // not two items: nothing
  EXPECT_TRUE(ui.Control(L"_company_list").Rows().empty());
  m_owner.dialog->OnAddCompanyResult(false, {});
  UiDriver::Pump();
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));
  // Cancel closes without a choice.
  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"search []", L"add 新公司 all", L"final"}));
}

TEST_F(SearchCompanyTest, AddOpensTheNewCompanyDialogOnceAndItsNameComesBackAsAnAddition) {
  UiWindow ui = Open();
  m_owner.dialog->OnSearchResult(true, {Item(L"5", L"东方")});
  ASSERT_TRUE(ui.Control(L"btn_add").Click());
  UiDriver::Pump();
  CZTAddCompanyDlg* added = m_owner.dialog->GetAddCompanyDialog();
  ASSERT_NE(added, nullptr);
  ASSERT_TRUE(ui.Control(L"btn_add").Click());  // the same dialog again
  EXPECT_EQ(m_owner.dialog->GetAddCompanyDialog(), added);
  UiWindow add(added->GetHWND());
  // A found company's name is taken.
  ASSERT_TRUE(add.Control(L"edit_company").Type(L"东方"));
  EXPECT_FALSE(add.Control(L"btn_ok").Enabled());
  ASSERT_TRUE(add.Control(L"edit_company").Type(L"红"));
  ASSERT_TRUE(add.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.dialog->GetAddCompanyDialog(), nullptr);
  // Open again and close the search with it open: both go.
  ASSERT_TRUE(ui.Control(L"btn_add").Click());
  UiDriver::Pump();
  ASSERT_NE(m_owner.dialog->GetAddCompanyDialog(), nullptr);
  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"search []", L"add 东方红 all", L"final"}));
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTAddCompanyDlg"));
}

}  // namespace
}  // namespace chat_test
