// The service-order lists of the main window: list replies, order changes and the notices of
// message 2046, the counters, and what bad JSON from the server does.
#include <json/json.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/WebApiServer.h"
#include "webapi/CZTInteractToWeb.h"
#include "ui/main/CZTBillListUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

// The result is still wide text, but base64 is plain ASCII, so the WideToAnsi that Change applies
// to it loses nothing whatever the code page.
std::wstring B64(const std::wstring& text) { return WStrToBase64(text); }

// A change record as the dispatch page or a notice carries it.
Json::Value Change(int listType, const std::string& id, const std::wstring& company, const std::wstring& state,
                   bool encoded = true) {
  // With encoded set to false only companyName, problemType, taskState and servicerName are
  // written as they stand. problemDescription and originatorName stay base64 either way, so a
  // change made for the text path still carries two encoded fields.
  Json::Value change;
  change["listType"] = listType;
  change["custServeId"] = id;
  change["visitDateTime"] = "2026-12-28 09:00";
  change["companyName"] = WideToAnsi(encoded ? B64(company) : company);
  change["problemType"] = WideToAnsi(encoded ? B64(L"打印机") : L"打印机");
  change["taskState"] = WideToAnsi(encoded ? B64(state) : state);
  change["servicerName"] = WideToAnsi(encoded ? B64(L"李四") : L"李四");
  change["problemDescription"] = WideToAnsi(B64(L"卡纸"));
  change["originatorName"] = WideToAnsi(B64(L"王五"));
  return change;
}

// Each test drives the lists through the window's reply handlers, m_bills or a posted notice, then
// reads the result back from the controls, so the helpers below check what is displayed and not
// just the stored orders.
class OrderListsTest : public MainWindowTest {
 protected:
  // The visit page is shown before the list object is fetched. The null check is an EXPECT because
  // gtest's ASSERT macros return without a value and cannot stand in a function that returns one.
  // Call this again for every new window, since it also renews m_bills.
  UiWindow OpenWithOrders() {
    UiWindow ui = Open();
    m_window->ShowPage(CZTMainDlg::kPageVisit);
    m_bills = m_window->GetBillListUI();
    EXPECT_NE(m_bills, nullptr);
    return ui;
  }
  // The order ids of a list's rows, from the top.
  std::vector<std::wstring> Rows(const UiWindow& ui, const wchar_t* listName) const {
    // A list that is not found gives the same empty vector as a list without rows. A row without
    // an id cell gives "?", so it still counts and cannot pass for an order.
    std::vector<std::wstring> ids;
    auto* list = ui.Control(listName).as<DuiLib::CListUI>(L"List");
    for (int i = 0; list && i < list->GetCount(); ++i) {
      DuiLib::CControlUI* id = ui.Manager()->FindSubControlByName(list->GetItemAt(i), L"text_billid");
      ids.push_back(id ? std::wstring(id->GetText()) : L"?");
    }
    return ids;
  }
  std::vector<std::wstring> WaitDeal(const UiWindow& ui) const { return Rows(ui, CZTBillListUI::kWaitDealListName); }
  std::vector<std::wstring> Dispatched(const UiWindow& ui) const { return Rows(ui, CZTBillListUI::kDispatchListName); }
  // A cell of the row of an order.
  std::wstring Cell(const UiWindow& ui, const wchar_t* listName, const std::wstring& id, const wchar_t* cell,
                    bool toolTip = false) const {
    // The three kinds of nothing stay apart: "(no row)" when the order is not listed, "(none)"
    // when its row lacks the cell, and "" when the cell is there but blank. The case of the
    // withdrawn order relies on "(no row)".
    auto* list = ui.Control(listName).as<DuiLib::CListUI>(L"List");
    for (int i = 0; list && i < list->GetCount(); ++i) {
      DuiLib::CControlUI* row = list->GetItemAt(i);
      DuiLib::CControlUI* idCell = ui.Manager()->FindSubControlByName(row, L"text_billid");
      if (!idCell || id != std::wstring(idCell->GetText())) continue;
      DuiLib::CControlUI* control = ui.Manager()->FindSubControlByName(row, cell);
      if (!control) return L"(none)";
      return toolTip ? std::wstring(control->GetToolTip()) : std::wstring(control->GetText());
    }
    return L"(no row)";
  }
  // What a counter pair shows: the text of its visible label, "" when both are hidden.
  std::wstring Counter(const UiWindow& ui, const wchar_t* small, const wchar_t* large) const {
    // The plus sign is added here to tell which label is showing and is not read from the control:
    // 9 in the small label gives "9", 12 in the large one gives "+12". If both were visible, the
    // small one would win.
    if (ui.Control(small).Visible()) return ui.Control(small).Text();
    if (ui.Control(large).Visible()) return L"+" + ui.Control(large).Text();
    return L"";
  }
  void PostNotice(const UiWindow& ui, const Json::Value& value) {
    // The message is handled in the Pump below, after PostMessageW has returned, so it must carry
    // a heap copy and not the caller's value. The test never deletes that copy. A failed ASSERT
    // here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(PostMessageW(ui.hwnd(), CZTMainDlg::kOrderMessage, reinterpret_cast<WPARAM>(new Json::Value(value)), 0));
    UiDriver::Pump();
  }
  static std::wstring List(const std::vector<std::pair<std::wstring, Json::Value>>& orders) {
    // Starting from an object value makes an empty list come out as "{}" and not as "null".
    // JsonCpp keeps members sorted by key as text, so the order in which the pairs are given does
    // not reach the reply, and of two equal ids the later one stands.
    Json::Value root(Json::objectValue);
    for (const auto& [id, order] : orders) root[WideToAnsi(id)] = order;
    return Text(root);
  }
  // The server writes its texts in the system code page, as they are.
  static std::wstring Text(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["emitUTF8"] = true;
    return AnsiToWide(Json::writeString(writer, value));
  }
  // An order in a list reply differs from a change record: its keys are visitTime and TaskStatus
  // where Change has visitDateTime and taskState, and its texts are not base64. Without a servicer
  // the key is left out altogether, not sent empty.
  static Json::Value Order(const std::wstring& company, const std::wstring& status, const std::wstring& servicer = L"") {
    Json::Value order;
    order["companyName"] = WideToAnsi(company);
    order["problemType"] = WideToAnsi(L"网络");
    order["visitTime"] = "2026-12-28 10:00";
    order["TaskStatus"] = WideToAnsi(status);
    if (!servicer.empty()) order["servicerName"] = WideToAnsi(servicer);
    return order;
  }

