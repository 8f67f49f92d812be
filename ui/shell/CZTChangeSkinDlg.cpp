/*
 * Offers the background pictures as options named "0" to "11" and marks the one in use. A click
 * travels from OnNotify to the owner as an index; nothing is applied or stored here. The owner
 * must outlive the dialog, since it also receives the closing callback.
 */
#include "ui/shell/CZTChangeSkinDlg.h"

#include <cwchar>

#include "foundation/CZTOEM.h"
#include "foundation/file_helpers.h"

using namespace DuiLib;

CZTChangeSkinDlg::CZTChangeSkinDlg(CZTChangeSkinDlgCallback* owner, int currentIndex)
    : CZTWindowImplBase(false), m_owner(owner), m_current(currentIndex) {}

CZTChangeSkinDlg::~CZTChangeSkinDlg() = default;

void CZTChangeSkinDlg::OnInitWindow() {
  for (int i = 0; i < kPictures; ++i) {
    auto* option = FindControlAs<COptionUI>(std::to_wstring(i).c_str(), L"Option");
    if (!option) continue;
    if (i == 0) {
      const std::wstring oem = CZTOEM::GetInstance().GetValue(L"bg_skin_default", L"");
      // The existence check uses the full path under skin\, while the option gets the bare file
      // name; a missing file falls back to bg0.png.
      const bool present = !oem.empty() && FileExists(GetModuleFolder() + L"skin\\" + oem);
      option->SetBkImage(present ? oem.c_str() : L"bg0.png");
    } else {
      option->SetBkImage(CDuiString::Format(L"file='bg%d.png' source='0,0,55,38'", i).c_str());
    }
    if (i == m_current) option->Selected(true, false);
  }
}

void CZTChangeSkinDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  if (std::wcscmp(msg.pSender->GetClass(), L"OptionUI") != 0) return;
  const std::wstring name = msg.pSender->GetName();
  if (m_owner) m_owner->OnSkinChosen(static_cast<int>(std::wcstol(name.c_str(), nullptr, 10)));
}

void CZTChangeSkinDlg::OnOEMInfoChanged(bool fromServer) {
  const std::wstring oem = CZTOEM::GetInstance().GetValue(L"bg_skin_default", L"", fromServer);
  if (oem.empty() || !FileExists(GetModuleFolder() + L"icon\\" + oem)) return;
  if (CControlUI* background = FindControl(L"bk_000")) background->SetBkImage((GetModuleFolder() + L"icon\\" + oem).c_str());
}

void CZTChangeSkinDlg::OnFinalMessage(HWND hWnd) {
  // Read before the base handler runs, and called last: the owner deletes the dialog in this
  // callback.
  CZTChangeSkinDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnSkinDlgClosed(this);
}
