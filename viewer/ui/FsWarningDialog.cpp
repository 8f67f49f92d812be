#include "viewer/ui/FsWarningDialog.h"

#include "viewer/core/Exception.h"
#include "viewer/ui/ViewerConfig.h"
#include "viewer/ui/ViewerSettingsManager.h"

INT_PTR FsWarningDialog::onInitDialog() {
  CheckDlgButton(getHWnd(), kDoNotShowAgain, BST_UNCHECKED);
  return TRUE;
}

INT_PTR FsWarningDialog::onCommand(UINT controlId, UINT) {
  if (controlId == IDCANCEL) {
    kill(0);
    return TRUE;
  }
  if (controlId != IDOK) return FALSE;
  bool prompt = IsDlgButtonChecked(getHWnd(), kDoNotShowAgain) != BST_CHECKED;
  ViewerConfig* config = ViewerConfig::getInstance();
  if (config != nullptr) {
    config->promptOnFullscreen(prompt);
    // Throws when the program has no settings store: a fault of the program, not of the user.
    config->saveToStorage(ViewerSettingsManager::getInstance());
  }
  kill(1);
  return TRUE;
}
