// The new-folder dialog asking for a new name: its label reads "New file name:" and its caption
// "Rename file".
#pragma once

#include "viewer/ui/NewFolderDialog.h"

class FileRenameDialog : public NewFolderDialog {
 public:
  explicit FileRenameDialog(Control* owner) : NewFolderDialog(owner) {}

 protected:
  INT_PTR onInitDialog() override;
};
