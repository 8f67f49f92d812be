// The login of the contacts page to the support company's own CRM server: an authorisation
// code from the agent's profile, or the account the agent entered once (kept in the settings,
// its password only as the dialog's digest, stored enciphered), and the status area that shows
// how the last check went.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTUserListUI.h"
#include "webapi/CZTInteractToCRM.h"

using namespace DuiLib;

bool CZTUserListUI::CrmMode() const { return m_agent && m_agent->m_crmMode != 0; }

std::wstring CZTUserListUI::AgentAccount() const { return m_agent ? m_agent->login_name : std::wstring(); }

std::wstring CZTUserListUI::CrmAuthCode() const { return m_agent ? m_agent->m_crmTexts[2] : std::wstring(); }

void CZTUserListUI::StartCrmAccountCheck() {
  if (!CrmMode()) return;
  SetVisibleIf(L"crm_verify_layout", true);
  const std::wstring code = CrmAuthCode();
  if (!code.empty()) {
    if (m_crm) m_crm->SetAuthCodeLogin(AgentAccount(), code);
    return;
  }
  CZTConfig& config = CZTConfig::GetInstance();
  m_crmUser = config.GetCrmUser(AgentAccount());
  m_crmPassword = config.GetCrmCredential(AgentAccount());
  if (!m_crmUser.empty() && !m_crmPassword.empty() && m_crm) {
    m_crm->SetPasswordLogin(AgentAccount(), m_crmUser, m_crmPassword);
  }
}

void CZTUserListUI::ShowCrmAccountDialog() {
  if (!CrmMode() || !CrmAuthCode().empty()) return;
  if (!m_crmDlg) m_crmDlg = new CZTCrmVerificationDlg(this);
  ShowDialog(m_crmDlg);
}

void CZTUserListUI::OnCrmVerificationDlgClosed() {
  CZTCrmVerificationDlg* dialog = m_crmDlg;
  m_crmDlg = nullptr;
  delete dialog;
}

void CZTUserListUI::OnCrmAccountEntered(const std::wstring& userName, const std::wstring& password) {
  m_crmUser = userName;
  m_crmPassword = password;
  if (!m_crmUser.empty() && !m_crmPassword.empty() && m_crm) {
    m_crm->SetPasswordLogin(AgentAccount(), m_crmUser, m_crmPassword);
  }
}

void CZTUserListUI::OnCrmLoginResult(int result, int context, const std::string& reply) {
  CZTConfig::GetInstance().SetCrmAccount(AgentAccount(), m_crmUser, m_crmPassword);
  const bool ok = result == 0;
  SetVisibleIf(L"user_crm_suc", ok);
  SetVisibleIf(L"user_crm_fail", !ok);
  if (CControlUI* status = Find(L"user_crm_connected")) {
    status->SetToolTip(ok ? Text(L"crm_suc_tip", L"crm验证成功").c_str() : Text(L"crm_fail_tip", L"crm验证失败").c_str());
  }
  if (context != 1) return;
  if (ok) {
    PostMessageW(m_mainWindow, CZTMainDlg::kCrmSucceededMessage, 0, 0);
    return;
  }
  auto* text = new std::wstring(reply.empty() ? std::wstring(L"CRM验证失败，请重新验证") : Utf8ToWide(reply));
  if (!PostMessageW(m_mainWindow, CZTMainDlg::kCrmFailedMessage, 0, reinterpret_cast<LPARAM>(text))) delete text;
}
