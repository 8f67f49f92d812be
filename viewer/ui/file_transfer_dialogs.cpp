/*
 * Builds three dialog templates in memory and registers them under the header's numeric ids, so
 * that code opening a dialog by id can find them. Button and Label choose the window class and
 * style and hand over to Item; NewFolder, FileExists and Main arrange the results at fixed
 * coordinates. Registration has to come before the first dialog is opened. An id ties a control to
 * the code that handles it, so a control may move but must keep its id.
 */
#include "viewer/ui/file_transfer_dialogs.h"

#include <mutex>

#include "commctrl.h"
#include "platform/win32/standin/dialogs.h"

namespace ftdialogs {

namespace {

using win32::DialogItem;
using win32::DialogTemplate;

const wchar_t kFont[] = L"Ms Shell Dlg 2";

DialogItem Item(const wchar_t* className, const wchar_t* text, int id, DWORD style, short x, short y, short cx,
                short cy) {
  DialogItem item;
  item.className = className;
  item.text = text;
  item.id = id;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

// BS_DEFPUSHBUTTON marks the button that Enter presses, so pass isDefault for one button of a
// dialog at most.
DialogItem Button(const wchar_t* text, int id, short x, short y, short cx = 50, bool isDefault = false) {
  return Item(L"Button", text, id, WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, y, cx, 14);
}

DialogItem Label(const wchar_t* text, int id, short x, short y, short cx, short cy = 8, DWORD style = SS_LEFT) {
  return Item(L"Static", text, id, style, x, y, cx, cy);
}

DialogTemplate NewFolder() {
  DialogTemplate t;
  t.caption = L"New Folder";
  t.fontName = kFont;
  t.cx = 174;
  t.cy = 57;
  // Cancel ends level with the edit field, 117 + 50 = 7 + 160 = 167, leaving a margin of 7 in the
  // width of 174.
  t.items = {Label(L"Enter new folder name:", kNameLabel, 7, 7, 160),
             Item(L"Edit", L"", kNameEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 18, 160, 14),
             Button(L"OK", IDOK, 63, 36, 50, true), Button(L"Cancel", IDCANCEL, 117, 36)};
  return t;
}

DialogTemplate FileExists() {
  DialogTemplate t;
  t.caption = L"Warning";
  t.fontName = kFont;
  t.cx = 300;
  t.cy = 120;
  // Labels with id -1 cannot be told apart by id; a text that has to change at run time needs its
  // own.
  t.items = {Label(L"WARNING: File already exists.", -1, 7, 7, 286),
             Label(L"This label should contain full filename of the conflicted file.", kClashPath, 7, 19, 286, 16),
             Label(L"New:", -1, 7, 40, 40),
             Label(L"Size1", kNewSize, 50, 40, 110),
             Label(L"Date1", kNewDate, 165, 40, 128),
             Label(L"Existing:", -1, 7, 52, 40),
             Label(L"Size2", kExistingSize, 50, 52, 110),
             Label(L"Date2", kExistingDate, 165, 52, 128),
             Button(L"Overwrite", kOverwrite, 7, 76, 90, true),
             Button(L"Overwrite All", kOverwriteAll, 7, 96, 90),
             Button(L"Skip", kSkip, 105, 76, 90),
             Button(L"Skip All", kSkipAll, 105, 96, 90),
             Button(L"Append", kAppend, 203, 76, 90),
             Button(L"Stop", kStop, 203, 96, 90)};
  return t;
}

DialogTemplate Main() {
  DialogTemplate t;
  t.caption = L"Orbelon File Transfer";
  t.fontName = kFont;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.cx = 503;
  t.cy = 320;
  const DWORD list = WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
  // Without WS_TABSTOP the Tab key passes over the read-only folder boxes.
  const DWORD folderBox = WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;
  // The remote pane repeats the local one 271 units to the right (7 becomes 278, 175 becomes 446),
  // so a change to one side needs the same change on the other. The combo box's height of 100
  // includes its dropped list; closed, it takes one line and leaves the progress bar at 248
  // uncovered.
  t.items = {Label(L"Local Computer (Viewer)", -1, 7, 7, 200),
             Item(L"Edit", L"", kLocalFolder, folderBox, 7, 18, 218, 12),
             Item(WC_LISTVIEWW, L"", kLocalList, list, 7, 33, 218, 170),
             Button(L"Rename", kLocalRename, 7, 207, 50),
             Button(L"Mkdir", kLocalMkdir, 63, 207, 50),
             Button(L"Remove", kLocalRemove, 119, 207, 50),
             Button(L"Refresh", kLocalRefresh, 175, 207, 50),
             Button(L">>", kUpload, 231, 90, 40),
             Button(L"<<", kDownload, 231, 110, 40),
             Label(L"Remote Computer (Server)", -1, 278, 7, 200),
             Item(L"Edit", L"", kRemoteFolder, folderBox, 278, 18, 218, 12),
             Item(WC_LISTVIEWW, L"", kRemoteList, list, 278, 33, 218, 170),
             Button(L"Rename", kRemoteRename, 278, 207, 50),
             Button(L"Mkdir", kRemoteMkdir, 334, 207, 50),
             Button(L"Remove", kRemoteRemove, 390, 207, 50),
             Button(L"Refresh", kRemoteRefresh, 446, 207, 50),
             Item(L"ComboBox", L"", kLog, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 7, 228, 489, 100),
             Item(PROGRESS_CLASSW, L"", kProgress, 0, 7, 248, 420, 12),
             Button(L"Cancel", kCancel, 446, 247, 50),
             Label(L"Speed:", -1, 7, 268, 30),
             Label(L"0 KB / S", kSpeed, 40, 268, 456, 8, SS_CENTER)};
  return t;
}

}  // namespace

void registerFileTransferDialogs() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished; if registration throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(kNewFolderDialog), NewFolder());
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(kMainDialog), Main());
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(kFileExistDialog), FileExists());
  });
}

}  // namespace ftdialogs