  // Points into the current window and is not owned here. It is stale once m_window is reset,
  // until the next window's list object is fetched.
  CZTBillListUI* m_bills = nullptr;
};

TEST_F(OrderListsTest, ListRepliesShowOrdersNewestFirstWithTheirCounters) {
  UiWindow ui = OpenWithOrders();
  EXPECT_EQ(ui.Control(L"combo_billtype").CurSel(), 0);
  // Both lists are asked for only with the visit right.
  m_web.specs.clear();
  m_window->RequestOrderLists(false);
  EXPECT_TRUE(m_web.specs.empty());
  m_window->RequestOrderLists(true);
  EXPECT_EQ(m_web.Pages(), (std::vector<std::string>{"getUntreatedOrderList.php", "getSendOrderList.php"}));
  m_window->OnGetUntreatedOrderList(Reply(true, {List({{L"9", Order(L"甲公司", L"待派")},
                                                       {L"10", Order(L"乙公司", L"待派")},
                                                       {L"100", Order(L"丙公司", L"待派")}})}));
  m_window->OnGetSendOrderList(Reply(true, {List({{L"200", Order(L"丁公司", L"已派", L"张三")}})}));
  // This is numeric order, highest id first. The reply itself lists the ids sorted as text, 10,
  // 100, 9, so neither keeping that order nor reversing it would give 100, 10, 9.
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"100", L"10", L"9"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"10", L"text_companyname"), L"乙公司");
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"10", L"text_companyname", true), L"乙公司");
  EXPECT_EQ(Dispatched(ui), (std::vector<std::wstring>{L"200"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kDispatchListName, L"200", L"text_support"), L"张三");
  EXPECT_EQ(Counter(ui, L"waitdeal_count", L"waitdeal_count1"), L"3");
  EXPECT_EQ(Counter(ui, L"areadlydispatch_count", L"areadlydispatch_count1"), L"1");
  // The visit counter is the sum of both lists: 3 waiting and 1 dispatched make 4.
  EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), L"4");

  // The operation buttons ask for the dispatch window of their order.
  m_window->ShowPage(CZTMainDlg::kPageVisit);
  UiDriver::Pump();
  // Every row has a button of this name, so it is picked by its tag, which is the address of its
  // order. Index 1 follows the rows 100, 10, 9 and so means order 10, the number expected in the
  // title.
  EXPECT_TRUE(ui.Control(L"bill_operation", reinterpret_cast<UINT_PTR>(m_bills->GetWaitDealOrders()[1])).Click());
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(UiDriver::FindWindow(L"CZTDispatchDlg").Control(L"label_title").Text(), L"上门任务 10");
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTDispatchDlg").Close());
  UiDriver::Pump();

  // An empty dispatched reply changes nothing; an empty wait-deal reply empties its list.
  m_window->OnGetSendOrderList(Reply(true, {L""}));
  // Only an empty text is passed over like this. The object "{}" does clear the dispatched list,
  // as the counter test below relies on.
  EXPECT_EQ(Dispatched(ui), (std::vector<std::wstring>{L"200"}));
  m_window->OnGetUntreatedOrderList(Reply(true, {L""}));
  EXPECT_TRUE(WaitDeal(ui).empty());
  EXPECT_EQ(Counter(ui, L"waitdeal_count", L"waitdeal_count1"), L"");
  EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), L"1");
  // A failed reply changes no list and enables its refresh button again.
  ui.Control(L"bill_refresh_dispatch").get()->SetEnabled(false);
  // The failed reply carries a well-formed order, 300, so its absence from the list shows that the
  // result flag was obeyed and not merely that there was nothing to add. The button was disabled
  // by hand to make its return visible.
  m_window->OnGetSendOrderList(Reply(false, {List({{L"300", Order(L"戊公司", L"已派")}})}));
  EXPECT_EQ(Dispatched(ui), (std::vector<std::wstring>{L"200"}));
  EXPECT_TRUE(ui.Control(L"bill_refresh_dispatch").Enabled());
}

