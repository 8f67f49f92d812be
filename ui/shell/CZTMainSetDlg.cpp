/*
 * Edits a working copy of the settings held in the members: OnInitWindow fills the controls from
 * it, OnNotify updates it as options are clicked, and Store hands it to the owner on OK. The hot
 * key, the recording switch and the recording folder have no member; they are read from the
 * configuration on opening and from the controls on OK. Closing without OK drops the edits, since
 * nothing is passed on or written before Store.
 */
#include "ui/shell/CZTMainSetDlg.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(L"MainSetDlg", key, fallback);
}

}  // namespace

CZTMainSetDlg::CZTMainSetDlg(const std::wstring& agentName, bool sendByEnter, int shakeMode, bool chatVoice,
                             bool queueVoice, bool urgeNotify, bool limitWaiting, int waitingLimit,
                             const std::wstring& limitTip, CZTMainSetDlgCallback* owner)
    : CZTWindowImplBase(false),
      m_owner(owner),
      m_agentName(agentName),
      m_sendByEnter(sendByEnter),
      m_shakeMode(shakeMode),
      m_chatVoice(chatVoice),
      m_queueVoice(queueVoice),
      m_urgeNotify(urgeNotify),
      m_limitWaiting(limitWaiting),
      m_waitingLimit(waitingLimit),
      m_limitTip(limitTip) {}

CZTMainSetDlg::~CZTMainSetDlg() = default;

// The text goes through the language lookup, so OnNotify compares the field with the wording of
// the current language.
std::wstring CZTMainSetDlg::TipPlaceholder() const {
  return Text(L"headlinetip", L"请输入超限提示，最长不得超过20字");
}

// A control that is missing from the skin or is not an option is skipped silently.
void CZTMainSetDlg::Select(const wchar_t* name, bool selected) {
  if (auto* option = FindControlAs<COptionUI>(name, L"Option")) option->Selected(selected, false);
}

void CZTMainSetDlg::OnInitWindow() {
  if (CControlUI* name = FindControl(L"text_supportname")) {
    name->SetText(m_agentName.c_str());
    name->SetToolTip(m_agentName.c_str());
  }
  Select(L"opt_urgenotify", m_urgeNotify);
  Select(L"opt_chat_voice", m_chatVoice);
  Select(L"opt_queue_voice", m_queueVoice);
  Select(L"opt_setWaitUser", m_limitWaiting);
  Select(m_sendByEnter ? L"opt_enter" : L"opt_ctrl", true);
  // The position in this array is the shake mode, and it must match the numbers OnNotify assigns.
  // A mode outside 0 to 2 selects nothing here and stays unchanged until one of the three is
  // clicked.
  static const wchar_t* const kShakeOptions[] = {L"opt_none", L"opt_all", L"opt_self"};
  if (m_shakeMode >= 0 && m_shakeMode <= 2) Select(kShakeOptions[m_shakeMode], true);
  // The waiting limit is the index of the combo entry, not the number shown in it, so reordering
  // the entries in the skin changes the meaning of stored values.
  if (auto* combo = FindControlAs<CComboUI>(L"combo_headline", L"Combo")) combo->SelectItem(m_waitingLimit, false, false);
  if (CControlUI* tip = FindControl(L"edit_headlinetip")) tip->SetText(m_limitTip.c_str());
  CZTConfig& config = CZTConfig::GetInstance();
  if (CControlUI* hotKey = FindControl(L"edit_hotkey")) hotKey->SetText(config.GetCutScreenHotKey().c_str());
  Select(L"opt_auto_record", config.GetIni().GetString(L"Main", L"auto_record") == L"1");
  std::wstring recordPath = config.GetIni().GetString(L"Main", L"record_path");
  // With no folder configured, the default is created as soon as the dialog opens, but it is
  // written to the configuration only by OK.
  if (recordPath.empty()) {
    recordPath = GetModuleFolder() + L"UserData";
    CreateDirectories(recordPath + L"\\");
  }
  if (CControlUI* path = FindControl(L"edit_record_path")) {
    path->SetText(recordPath.c_str());
    path->SetToolTip(recordPath.c_str());
  }
}

