// The notice shown before full-screen mode (dialog resource 230): how to leave it again, and a box
// to stop showing the notice. Ends with 1 on its button (the choice saved) and 0 on Escape.
#pragma once
#include "viewer/core/BaseDialog.h"

class FsWarningDialog : public BaseDialog {
 public:
  static constexpr WORD kResourceId = 230;
  static constexpr int kDoNotShowAgain = 1088;
  FsWarningDialog() : BaseDialog(kResourceId) {}

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;
};