TEST_F(OrderListsTest, ChangesMoveUpdateAndRemoveOrdersAsTheTypeFilterAllows) {
  // Selection 0 lets all types through; selections 1 to 3 admit only the listType of the same
  // number. Types 1 to 3 belong in the wait-deal list, 4 moves an order to the dispatched list and
  // 5 removes it from both. As the cases with filter 1 show, types 4 and 5 act whatever type is
  // selected.
  struct Case {
    const char* what;
    int filter;  // selection of "combo_billtype"
    Json::Value change;
    std::vector<std::wstring> waitDeal, dispatched;
    std::wstring status;  // of order 10 in the list it ends in
  };
  // At the start: wait-deal 10 and 9, dispatched 20.
  const std::vector<Case> cases = {
      {"a new order of the filtered type", 2, Change(2, "11", L"新公司", L"待派"), {L"11", L"10", L"9"}, {L"20"}, L"待派"},
      {"a new order while all types show", 0, Change(3, "11", L"新公司", L"待派"), {L"11", L"10", L"9"}, {L"20"}, L"待派"},
      {"a change of another type than the filter's", 1, Change(2, "20", L"x", L"待派"), {L"10", L"9"}, {L"20"}, L"待派"},
      {"a type outside 1 to 3 while filtered", 1, Change(0, "11", L"x", L"待派"), {L"10", L"9"}, {L"20"}, L"待派"},
      {"a changed order keeps its row", 0, Change(1, "10", L"改名公司", L"处理中"), {L"10", L"9"}, {L"20"}, L"处理中"},
      {"a dispatched order in the wait-deal list moves", 1, Change(4, "10", L"x", L"已派"), {L"9"}, {L"20", L"10"},
       L"已派"},
      {"a dispatched order already listed is updated", 0, Change(4, "20", L"x", L"已派"), {L"10", L"9"}, {L"20"}, L"待派"},
      {"a dispatched order taken back to the wait-deal list", 0, Change(1, "20", L"x", L"待派"), {L"20", L"10", L"9"},
       {}, L"待派"},
      {"a withdrawn order leaves both lists", 1, Change(5, "10", L"x", L""), {L"9"}, {L"20"}, L"(no row)"},
      {"a withdrawn order that is nowhere", 0, Change(5, "77", L"x", L""), {L"10", L"9"}, {L"20"}, L"待派"},
  };
  // A change alters the lists for good, so each case gets its own window and starts again from 10
  // and 9 waiting and 20 dispatched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiWindow ui = OpenWithOrders();
    m_window->OnGetUntreatedOrderList(
        Reply(true, {List({{L"9", Order(L"甲公司", L"待派")}, {L"10", Order(L"乙公司", L"待派")}})}));
    m_window->OnGetSendOrderList(Reply(true, {List({{L"20", Order(L"丁公司", L"待派", L"张三")}})}));
    // The filter is looked at when a change is applied, so it has to be selected before
    // ApplyOrderChange and after the lists are filled.
    ui.Control(L"combo_billtype").as<DuiLib::CComboUI>(L"Combo")->SelectItem(c.filter, false, false);
    m_bills->ApplyOrderChange(L"", c.change, true);
    EXPECT_EQ(WaitDeal(ui), c.waitDeal);
    EXPECT_EQ(Dispatched(ui), c.dispatched);
    // Order 10 is looked up where the case says it ends. When it moves, that is the dispatched
    // list {20, 10}; when it is withdrawn it is in neither, the wait-deal list is searched, and
    // Cell answers "(no row)".
    const bool inDispatched = std::find(c.dispatched.begin(), c.dispatched.end(), L"10") != c.dispatched.end();
    EXPECT_EQ(Cell(ui, inDispatched ? CZTBillListUI::kDispatchListName : CZTBillListUI::kWaitDealListName, L"10",
                   L"text_status"),
              c.status);
    EXPECT_EQ(m_bills->GetWaitDealCount(), static_cast<int>(c.waitDeal.size()));
    EXPECT_EQ(m_bills->GetDispatchCount(), static_cast<int>(c.dispatched.size()));
    // The bare number is enough here because no case ends with more than 4 orders, so the small
    // label shows it and Counter adds no plus sign.
    EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), std::to_wstring(c.waitDeal.size() + c.dispatched.size()));
    // The close is requested first and its messages are pumped while the window object still
    // exists; only then is the object released. From here m_bills is stale until the next
    // OpenWithOrders.
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
}

