// The sliding notice, the hand-over tip and the ID list popup.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTIDListDlg.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/shell/CZTTransparentDlg.h"

namespace shell_test {
namespace {

// Tests three small windows that report back through callbacks: the notice that slides in at the
// screen corner, the tip shown during a hand-over, and the popup that lists further IDs. Each has
// an owner struct that stores the calls it gets, and the tests compare those lists after clicks, a
// loss of focus or virtual time. The closed callbacks pass the window's own pointer, so tests that
// check it keep the object alive and delete it afterwards. Slides and timeouts advance only
// through UiDriver::Advance.
struct NotifyOwner : CZTNotifyWindowCallback {
  std::vector<std::pair<std::wstring, uint16_t>> views;
  std::vector<bool> answers;
  std::vector<CZTNotifyWindow*> closed;
  void OnNotifyView(const std::wstring& key, uint16_t kind) override { views.emplace_back(key, kind); }
  void OnNotifyAnswer(bool agree) override { answers.push_back(agree); }
  void OnNotifyClosed(CZTNotifyWindow* window) override { closed.push_back(window); }
};

class NoticeTest : public ShellTest {
 protected:
  // The kind is fixed at 3, which is the number expected back in OnNotifyView. Key and address may
  // be empty, and which of them is filled decides what a click does.
  CZTNotifyWindow* Notice(NotifyOwner* owner, const std::wstring& key, const std::wstring& address, bool deleteSelf = true) {
    auto* notice = new CZTNotifyWindow(L"新的访客", L"访客正在等待", owner, key, 3, address, deleteSelf);
    notice->CreateWithStyle(nullptr, L"");
    return notice;
  }
};

TEST_F(NoticeTest, SlidesUpToTheCornerOfTheWorkArea) {
  // Layouts of other heights than the packed one: from loose files, without the archive.
  std::filesystem::remove(AppFile("skin/skin.zip"));
  // The store must forget the archive that was just removed; otherwise the loose layouts would not
  // be what it reads.
  DuiLib::CResourceStore::Instance().Reset();
  // The first area leaves a strip free at the bottom of the screen, the second at the left and
  // top, so a notice placed by screen size instead of work area would fail one of them.
  for (RECT area : {RECT{0, 0, 1920, 1040}, RECT{60, 40, 1920, 1080}}) {
    win32::testscreen::SetWorkArea(area);
    for (int height : {160, 161}) {
      WriteSkinFile("show_notify.xml", "<Window size=\"280," + std::to_string(height) +
                                           "\"><VerticalLayout><Button name=\"btn_title\"/></VerticalLayout></Window>");
      CZTNotifyWindow* notice = Notice(nullptr, L"", L"");
      UiWindow ui(notice->GetHWND());
      // The slide starts with the notice just below the work area, its top on the area's bottom
      // edge.
      EXPECT_EQ(ui.Rect().top, area.bottom);
      UiDriver::Advance(3000);
      EXPECT_EQ(ui.Rect().right, area.right);
      // An odd height ends one pixel higher: with a bottom of 1040, the notice of 160 stops at
      // 1040 and the one of 161 at 1039.
      EXPECT_EQ(ui.Rect().bottom, area.bottom - (height % 2));
      ui.Close();
    }
  }
}

TEST_F(NoticeTest, ClicksOpenTheAddressOrReportTheKey) {
  NotifyOwner owner;
  CZTNotifyWindow* keyed = Notice(&owner, L"visitor-17", L"");
  UiWindow keyedUi(keyed->GetHWND());
  EXPECT_FALSE(keyedUi.Control(L"btn_view").Visible());
  ASSERT_TRUE(keyedUi.Control(L"btn_title").Click());
  EXPECT_FALSE(keyedUi.Exists());
  EXPECT_EQ(owner.views, (std::vector<std::pair<std::wstring, uint16_t>>{{L"visitor-17", 3}}));

  CZTNotifyWindow* linked = Notice(&owner, L"visitor-18", L"http://orders.test/7", false);
  UiWindow linkedUi(linked->GetHWND());
  EXPECT_TRUE(linkedUi.Control(L"btn_view").Visible());
  ASSERT_TRUE(linkedUi.Control(L"btn_view").Click());
  EXPECT_FALSE(linkedUi.Exists());
  // Still one view, from the first notice: when there is an address, it is opened and the key is
  // not reported.
  EXPECT_EQ(owner.views.size(), 1u);
  ASSERT_EQ(m_shell.size(), 1u);
  EXPECT_EQ(m_shell[0].parameters, L"\"http://orders.test/7\"");
  // The first notice had the same owner and has closed too, but it deletes itself and is not in
  // this list. Only the notice that leaves deletion to its owner announced its closing.
  EXPECT_EQ(owner.closed, std::vector<CZTNotifyWindow*>{linked});
  delete linked;

  CZTNotifyWindow* bare = Notice(&owner, L"", L"");
  UiWindow bareUi(bare->GetHWND());
  // With neither key nor address a click on the title has nothing to do, and the notice stays
  // open.
  ASSERT_TRUE(bareUi.Control(L"btn_title").Click());
  EXPECT_TRUE(bareUi.Exists());
  // The test shows the button itself, as this notice was not set up to ask anything.
  bareUi.Control(L"btn_agree").get()->SetVisible(true);
  ASSERT_TRUE(bareUi.Control(L"btn_agree").Click());
  EXPECT_EQ(owner.answers, std::vector<bool>{true});
  EXPECT_FALSE(bareUi.Exists());
}

TEST_F(NoticeTest, AutoCloseRunsTheBarDownAndClosesOnTheFiftyFirstTick) {
  CZTNotifyWindow* notice = Notice(nullptr, L"k", L"");
  UiWindow ui(notice->GetHWND());
  UiDriver::Advance(3000);  // the slide is over
  notice->StartAutoClose();
  auto* bar = ui.Control(L"progress_time").as<DuiLib::CProgressUI>(L"Progress");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(ui.Control(L"hor_time").Visible());
  EXPECT_EQ(bar->GetValue(), 100);
  UiDriver::Advance(200);
  EXPECT_EQ(bar->GetValue(), 98);
  // The bar loses 2 for each tick of 200 ms, so 50 ticks take it from 100 to 0. The notice is
  // still there at 0, after 10 seconds, and closes on the next tick.
  UiDriver::Advance(200 * 49);
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_TRUE(ui.Exists());
  UiDriver::Advance(200);
  EXPECT_FALSE(ui.Exists());
}

struct TipOwner : CZTTransparentDlgCallback {
  int cancels = 0;
  std::vector<CZTTransparentDlg*> closed;
  void OnTransparentDlgClosed(CZTTransparentDlg* window) override { closed.push_back(window); }
  void OnTransparentDlgCancel() override { ++cancels; }
};

TEST_F(NoticeTest, TheHandOverTipCancelsOnlyBeforeItsResult) {
  for (bool withResult : {false, true}) {
    TipOwner owner;
    auto* tip = new CZTTransparentDlg(owner);
    tip->CreateWithStyle(nullptr, L"");
    UiWindow ui(tip->GetHWND());
    EXPECT_EQ(ui.Control(L"text_tip").Text(), L"正在转接，请稍后......");
    if (withResult) tip->ShowTip(L"转接成功！");
    ASSERT_TRUE(ui.Control(L"closebtn").Click());
    // Closing the tip while the hand-over is pending counts as a cancel; once ShowTip has given a
    // result, the same button just closes it.
    EXPECT_EQ(owner.cancels, withResult ? 0 : 1);
    EXPECT_EQ(owner.closed, std::vector<CZTTransparentDlg*>{tip});
    delete tip;
  }
  TipOwner owner;
  auto* tip = new CZTTransparentDlg(owner);
  tip->CreateWithStyle(nullptr, L"");
  tip->ShowTip(L"first");
  UiDriver::Advance(2000);
  tip->ShowTip(L"转接成功！");  // restarts the three seconds
  EXPECT_EQ(UiWindow(tip->GetHWND()).Control(L"text_tip").Text(), L"转接成功！");
  // The second ShowTip came at 2000 ms, so the tip closes at 5000. This step reaches 4999, well
  // past the 3000 at which the first timer would have ended.
  UiDriver::Advance(2999);
  EXPECT_TRUE(owner.closed.empty());
  UiDriver::Advance(1);
  EXPECT_EQ(owner.closed.size(), 1u);
  // Running out of time is a plain closing, not a cancel.
  EXPECT_EQ(owner.cancels, 0);
  delete tip;
}

struct IdOwner : CZTIDListDlgCallback {
  std::vector<std::pair<std::wstring, std::wstring>> chosen;
  std::vector<CZTIDListDlg*> closed;
  void OnIDListClosed(CZTIDListDlg* popup) override { closed.push_back(popup); }
  void OnIDChosen(const std::wstring& id, const std::wstring& text) override { chosen.emplace_back(id, text); }
};

TEST_F(NoticeTest, TheIdListShowsTheFurtherIdsAndHandsOneBack) {
  struct Case {
    std::map<std::wstring, std::wstring> ids;
    bool withRecord;
    int height;
    std::vector<std::wstring> rows;
  };
  // The map is sorted by ID and its first entry is left out of the list, so three IDs give two
  // rows. The height is 12 plus 30 for each row: 12 + 2 * 30 = 72. A single ID, or no record at
  // all, leaves an empty popup of 12.
  const Case cases[] = {
      {{{L"100000001", L"前台"}, {L"100000002", L"财务室"}, {L"100000003", L"仓库"}}, true, 72,
       {L"100000002 | 财务室 | 连接", L"100000003 | 仓库 | 连接"}},
      {{{L"100000001", L"前台"}}, true, 12, {}},
      {{}, false, 12, {}},
  };
  for (const Case& c : cases) {
    IdOwner owner;
    // The record points to the map in the table, which outlives the popup.
    ZTIDListRecord record{&c.ids, L"星光贸易"};
    auto* popup = new CZTIDListDlg(c.withRecord ? &record : nullptr, 300, 200, &owner);
    popup->CreateWithStyle(nullptr, L"");
    UiWindow ui(popup->GetHWND());
    EXPECT_EQ(ui.Rect().right - ui.Rect().left, 320);
    EXPECT_EQ(ui.Rect().bottom - ui.Rect().top, c.height);
    EXPECT_EQ(ui.Rect().left, 300);
    EXPECT_EQ(ui.Control(L"ID_list").Rows(), c.rows);
    if (!c.rows.empty()) {
      auto* list = ui.Control(L"ID_list").as<DuiLib::CListUI>(L"List");
      // Row 0 of the list is the second ID of the map, so connecting hands back 100000002 with a
      // text made of the ID, the record's name and the ID's own name in brackets.
      ASSERT_TRUE(UiControl(list->GetItemAt(0), popup->GetHWND()).Child(L"ID_connect").Click());
      EXPECT_EQ(owner.chosen, (std::vector<std::pair<std::wstring, std::wstring>>{
                                  {L"100000002", L"100000002 星光贸易(财务室)"}}));
      EXPECT_TRUE(ui.Exists());  // the owner decides
    }
    ::SetFocus(popup->GetHWND());
    ::SetFocus(nullptr);  // the focus goes elsewhere
    // The popup was given the focus first so that it had one to lose; pumping then lets it handle
    // the loss and close.
    UiDriver::Pump();
    EXPECT_FALSE(ui.Exists());
    EXPECT_EQ(owner.closed, std::vector<CZTIDListDlg*>{popup});
    delete popup;
  }
}

}  // namespace
}  // namespace shell_test
