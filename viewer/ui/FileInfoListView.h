// A pane of the file-transfer window: a report list with the columns "Filename", "Size" and
// "Modification time", small icons for the up-entry, folders and files, and each row's FileInfo
// as its item data. The list asks for every key, so Enter reaches it rather than the dialog's
// default button.
#pragma once

#include "viewer/core/FileInfo.h"
#include "viewer/core/ListView.h"

class FileInfoListView : public ListView {
 public:
  FileInfoListView();
  ~FileInfoListView() override;

  // Attaches to the list control and sets up its columns, style, icons and key handling.
  void setWindow(HWND window);
  void addItem(int index, const FileInfo* entry);
  // From index 0 of the emptied list: the folders, then the files, each in the array's order.
  void addRange(const FileInfo* entries, size_t count);
  // The entry of a row (null for none).
  const FileInfo* entryAt(int index);

 private:
  static LRESULT CALLBACK listProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HIMAGELIST m_images = nullptr;
};