TEST_F(OrderListsTest, ATextChangeIsReadAsItStandsAndNothingChangesWithoutTheTypeFilter) {
  UiWindow ui = OpenWithOrders();
  m_window->OnGetUntreatedOrderList(Reply(true, {List({{L"10", Order(L"乙公司", L"待派")}})}));
  const std::wstring text = Text(Change(1, "10", L"明文公司", L"处理中", false));
  // With false as the last argument the change is read from the text and its fields are taken
  // unencoded; the JSON value is unused and may be null. With true it is the other way round: the
  // value counts and its texts are base64.
  m_bills->ApplyOrderChange(text, Json::Value(), false);
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"10", L"text_companyname"), L"明文公司");
  // The tooltip keeps what the row was built with.
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"10", L"text_companyname", true), L"乙公司");

  DuiLib::CControlUI* filter = ui.Control(L"combo_billtype").get();
  // The DuiLib container destroys a child it removes unless told otherwise, so the filter pointer
  // must not be used after this line.
  static_cast<DuiLib::CContainerUI*>(filter->GetParent()->GetInterface(L"Container"))->Remove(filter);
  // Type 5 would take order 10 off the list at any filter setting, so the row that stays shows
  // that the change stopped at the missing combo box.
  m_bills->ApplyOrderChange(L"", Change(5, "10", L"", L""), true);
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"10"}));
}

