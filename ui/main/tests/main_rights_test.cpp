// The agents' rights from the web API: only an answer that names the agent's own client id with
// the add-task code shows "btn_addtask"; every other answer, and a failed request, grants nothing.
#include "ui/main/tests/main_fixture.h"

#include "foundation/string_helpers.h"

namespace main_test {
namespace {

// Each case gets a fresh window and blank rights, and its reply goes straight into
// OnGetSupporterPower, so no web request decides the outcome.
TEST_F(MainWindowTest, TheAddTaskButtonFollowsTheAgentsOwnRightsAndFailsClosed) {
  // Also used with ok = false below: the same text that grants in the first case must grant
  // nothing when the request failed.
  const std::wstring granted = LR"({"5001":{"power":["01020304","02060105"]},"5002":{"power":[]}})";
  struct Case {
    const char* what;
    ZTWebResult reply;
    // Expected both for the button and for HasRight on the agent's id.
    bool shown;
    const wchar_t* logLine;  // nullptr: no line asked for
  };
  // Id and code must match exactly as strings: " 5001" with a leading space, the number 2060105
  // and "02060105 " with a trailing space all grant nothing.
  const Case cases[] = {
      {"the own key with the code", Reply(true, {granted}), true, nullptr},
      {"the code among other agents' keys", Reply(true, {LR"({"7":{"power":["x"]},"5001":{"power":["02060105"]}})"}),
       true, nullptr},
      {"the own key without the code", Reply(true, {LR"({"5001":{"power":["01020304"]}})"}), false, nullptr},
      {"an empty answer", Reply(true, {L""}), false, L"GetSupportPower: empty answer, no rights granted"},
      {"no items at all", Reply(true, {}), false, L"GetSupportPower: empty answer, no rights granted"},
      {"an empty JSON object", Reply(true, {L"{}"}), false, nullptr},
      {"another agent's key only", Reply(true, {LR"({"5002":{"power":["02060105"]}})"}), false, nullptr},
      {"a key of another form", Reply(true, {LR"({"f00005001":{"power":["02060105"]}," 5001":{"power":["02060105"]}})"}),
       false, nullptr},
      {"an empty power list", Reply(true, {LR"({"5001":{"power":[]}})"}), false, nullptr},
      {"no power member", Reply(true, {LR"({"5001":{"rights":["02060105"]}})"}), false, nullptr},
      {"a failed request carrying a granting answer", Reply(false, {granted}), false, L"GetSupportPower Fail"},
      {"text that is not JSON", Reply(true, {L"APIResult;01;"}), false,
       L"GetSupportPower: answer is not a JSON object, rights unchanged"},
      {"a JSON array", Reply(true, {LR"(["5001","02060105"])"}), false,
       L"GetSupportPower: answer is not a JSON object, rights unchanged"},
      {"nesting past the parser's limit", Reply(true, {std::wstring(5000, L'[')}), false,
       L"GetSupportPower: answer is not a JSON object, rights unchanged"},
      {"a code as a bare string", Reply(true, {LR"({"5001":{"power":"02060105"}})"}), false, nullptr},
      {"an agent's value that is no object", Reply(true, {LR"({"5001":["02060105"]})"}), false, nullptr},
      {"codes of other types", Reply(true, {LR"({"5001":{"power":[2060105,null,{"02060105":1},["02060105"]]}})"}),
       false, nullptr},
      {"a code of another form", Reply(true, {LR"({"5001":{"power":["2060105","02060105 "]}})"}), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The profile outlives the window. Without this reset the right granted by the second case
    // would still stand at "an empty answer", which takes nothing away, and the button would show.
    m_self->m_agentRights = ZTAgentRights{};
    UiWindow ui = Open();
    m_window->ShowPage(CZTMainDlg::kPageVisit);
    // Without this check a button that is visible from the start would pass the granting cases.
    EXPECT_FALSE(ui.Control(L"btn_addtask").Visible()) << "shown before any answer";
    m_window->OnGetSupporterPower(c.reply);
    UiDriver::Pump();
    EXPECT_EQ(ui.Control(L"btn_addtask").Visible(), c.shown);
    // The stored rights are checked apart from the button, so a window that only toggles the
    // control fails.
    EXPECT_EQ(m_self->m_agentRights.HasRight(L"5001"), c.shown);
    if (c.logLine) {
      EXPECT_NE(Log().find(c.logLine), std::wstring::npos) << Log();
    }
    // Closing for good posts the final message. The pump delivers it and the owner drops the
    // window, so the next case starts without the old one.
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
}

// One window takes all the answers, so each step starts from the rights the previous steps left
// and their order matters.
TEST_F(MainWindowTest, ALaterRightsAnswerReplacesTheAgentsCodesButAnUnreadableOneKeepsThem) {
  UiWindow ui = Open();
  m_window->ShowPage(CZTMainDlg::kPageVisit);
  struct Step {
    const wchar_t* answer;
    bool shown;
  };
  const Step steps[] = {
      {LR"({"5001":{"power":["02060105"]}})", true},
      {L"not json", true},  // unreadable: what was granted stays
      {L"", true},          // empty: nothing new granted, nothing taken
      {LR"({"5002":{"power":[]}})", true},  // another agent's entry leaves ours alone
      {LR"({"5001":{"power":[]}})", false},  // our own entry, now without the code
      {LR"({"5001":{"power":["02060105"]}})", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "answer " << WideToUtf8(step.answer));
    // Nothing is pumped before the button is read: it must have changed by the time the call
    // returns.
    m_window->OnGetSupporterPower(Reply(true, {step.answer}));
    EXPECT_EQ(ui.Control(L"btn_addtask").Visible(), step.shown);
  }
  // The last step left 5001 with the right, so false here shows that HasRight looks at the id
  // asked for; 5002 came only with an empty list.
  EXPECT_FALSE(m_self->m_agentRights.HasRight(L"5002"));
  EXPECT_FALSE(m_self->m_agentRights.HasRight(L""));
}

}  // namespace
}  // namespace main_test
