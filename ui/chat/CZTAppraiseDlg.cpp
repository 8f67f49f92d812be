/*
 * Fills a read-only appraisal window from the values given to the constructor and closes it on the
 * confirm button. OnInitWindow turns the score into option states and a text through kScoreLooks,
 * then sets the solved option and the comment. For the reporting vendor, OnNotify also passes the
 * score, comment and session id to the callback, which has to be set before the click.
 */
#include "ui/chat/CZTAppraiseDlg.h"

#include "foundation/CZTConfig.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"AppraiseDlg";

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kSection, key, fallback);
}

bool IsReportingVendor() { return CZTConfig::GetInstance().GetVendorId() == CZTAppraiseDlg::kReportingVendor; }

// The options a score selects (bad, good, perfect) and its text; a score below 1 disables them.
struct ScoreLook {
  // The lowest score a row covers. Rows run from high to low and the first match wins, so the
  // order matters: a score of 4 misses 5, meets 3, and selects bad and good but not perfect.
  int lowest;
  bool bad, good, perfect;
  const wchar_t* key;
  const wchar_t* fallback;
};
constexpr ScoreLook kScoreLooks[] = {
    {5, true, true, true, L"perfect_score", L"非常满意(100分)"},
    {3, true, true, false, L"good_score", L"一般(80分)"},
    {1, true, false, false, L"bad_score", L"不满意(不足60分)"},
};

}  // namespace

CZTAppraiseDlg::CZTAppraiseDlg(const std::wstring& customerTitle, int score, bool solved, bool, bool,
                               const std::wstring& comment, const std::wstring& sessionId)
    : CZTWindowImplBase(true),
      m_customerTitle(customerTitle),
      m_score(score),
      m_solved(solved),
      m_comment(comment),
      m_sessionId(sessionId) {}

void CZTAppraiseDlg::OnInitWindow() {
  // Without the close button, this vendor's agent is led to btn_ok, the click that reports.
  if (IsReportingVendor()) {
    if (CControlUI* close = FindControl(L"closebtn")) close->SetVisible(false);
  }
  auto* bad = FindControlAs<COptionUI>(L"opt_bad", L"Option");
  auto* good = FindControlAs<COptionUI>(L"opt_good", L"Option");
  auto* perfect = FindControlAs<COptionUI>(L"opt_perfect", L"Option");
  CControlUI* tip = FindControl(L"label_tip");
  const ScoreLook* look = nullptr;
  for (const ScoreLook& candidate : kScoreLooks) {
    if (m_score >= candidate.lowest) {
      look = &candidate;
      break;
    }
  }
  // Without a matching row, as for score 0, the options are disabled and the tip below stays
  // empty.
  const auto apply = [look](COptionUI* option, bool selected) {
    if (!option) return;
    if (look) {
      option->Selected(selected, false);
    } else {
      option->SetEnabled(false);
    }
  };
  apply(bad, look && look->bad);
  apply(good, look && look->good);
  apply(perfect, look && look->perfect);
  if (tip) tip->SetText(look ? Text(look->key, look->fallback).c_str() : L"");

  if (CControlUI* title = FindControl(L"text_tip")) {
    title->SetText((m_customerTitle + Text(L"appraise_tip", L" 对您的评价如下：")).c_str());
  }
  if (auto* option = FindControlAs<COptionUI>(m_solved ? L"opt_solve" : L"opt_unsolve", L"Option")) {
    option->Selected(true, false);
  }
  if (CControlUI* comment = FindControl(L"RichEdit_comment")) {
    comment->SetEnabled(false);
    comment->SetText(m_comment.empty() ? Text(L"no_comment", L"客户没有留下评述...").c_str() : m_comment.c_str());
  }
}

void CZTAppraiseDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || msg.pSender->GetName() != L"btn_ok") return;
  // The report goes out before CloseOnce, since closing can end this object's life and the strings
  // are its members.
  if (IsReportingVendor() && m_callback) m_callback->OnAppraiseConfirmed(std::to_wstring(m_score), m_comment, m_sessionId);
  CloseOnce();
}