TEST_F(OrderListsTest, CountersShowSmallAndLargeNumbersAndHideAtZero) {
  UiWindow ui = OpenWithOrders();
  struct Case {
    int waitDeal, dispatched;
    std::wstring waitDealShown, dispatchedShown, visitShown;
  };
  // The step from small to large label lies between 9 and 10. The second half of the 9 and 3 case
  // shows that each counter decides for itself: both lists stay small while their sum, 12, is
  // already large.
  const Case cases[] = {
      {0, 0, L"", L"", L""},
      {1, 0, L"1", L"", L"1"},
      {9, 3, L"9", L"3", L"+12"},
      {10, 0, L"+10", L"", L"+10"},
      {150, 0, L"+150", L"", L"+150"},
  };
  // All cases share one window, so each reply has to replace the rows of the case before it
  // completely.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.waitDeal << " and " << c.dispatched);
    std::vector<std::pair<std::wstring, Json::Value>> waitDeal, dispatched;
    // Waiting ids start at 1000 and dispatched ids at 2000; with at most 150 orders the ranges
    // never meet, so no order is in both lists.
    for (int i = 0; i < c.waitDeal; ++i) waitDeal.emplace_back(std::to_wstring(1000 + i), Order(L"甲", L"待派"));
    for (int i = 0; i < c.dispatched; ++i) dispatched.emplace_back(std::to_wstring(2000 + i), Order(L"乙", L"已派", L"张三"));
    m_window->OnGetUntreatedOrderList(Reply(true, {waitDeal.empty() ? L"" : List(waitDeal)}));
    if (!dispatched.empty()) {
      m_window->OnGetSendOrderList(Reply(true, {List(dispatched)}));
    } else {
      // An empty text would leave the 3 dispatched orders of the previous case standing. An empty
      // object removes them.
      m_window->OnGetSendOrderList(Reply(true, {L"{}"}));
    }
    EXPECT_EQ(Counter(ui, L"waitdeal_count", L"waitdeal_count1"), c.waitDealShown);
    EXPECT_EQ(Counter(ui, L"areadlydispatch_count", L"areadlydispatch_count1"), c.dispatchedShown);
    EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), c.visitShown);
  }
  // Above 99 the large badge of a list gets room for the third digit, and keeps it.
  auto* large = ui.Control(L"waitdeal_count1").as<DuiLib::CLabelUI>(L"Label");
  ASSERT_NE(large, nullptr);
  // The case with 150 orders has to be the last one run before this, since it is the one that
  // takes the badge past 99.
  EXPECT_EQ(large->GetTextPadding().left, 5);
  EXPECT_EQ(large->GetTextPadding().bottom, 2);
  m_window->OnGetUntreatedOrderList(Reply(true, {List({{L"1", Order(L"甲", L"待派")}})}));
  EXPECT_EQ(large->GetTextPadding().left, 5);
}

TEST_F(OrderListsTest, NoticesShowForNewAndCancelledOrdersAndOpenTheirOrder) {
  UiWindow ui = OpenWithOrders();
  m_window->OnGetUntreatedOrderList(Reply(true, {List({{L"10", Order(L"乙公司", L"待派")}})}));
  m_window->OnGetSendOrderList(Reply(true, {List({{L"20", Order(L"丁公司", L"已派", L"张三")}})}));
  // Hidden on purpose, so that the visibility checked after the first notice can only come from
  // the notice.
  m_window->SetVisible(false);

  PostNotice(ui, Change(1, "30", L"新公司", L"待派"));
  EXPECT_TRUE(ui.Visible()) << "a notice shows the main window";
  UiWindow newOrder = UiDriver::FindWindow(L"CZTNotifyWindow");
  ASSERT_TRUE(newOrder);
  EXPECT_EQ(newOrder.Control(L"btn_title").Text(), L"上门任务提醒");
  EXPECT_EQ(newOrder.Control(L"text_content").RawText(), L"单号:30\r问题类型:打印机\r问题描述:卡纸");  // the rich edit keeps CR for LF
  // The notice is more than a message to the agent: the same change is applied to the lists, with
  // its base64 texts decoded, so order 30 is already in place when the notice appears.
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"30", L"10"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"30", L"text_companyname"), L"新公司");

  // Type 4 moves order 10 to the dispatched list, while the state text asking for cancellation
  // selects the other title and wording. The name in that sentence is originatorName, not the
  // servicer.
  PostNotice(ui, Change(4, "10", L"乙公司", L"申请取消"));
  UiWindow cancel = UiDriver::FindWindow(L"CZTNotifyWindow");
  ASSERT_TRUE(cancel);
  // Both notices are open and share a class name, so this makes sure the lookup found the newer
  // window and not the first one again.
  EXPECT_NE(cancel.hwnd(), newOrder.hwnd());
  EXPECT_EQ(cancel.Control(L"btn_title").Text(), L"取消上门任务提醒");
  EXPECT_EQ(cancel.Control(L"text_content").RawText(), L"客服王五申请取消单号为10的上门任务");
  EXPECT_EQ(Dispatched(ui), (std::vector<std::wstring>{L"20", L"10"}));

  // A withdrawn order gets no notice of its own; it leaves the lists.
  PostNotice(ui, Change(5, "20", L"丁公司", L"撤回"));
  // The lookup still ends at the cancellation notice, so the withdrawal has opened no newer
  // window.
  EXPECT_EQ(UiDriver::FindWindow(L"CZTNotifyWindow").hwnd(), cancel.hwnd());
  EXPECT_EQ(Dispatched(ui), (std::vector<std::wstring>{L"10"}));
  ASSERT_EQ(m_bills->GetNotices().size(), 2u);
  // Each notice records the list its order went to, and the notices are kept in the order they
  // arrived. Withdrawing order 20 touches neither of them.
  EXPECT_EQ(m_bills->GetNotices()[0]->listName, L"WaitDeal");
  EXPECT_EQ(m_bills->GetNotices()[1]->listName, L"AreadlyDispatch");

  // A click on the notice opens its order and closes the notice.
  ASSERT_TRUE(newOrder.Control(L"btn_title").Click());
  EXPECT_FALSE(newOrder.Exists());
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(UiDriver::FindWindow(L"CZTDispatchDlg").Control(L"label_title").Text(), L"上门任务 30");
  // The clicked notice has left the collection, so the cancellation notice for order 10 has moved
  // from index 1 to index 0.
  ASSERT_EQ(m_bills->GetNotices().size(), 1u);
  EXPECT_EQ(m_bills->GetNotices()[0]->orderId, L"10");
  // The other notice is still open when the window goes: it is closed with the lists.
}