// Checks the hot key before anything is written or reported. On a bad key the dialog stays open
// with the other edits intact, so the user can correct it and press OK again.
void CZTMainSetDlg::Store() {
  if (CControlUI* tip = FindControl(L"edit_headlinetip")) m_limitTip = tip->GetText();
  CControlUI* hotKeyEdit = FindControl(L"edit_hotkey");
  std::wstring hotKey = hotKeyEdit ? std::wstring(hotKeyEdit->GetText()) : std::wstring();
  // Upper-cased before the check and the comparison below, so typing "a" while "A" is configured
  // does not count as a change.
  if (!hotKey.empty() && hotKey[0] >= L'a' && hotKey[0] <= L'z') hotKey[0] = static_cast<wchar_t>(hotKey[0] - L'a' + L'A');
  if (hotKey.empty() || hotKey[0] < L'A' || hotKey[0] > L'Z') {
    ShowMessageBox(Text(L"sethotkey_fail", L"截图快捷键只能设置英文字母"), m_hWnd, nullptr, 0);
    return;
  }
  CZTConfig& config = CZTConfig::GetInstance();
  if (hotKey != config.GetCutScreenHotKey() && m_owner) m_owner->OnHotKeyChanged(hotKey);
  auto* autoRecord = FindControlAs<COptionUI>(L"opt_auto_record", L"Option");
  // The switch is read from the control itself, as no member follows its clicks; without the
  // control "0" is stored.
  config.GetIni().WriteString(L"Main", L"auto_record", autoRecord && autoRecord->IsSelected() ? L"1" : L"0");
  if (CControlUI* path = FindControl(L"edit_record_path")) {
    config.GetIni().WriteString(L"Main", L"record_path", std::wstring(path->GetText()));
  }
  if (m_owner) {
    m_owner->OnSettingsSaved(m_sendByEnter, m_shakeMode, m_chatVoice, m_queueVoice, m_urgeNotify, m_limitWaiting,
                             m_waitingLimit, m_limitTip);
  }
  Close(1);
}

// Keeps the members in step with the controls. Clicks on names not handled here, such as the
// automatic recording option, change only the control.
void CZTMainSetDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_SETFOCUS && name == L"edit_headlinetip") {
    // Only the untouched placeholder is cleared on focus; a tip the user has typed stays.
    if (std::wstring(msg.pSender->GetText()) == TipPlaceholder()) msg.pSender->SetText(L"");
    return;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"combo_headline") {
    if (auto* combo = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"))) m_waitingLimit = combo->GetCurSel();
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  // Option clicks: what each sets (the click comes before the option's own state flips).
  if (name == L"btn_modifyinfo") {
    if (m_owner) m_owner->OnModifyInfo();
  } else if (name == L"opt_enter" || name == L"opt_ctrl") {
    m_sendByEnter = name == L"opt_enter";
  } else if (name == L"opt_none") {
    m_shakeMode = 0;
  } else if (name == L"opt_all") {
    m_shakeMode = 1;
  } else if (name == L"opt_self") {
    m_shakeMode = 2;
  } else if (name == L"opt_chat_voice") {
    // Flipping the member relies on it having matched the option since OnInitWindow; reading the
    // option here would give the state before the click.
    m_chatVoice = !m_chatVoice;
  } else if (name == L"opt_queue_voice") {
    m_queueVoice = !m_queueVoice;
  } else if (name == L"opt_urgenotify") {
    m_urgeNotify = !m_urgeNotify;
  } else if (name == L"opt_setWaitUser") {
    m_limitWaiting = !m_limitWaiting;
  } else if (name == L"btn_ok") {
    Store();
  }
}

void CZTMainSetDlg::OnFinalMessage(HWND hWnd) {
  CZTMainSetDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // Comes last because the owner deletes the dialog in this call, so no member may be used
  // afterwards.
  if (owner) owner->OnSettingsDlgClosed(this);
}
