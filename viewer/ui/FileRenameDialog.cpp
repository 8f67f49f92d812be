/*
 * Initialises the base dialog first, then replaces its label and caption.
 */
#include "viewer/ui/FileRenameDialog.h"

INT_PTR FileRenameDialog::onInitDialog() {
  NewFolderDialog::onInitDialog();
  m_label.setText(L"New file name:");
  SetWindowTextW(getHWnd(), L"Rename file");
  return TRUE;
}
