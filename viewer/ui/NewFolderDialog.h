// Asks for the name of a new folder (and, as FileRenameDialog, for a new name). A name that is
// empty, "." or "..", or holds "/", "\", ":" or a control character is refused with a warning and
// the dialog stays open, so that a name can never climb out of its folder or name another drive.
#pragma once

#include "viewer/core/BaseDialog.h"
#include "viewer/core/Control.h"

class NewFolderDialog : public BaseDialog {
 public:
  static constexpr const wchar_t* kRefusedText =
      L"File name cannot be empty, cannot be '.' or '..' and cannot contain '/', '\\' or ':' characters.";

  NewFolderDialog();
  explicit NewFolderDialog(Control* owner);

  void setFileName(const wchar_t* name) { m_fileName.setString(name ? name : L""); }
  const wchar_t* getFileName() const { return m_fileName.getString(); }

  static bool isAcceptable(const wchar_t* name);

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;

  Control m_label;
  Control m_edit;
  StringStorage m_fileName;
};