TEST_F(OrderListsTest, BadJsonIsLoggedAndShownOrDroppedNeverFollowed) {
  UiWindow ui = OpenWithOrders();
  // rows holds the ids expected after the reply, and logLine is null where the reply is acceptable
  // and no particular line is looked for.
  struct Case {
    const char* what;
    std::wstring reply;
    std::vector<std::wstring> rows;
    const wchar_t* logLine;
  };
  // A bad part costs only itself: order 10 is left out while 11 beside it is shown, and order 12
  // keeps its row with the unreadable fields empty. For the deep nesting, JsonCpp's reader throws
  // at its depth limit instead of returning false, so that case needs the exception caught.
  const std::vector<Case> cases = {
      {"not JSON", L"APIResult", {}, L"wait-deal list is not JSON"},
      {"an array", L"[{\"companyName\":\"x\"}]", {}, L"wait-deal list is not a JSON object"},
      {"a string", L"\"10\"", {}, L"wait-deal list is not a JSON object"},
      {"nesting past the parser's limit", std::wstring(5000, L'[') + std::wstring(5000, L']'), {},
       L"wait-deal list is not JSON"},
      {"an order that is no object", LR"({"10":"x","11":{"companyName":"y"}})", {L"11"},
       L"order 10 is not an object, left out"},
      {"fields of the wrong type", LR"({"12":{"companyName":["x"],"problemType":{"a":1},"visitTime":7,"TaskStatus":true}})",
       {L"12"}, L"order 12 has fields of the wrong type, shown empty: companyName, problemType"},
      {"missing fields", LR"({"13":{}})", {L"13"}, nullptr},
      {"markup in a name", LR"({"14":{"companyName":"<b>x</b>{c #FF0000}"}})", {L"14"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_window->OnGetUntreatedOrderList(Reply(true, {c.reply}));
    EXPECT_EQ(WaitDeal(ui), c.rows);
    if (c.logLine) {
      EXPECT_NE(Log().find(c.logLine), std::wstring::npos) << Log();
    }
  }
  // Order 14 is still listed from the last case. Its name comes back character for character, with
  // neither the tags nor the color code taken as formatting.
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"14", L"text_companyname"), L"<b>x</b>{c #FF0000}");
  // Simple values are turned into text, so 7 shows as "7" and true as "true"; only arrays and
  // objects leave a field empty. This reply also leaves order 12 in the list for the changes that
  // follow.
  m_window->OnGetUntreatedOrderList(Reply(true, {LR"({"12":{"companyName":["x"],"visitTime":7,"TaskStatus":true}})"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"12", L"text_visittime"), L"7");
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"12", L"text_status"), L"true");

  // Changes and notices: each dropped or shown with its unreadable parts empty.
  Json::Value noId = Change(1, "", L"x", L"待派");
  Json::Value badBase64 = Change(1, "15", L"x", L"待派");
  badBase64["companyName"] = "@@@@";
  Json::Value typeAsText = Change(1, "16", L"y", L"待派");
  typeAsText["listType"] = "1";
  // Built as a withdrawal of order 12. Once its type is an array it counts as 0, and with all
  // types selected it merely updates the row instead of removing it.
  Json::Value typeAsArray = Change(5, "12", L"y", L"");
  typeAsArray["listType"] = Json::Value(Json::arrayValue);
  m_bills->ApplyOrderChange(L"", noId, true);
  m_bills->ApplyOrderChange(L"", badBase64, true);
  m_bills->ApplyOrderChange(L"", typeAsText, true);
  m_bills->ApplyOrderChange(L"", typeAsArray, true);  // type 0: kept in the wait-deal list
  m_bills->ApplyOrderChange(L"{\"custServeId\":", Json::Value(), false);
  m_bills->ApplyOrderChange(L"[1,2]", Json::Value(), false);
  m_bills->ApplyOrderChange(std::wstring(100000, L'{'), Json::Value(), false);
  // The change without an id and the three broken texts add nothing. Order 15 is added with an
  // empty company name, and 16 is added because the text "1" is accepted as type 1.
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"16", L"15", L"12"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"15", L"text_companyname"), L"");
  const std::wstring log = Log();
  for (const wchar_t* line : {L"order change without \"custServeId\", ignored",
                              L"order change 15: unreadable fields shown empty: companyName (not base64)",
                              L"order change is not JSON", L"order change is not a JSON object, ignored"}) {
    EXPECT_NE(log.find(line), std::wstring::npos) << WideToUtf8(line);
  }
  for (const Json::Value& notice : {Json::Value(Json::arrayValue), Json::Value("text"), Json::Value(7), Json::Value()}) {
    PostNotice(ui, notice);
  }
  // This covers the earlier changes too: orders 15 and 16 were new, but they were applied directly
  // through m_bills, and only the posted message opens a notice.
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTNotifyWindow"));
  EXPECT_NE(Log().find(L"order notice is not a JSON object, ignored"), std::wstring::npos);
  // A stray tag on an operation button is not taken for an order.
  DuiLib::CControlUI* button = ui.Control(L"bill_operation", reinterpret_cast<UINT_PTR>(m_bills->GetWaitDealOrders()[0])).get();
  ASSERT_NE(button, nullptr);
  // The tag normally holds an order's address, and this number is none. The handler therefore has
  // to compare the tag with the orders it knows before using it as a pointer.
  button->SetTag(0x1234);
  DuiLib::TNotifyUI click;
  click.sType = DUI_MSGTYPE_CLICK;
  click.pSender = button;
  m_bills->Notify(click);
  EXPECT_EQ(Log().find(L"dispatch window asked for order"), std::wstring::npos);
}

