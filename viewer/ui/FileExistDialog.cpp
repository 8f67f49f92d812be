/*
 * Puts the name-clash question to the user and turns the button pressed into one of the Answer
 * numbers. A caller gives the two entries to setFilesInfo and then calls checkOverwrite, which
 * returns a remembered answer or runs the dialog modally; onInitDialog then fills the controls and
 * onCommand ends it. The two "all" flags live in the object, not in one showing of it, so they
 * answer later clashes until resetDecisions.
 */
#include "viewer/ui/FileExistDialog.h"

#include "viewer/core/DateTime.h"
#include "viewer/ui/file_transfer_dialogs.h"

FileExistDialog::FileExistDialog() : BaseDialog(ftdialogs::kFileExistDialog) {}

void FileExistDialog::setFilesInfo(const FileInfo* newFile, const FileInfo* existingFile, const wchar_t* pathText) {
  m_newFile = newFile;
  m_existingFile = existingFile;
  m_pathText.setString(pathText ? pathText : L"");
  // Strictly shorter: 4096 existing bytes of 10000 can be resumed, but 10000 of 10000 cannot, as
  // nothing would be left to append. A missing entry also rules appending out.
  m_canAppend = newFile && existingFile && existingFile->getSize() < newFile->getSize();
}

void FileExistDialog::resetDecisions() {
  m_overwriteAll = false;
  m_skipAll = false;
}

int FileExistDialog::checkOverwrite() {
  // At most one flag is set between resets, because once either is set the dialog with their
  // buttons is no longer shown.
  if (m_skipAll) return kSkip;
  if (m_overwriteAll) return kOverwrite;
  int answer = showModal();
  // A dialog that could not be shown stops the copy rather than overwrite unasked.
  return answer >= kOverwrite && answer <= kCancel ? answer : kCancel;
}

StringStorage FileExistDialog::sizeText(uint64_t size) {
  StringStorage text;
  text.format(L"%llu bytes", static_cast<unsigned long long>(size));
  return text;
}

INT_PTR FileExistDialog::onInitDialog() {
  setControlById(m_path, ftdialogs::kClashPath);
  setControlById(m_newSize, ftdialogs::kNewSize);
  setControlById(m_newDate, ftdialogs::kNewDate);
  setControlById(m_existingSize, ftdialogs::kExistingSize);
  setControlById(m_existingDate, ftdialogs::kExistingDate);
  setControlById(m_append, ftdialogs::kAppend);
  auto fill = [](const FileInfo* entry, Control& size, Control& date) {
    // A missing entry leaves its size and date controls as the dialog template has them.
    if (!entry) return;
    size.setText(sizeText(entry->getSize()).getString());
    StringStorage when;
    DateTime(static_cast<int64_t>(entry->lastModified())).toString(&when);
    date.setText(when.getString());
  };
  fill(m_newFile, m_newSize, m_newDate);
  fill(m_existingFile, m_existingSize, m_existingDate);
  m_append.setEnabled(m_canAppend);
  m_path.setText(m_pathText.getString());
  return TRUE;
}

INT_PTR FileExistDialog::onCommand(UINT controlId, UINT) {
  switch (controlId) {
    case ftdialogs::kOverwrite: kill(kOverwrite); return TRUE;
    case ftdialogs::kOverwriteAll:
      // The dialog ends with the plain overwrite answer, so the caller handles one case; only the
      // flag makes the next checkOverwrite return without asking.
      m_overwriteAll = true;
      kill(kOverwrite);
      return TRUE;
    case ftdialogs::kSkip: kill(kSkip); return TRUE;
    case ftdialogs::kSkipAll:
      m_skipAll = true;
      kill(kSkip);
      return TRUE;
    case ftdialogs::kAppend: kill(kAppend); return TRUE;
    case ftdialogs::kStop: kill(kCancel); return TRUE;
    default: return TRUE;  // Esc and the close box included: only the six buttons end it
  }
}
