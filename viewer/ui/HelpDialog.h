// The command-line help of the viewer (dialog resource 127): the help text (string resource 127)
// in a read-only box. Ends with 1 on OK and 0 on Escape.
#pragma once
#include "viewer/core/BaseDialog.h"

class HelpDialog : public BaseDialog {
 public:
  static constexpr WORD kResourceId = 127;
  static constexpr int kHelpText = 1032;
  HelpDialog() : BaseDialog(kResourceId) {}

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;
};