// The client requires a callback object for its ready signal. The test ignores the signal because
// its wait loop calls ProcessResults on every pass anyway.
struct NoReadyNotice : CZTInteractToWebCallback {
  void OnWebResultReady() override {}
};

// Both arguments are JSON texts placed unchanged after the "APIResult;00;" head. The default reply
// answers the window's other requests, so a scenario only has to describe the two order lists.
std::string OrderListScenario(const std::string& waitDeal, const std::string& dispatched) {
  Json::Value routes(Json::arrayValue);
  Json::Value untreated;
  untreated["path"] = "/vmt2016/ztapi/getUntreatedOrderList.php";
  untreated["query"]["Type"] = "AllTask";
  untreated["reply"] = "APIResult;00;" + waitDeal + ";";
  routes.append(untreated);
  Json::Value sent;
  sent["path"] = "/vmt2016/ztapi/getSendOrderList.php";
  sent["reply"] = "APIResult;00;" + dispatched + ";";
  routes.append(sent);
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

TEST_F(OrderListsTest, MainWindowProcessesOrdersFromTheWebApiAreRefreshedNewChangedAndClosed) {
  testing_support::WebApiServer server(AppFile("web"));
  ASSERT_TRUE(server.Start(OrderListScenario(
      R"({"9":{"companyName":"Acme","problemType":"Printer","visitTime":"2026-12-28 09:00","TaskStatus":"open"},)"
      R"("10":{"companyName":"Birch","problemType":"Network","visitTime":"2026-12-28 10:00","TaskStatus":"open"}})",
      R"({"20":{"companyName":"Cedar","problemType":"Mail","visitTime":"2026-12-29 08:00","TaskStatus":"sent",)"
      R"("servicerName":"Lee"}})")));
  // Declared before the client, and so destroyed after it; the client holds only a pointer to it.
  NoReadyNotice notice;
  CZTInteractToWeb web(Utf8ToWide(server.host()), true);
  web.SetCallback(&notice);
  ASSERT_TRUE(web.Start());
  ZTMainDlgParts parts;
  parts.profile = m_self.get();
  parts.web = &web;
  // The window is assembled by hand here because it must talk to the real client instead of the
  // recording one that other tests inspect through m_web.
  m_window = std::make_unique<CZTMainDlg>(parts, 0, &m_owner);
  m_owner.onFinal = [this] { m_window.reset(); };
  ASSERT_TRUE(m_window->Build());
  m_window->SetVisible(true);
  m_window->ShowPage(CZTMainDlg::kPageVisit);
  UiWindow ui(m_window->Handle());
  m_bills = m_window->GetBillListUI();
  // Server results reach the window only when ProcessResults is called on this thread. Each pass
  // therefore delivers the results, then pumps the messages, then tests the condition, for at most
  // 20 seconds.
  auto pumpUntil = [&](const std::function<bool()>& cond) {
    return testing_support::WaitFor(
        [&] {
          web.ProcessResults();
          UiDriver::Pump();
          return cond();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(1));
  };

  // The agent list's first answer asks for both lists (the agent has the visit right).
  ASSERT_TRUE(pumpUntil([&] { return WaitDeal(ui).size() == 2 && Dispatched(ui).size() == 1; }));
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"10", L"9"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kDispatchListName, L"20", L"text_support"), L"Lee");
  EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), L"3");

  // Order 9 was closed, 10 changed and 11 is new; 20 was withdrawn.
  ASSERT_TRUE(server.SetScenario(OrderListScenario(
      R"({"10":{"companyName":"Birch","problemType":"Network","visitTime":"2026-12-28 10:00","TaskStatus":"doing"},)"
      R"("11":{"companyName":"Dune","problemType":"Screen","visitTime":"2026-12-30 09:00","TaskStatus":"open"}})",
      "{}")));
  ASSERT_TRUE(ui.Control(L"bill_refresh_waitdeal").Click());
  // The dispatched list has its own tab, which is selected before the refresh button on it is
  // clicked.
  ASSERT_TRUE(ui.Control(L"opt_areadlydispatch").Click());
  ASSERT_TRUE(ui.Control(L"bill_refresh_dispatch").Click());
  ASSERT_TRUE(pumpUntil([&] { return WaitDeal(ui).size() == 2 && m_bills->GetDispatchCount() == 0; }));
  // A refresh replaces the list and does not merge into it: 9 is missing from the new reply and
  // disappears, 11 is added, and 10 stays with its new status.
  EXPECT_EQ(WaitDeal(ui), (std::vector<std::wstring>{L"11", L"10"}));
  EXPECT_EQ(Cell(ui, CZTBillListUI::kWaitDealListName, L"10", L"text_status"), L"doing");
  EXPECT_TRUE(Dispatched(ui).empty());
  EXPECT_EQ(Counter(ui, L"visit_count", L"visit_count2"), L"2");
  size_t lists = 0;
  for (const Json::Value& request : server.Requests()) {
    lists += request["path"].asString() == "/vmt2016/ztapi/getUntreatedOrderList.php" ? 1 : 0;
  }
  // One request came from the start of the window and one from the refresh click, so neither was
  // repeated while waiting.
  EXPECT_EQ(lists, 2u);
  m_window->CloseWindow(true);
  UiDriver::Pump();
  // The window was given a pointer to the local client, so it has to be gone before the client is
  // stopped and leaves scope. If onFinal has already released it during the pump, this reset does
  // nothing.
  m_window.reset();
  web.Stop();
}

}  // namespace
}  // namespace main_test
