// Asks what to do when a copied file already exists at its target: overwrite (0), skip (1),
// append (2, offered only when the existing file is the shorter) or stop (3). "Overwrite All"
// and "Skip All" are remembered until the window clears them before the next copy. The dialog
// ends only through its six buttons; Esc and the close box do nothing.
#pragma once

#include "viewer/core/BaseDialog.h"
#include "viewer/core/Control.h"
#include "viewer/core/FileInfo.h"

class FileExistDialog : public BaseDialog {
 public:
  enum Answer { kOverwrite = 0, kSkip = 1, kAppend = 2, kCancel = 3 };

  FileExistDialog();

  // The entries stay the caller's; they must outlive checkOverwrite.
  void setFilesInfo(const FileInfo* newFile, const FileInfo* existingFile, const wchar_t* pathText);
  // The remembered answer, else the user's.
  int checkOverwrite();
  void resetDecisions();
  bool canAppend() const { return m_canAppend; }

  // "<the whole size> bytes".
  static StringStorage sizeText(uint64_t size);

 protected:
  INT_PTR onInitDialog() override;
  INT_PTR onCommand(UINT controlId, UINT notificationCode) override;

 private:
  const FileInfo* m_newFile = nullptr;
  const FileInfo* m_existingFile = nullptr;
  StringStorage m_pathText;
  bool m_canAppend = false;
  bool m_overwriteAll = false;
  bool m_skipAll = false;
  Control m_path;
  Control m_newSize;
  Control m_newDate;
  Control m_existingSize;
  Control m_existingDate;
  Control m_append;
};
