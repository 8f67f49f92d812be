/*
 * Fills a report list with file entries and gives them back by row. The rows hold pointers to the
 * caller's FileInfo objects, not copies, so that array must stay in place while its rows are
 * shown. setWindow has to run before rows are added, since it creates the columns and the icons
 * that addItem refers to by number.
 */
#include "viewer/ui/FileInfoListView.h"

#include <string>

#include "viewer/ui/file_transfer_dialogs.h"
#include "viewer/ui/file_transfer_panes.h"

FileInfoListView::FileInfoListView() = default;

FileInfoListView::~FileInfoListView() {
  if (m_images) ImageList_Destroy(m_images);
}

void FileInfoListView::setWindow(HWND window) {
  Control::setWindow(window);
  // Detaching with a null window stops here, as there is no control to set up.
  if (!window) return;
  addColumn(0, L"Filename", 135, LVCFMT_LEFT);
  addColumn(1, L"Size", 80, LVCFMT_RIGHT);
  addColumn(2, L"Modification time", 115, LVCFMT_LEFT);
  setFullRowSelectStyle(true);
  if (m_images) ImageList_Destroy(m_images);
  m_images = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_MASK, 3, 0);
  HINSTANCE module = GetModuleHandleW(nullptr);
  // The order fixes the image numbers addItem uses: 0 for the up-entry, 1 for a folder, 2 for a
  // file.
  for (WORD icon : {ftdialogs::kUpIcon, ftdialogs::kFolderIcon, ftdialogs::kFileIcon}) {
    ImageList_AddIcon(m_images, LoadIconW(module, MAKEINTRESOURCEW(icon)));
  }
  setImageList(m_images, LVSIL_SMALL);
  // Stored before the procedure is replaced, because listProc finds its object here; without it,
  // messages would go to DefWindowProcW instead of the list's own procedure.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  replaceWindowProc(listProc);
}

LRESULT CALLBACK FileInfoListView::listProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FileInfoListView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // Claimed only for an Enter key press; for other keys the list's own procedure answers, so Tab
    // still moves between controls.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return DLGC_WANTALLKEYS;
  }
  return self->callPreviousWindowProc(message, wParam, lParam);
}

void FileInfoListView::addItem(int index, const FileInfo* entry) {
  const std::wstring name = entry->getFileName();
  const int image = name == L".." ? 0 : entry->isDirectory() ? 1 : 2;
  const int row = ListView::addItem(index, name.c_str(), reinterpret_cast<LPARAM>(entry), image);
  setSubItemText(row, 1, fileSizeColumn(*entry).c_str());
  setSubItemText(row, 2, fileTimeColumn(*entry).c_str());
}

void FileInfoListView::addRange(const FileInfo* entries, size_t count) {
  int index = 0;
  for (const FileInfo* entry : paneOrder(entries, count)) addItem(index++, entry);
}

const FileInfo* FileInfoListView::entryAt(int index) {
  // An index of -1, as for no selection, gives null here instead of reading a row that does not
  // exist.
  if (index < 0 || index >= getCount()) return nullptr;
  return reinterpret_cast<const FileInfo*>(getItem(index).data);
}
