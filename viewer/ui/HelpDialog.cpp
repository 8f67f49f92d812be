/*
 * Fills the help box when the dialog opens and ends on OK or Cancel, leaving other commands
 * unhandled with FALSE.
 */
#include "viewer/ui/HelpDialog.h"

#include "viewer/core/StringTable.h"

INT_PTR HelpDialog::onInitDialog() {
  SetDlgItemTextW(getHWnd(), kHelpText, StringTable::getString(kResourceId));
  return TRUE;
}

INT_PTR HelpDialog::onCommand(UINT controlId, UINT) {
  if (controlId == IDOK || controlId == IDCANCEL) {
    kill(controlId == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
