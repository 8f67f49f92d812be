// The chooser of a proxy customer's account: the main client and the children its "connected"
// message lists, the row clicked last reported by OK, and every way out reported once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "ui/chat/CZTSelectProxyChildDlg.h"

namespace chat_test {
namespace {

// Opens the chooser on a message built by hand, clicks as a user would and compares the owner's
// callback calls, recorded as text in the order they came. Each way out gives its result first and
// "final" last, and the owner deletes the dialog in that last callback. After a closing click a
// test therefore reads only the recorded calls and the window handle, not the dialog. The
// fixture's one owner serves every dialog a test opens, so the looping tests clear its calls
// before each round.
struct ChooserOwner : CZTSelectProxyChildDlgCallback {
  std::vector<std::wstring> calls;
  void OnProxyChildChosen(const std::wstring& uniqueId) override { calls.push_back(L"chosen " + uniqueId); }
  void OnProxyChildCancelled() override { calls.push_back(L"cancelled"); }
  void OnSelectProxyChildDlgFinal(CZTSelectProxyChildDlgInterface* dialog) override {
    calls.push_back(L"final");
    delete dialog;
  }
};

class SelectProxyChildTest : public ChatWindowTest {
 protected:
  UiWindow Open(const std::wstring& message) {
    auto* dialog = new CZTSelectProxyChildDlg(false, L"123456789", message, &m_owner);
    EXPECT_TRUE(dialog->CreateWithStyle(nullptr, L""));
    dialog->ShowWindow(true);
    UiDriver::Pump();
    return UiWindow(dialog->GetHWND());
  }
  // Each item follows a separator, so an empty list gives the bare header, which the first count
  // case relies on.
  static std::wstring Message(const std::vector<std::wstring>& items) {
    std::wstring text = L"header:connected";
    for (const std::wstring& item : items) text += GetItemSeparator() + item;
    return text;
  }
  ChooserOwner m_owner;
};

TEST_F(SelectProxyChildTest, ListsTheMainClientAndItsChildrenAndReportsTheRowClickedLast) {
  // Three children announced, two listed, the second without its text.
  UiWindow ui = Open(Message({L"version:3.4", L"child_count:3", L"child_unique_id_0:200000001",
                              L"child_info_0:财务部", L"child_unique_id_1:200000002"}));
  UiControl list = ui.Control(L"list_child");
  // The count sets the rows, not the items found: 3 children plus the main client make 4. Child 2
  // has neither id nor text and still gets its blank row.
  EXPECT_EQ(list.Rows(), (std::vector<std::wstring>{L"123456789 | 主客户端", L"200000001 | 财务部",
                                                     L"200000002 | ", L" | "}));
  ASSERT_TRUE(list.Select(2));
  ASSERT_TRUE(list.Select(1));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"chosen 200000001", L"final"}));
  EXPECT_FALSE(ui.Exists());
}

TEST_F(SelectProxyChildTest, OkWithoutAClickChoosesNothingAndTheCountIsReadAsTheCustomerSentIt) {
  struct Case {
    std::vector<std::wstring> items;
    size_t rows;
  };
  // The expected rows are the main client plus the count; a text that is no number and a negative
  // count both give 0 children. The last count does not fit 32 bits and ends at the limit
  // kMaxChildren.
  const Case cases[] = {
      {{}, 1},                         // no count: the main client alone
      {{L"child_count:0"}, 1},
      {{L"child_count:x7"}, 1},        // not a number
      {{L"child_count:-4"}, 1},
      {{L"child_count:99999999999"}, 1 + CZTSelectProxyChildDlg::kMaxChildren},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.empty() ? L"no items" : c.items[0]);
    m_owner.calls.clear();
    UiWindow ui = Open(Message(c.items));
    EXPECT_EQ(ui.Control(L"list_child").Rows().size(), c.rows);
    ASSERT_TRUE(ui.Control(L"btn_ok").Click());
    UiDriver::Pump();
    // OK without a click still reports a choice, with an empty id, and not a cancellation.
    EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"chosen ", L"final"}));
  }
}

TEST_F(SelectProxyChildTest, CancelCloseAndEscapeEachCancelOnce) {
  for (const wchar_t* way : {L"btn_cancel", L"btn_close", L"escape"}) {
    SCOPED_TRACE(way);
    m_owner.calls.clear();
    UiWindow ui = Open(Message({L"child_count:1", L"child_unique_id_0:200000001"}));
    // A row is chosen first, to show that cancelling drops it.
    ASSERT_TRUE(ui.Control(L"list_child").Select(1));
    if (std::wstring(way) == L"escape") {
      ASSERT_TRUE(ui.Key(VK_ESCAPE));
    } else {
      ASSERT_TRUE(ui.Control(way).Click());
    }
    UiDriver::Pump();
    EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"cancelled", L"final"}));
  }
}

}  // namespace
}  // namespace chat_test
