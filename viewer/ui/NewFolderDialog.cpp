/*
 * Shows one edit box, filled with the preset name, and closes with IDOK only once the typed name
 * passes isAcceptable. Cancel leaves the stored name as it was.
 */
#include "viewer/ui/NewFolderDialog.h"

#include <string>

#include "viewer/ui/file_transfer_dialogs.h"

NewFolderDialog::NewFolderDialog() : BaseDialog(ftdialogs::kNewFolderDialog) {}

NewFolderDialog::NewFolderDialog(Control* owner) : BaseDialog(ftdialogs::kNewFolderDialog) { setParent(owner); }

// Null counts as empty. "a/b" fails at the slash, "C:" at the colon and a tab as a control
// character.
bool NewFolderDialog::isAcceptable(const wchar_t* name) {
  const std::wstring text = name ? name : L"";
  if (text.empty() || text == L"." || text == L"..") return false;
  for (wchar_t c : text) {
    if (c == L'/' || c == L'\\' || c == L':' || c < 0x20) return false;
  }
  return true;
}

INT_PTR NewFolderDialog::onInitDialog() {
  setControlById(m_label, ftdialogs::kNameLabel);
  setControlById(m_edit, ftdialogs::kNameEdit);
  m_edit.setText(m_fileName.getString());
  return TRUE;
}

INT_PTR NewFolderDialog::onCommand(UINT controlId, UINT) {
  if (controlId == IDCANCEL) {
    kill(IDCANCEL);
    return TRUE;
  }
  if (controlId != IDOK) return FALSE;
  StringStorage text;
  m_edit.getText(&text);
  if (!isAcceptable(text.getString())) {
    MessageBoxW(getHWnd(), kRefusedText, L"Incorrect File Name", MB_OK | MB_ICONWARNING);
    m_edit.setFocus();
    return TRUE;
  }
  // Stored only after the check, so getFileName does not return a refused entry.
  m_fileName = text;
  kill(IDOK);
  return TRUE;
}
