/*
 * Builds in code the dialogs, texts and toolbar bitmap that a resource script would otherwise
 * supply, and registers them with the Win32 layer. Each dialog has a function that returns a
 * filled template, and the texts are constant tables. registerViewerResources hands all of them
 * over in a single pass, under the ids that the dialog classes declare. It has to run before
 * anything looks up one of these resources.
 */
#include "viewer/ui/ViewerResources.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "commctrl.h"
#include "platform/win32/standin/dialogs.h"
#include "platform/win32/standin/resources.h"
#include "viewer/ui/FsWarningDialog.h"
#include "viewer/ui/HelpDialog.h"
#include "viewer/ui/OptionsDialog.h"

namespace {

using Item = win32::DialogItem;
using O = OptionsDialog;

constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Radio buttons carry no tab stop here; the first of each set adds it together with WS_GROUP, and
// the arrow keys move within the set.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kGroupBox = BS_GROUPBOX;

win32::DialogTemplate OptionsTemplate() {
  win32::DialogTemplate d;
  d.caption = L"Connection Options";
  d.fontName = L"Ms Shell Dlg 2";
  d.cx = 303;
  d.cy = 262;
  // Each item gives class, text, id, style, position and size, in dialog units measured from the
  // dialog's corner and not from the surrounding group box. Moving a box therefore means moving
  // its contents as well. The order counts: it is the tab order, and a radio set runs from one
  // WS_GROUP item to the next. The cursor set starts at kTrackCursor and the shape set at
  // kNormalDot, and WS_GROUP on the "Connecting" box ends the latter. Items with id -1 are plain
  // labels and frames.
  d.items = {
      {WC_BUTTONW, L"Format and Encodings", -1, kGroupBox, 5, 5, 145, 140},
      {WC_STATICW, L"Preferred encoding:", -1, 0, 10, 17, 70, 8},
      {WC_COMBOBOXW, L"", O::kEncoding, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 80, 15, 65, 60},
      {WC_BUTTONW, L"256 colors (less traffic)", O::k8Bit, kCheck, 10, 32, 130, 10},
      {WC_BUTTONW, L"Set custom compression level:", O::kCustomCompression, kCheck, 10, 45, 130, 10},
      {WC_STATICW, L"fast", O::kCompressionFast, 0, 10, 58, 15, 8},
      {TRACKBAR_CLASSW, L"", O::kCompressionLevel, TBS_AUTOTICKS | WS_TABSTOP, 25, 56, 90, 12},
      {WC_STATICW, L"best", O::kCompressionBest, 0, 118, 58, 20, 8},
      {WC_STATICW, L"level:", O::kCompressionLabel, 0, 40, 70, 25, 8},
      {WC_STATICW, L"", O::kCompressionText, 0, 65, 70, 20, 8},
      {WC_BUTTONW, L"Allow JPEG, set image quality:", O::kAllowJpeg, kCheck, 10, 83, 130, 10},
      {WC_STATICW, L"poor", O::kJpegPoor, 0, 10, 96, 15, 8},
      {TRACKBAR_CLASSW, L"", O::kJpegQuality, TBS_AUTOTICKS | WS_TABSTOP, 25, 94, 90, 12},
      {WC_STATICW, L"best", O::kJpegBest, 0, 118, 96, 20, 8},
      {WC_STATICW, L"quality:", O::kJpegLabel, 0, 40, 108, 30, 8},
      {WC_STATICW, L"", O::kJpegText, 0, 70, 108, 20, 8},
      {WC_BUTTONW, L"Allow CopyRect encoding", O::kCopyRect, kCheck, 10, 122, 130, 10},
      {WC_BUTTONW, L"Restrictions", -1, kGroupBox, 155, 5, 143, 45},
      {WC_BUTTONW, L"View only (inputs ignored)", O::kViewOnly, kCheck, 160, 17, 130, 10},
      {WC_BUTTONW, L"Disable clipboard transfer", O::kNoClipboard, kCheck, 160, 31, 130, 10},
      {WC_BUTTONW, L"Display", -1, kGroupBox, 155, 55, 143, 60},
      {WC_STATICW, L"Scale by:", -1, 0, 160, 68, 35, 8},
      {WC_COMBOBOXW, L"", O::kScale, CBS_DROPDOWN | WS_TABSTOP, 195, 66, 45, 80},
      {WC_STATICW, L"%", -1, 0, 243, 68, 10, 8},
      {WC_BUTTONW, L"Full-screen mode", O::kFullScreen, kCheck, 160, 83, 130, 10},
      {WC_BUTTONW, L"Deiconify on remote Bell event", O::kDeiconify, kCheck, 160, 97, 130, 10},
      {WC_BUTTONW, L"Mouse", -1, kGroupBox, 5, 150, 145, 30},
      {WC_BUTTONW, L"Swap right and middle buttons", O::kSwapMouse, kCheck, 10, 162, 130, 10},
      {WC_BUTTONW, L"Mouse Cursor", -1, kGroupBox, 5, 185, 145, 50},
      {WC_BUTTONW, L"Track remote cursor locally", O::kTrackCursor, kRadio | WS_GROUP | WS_TABSTOP, 10, 195, 130,
       10},
      {WC_BUTTONW, L"Let remote server deal with cursor", O::kServerCursor, kRadio, 10, 207, 135, 10},
      {WC_BUTTONW, L"Don't show remote cursor", O::kNoRemoteCursor, kRadio, 10, 219, 130, 10},
      {WC_BUTTONW, L"Local Cursor Shape", -1, kGroupBox, 155, 120, 143, 65},
      {WC_BUTTONW, L"Normal dot", O::kNormalDot, kRadio | WS_GROUP | WS_TABSTOP, 160, 132, 100, 10},
      {WC_BUTTONW, L"Small dot", O::kSmallDot, kRadio, 160, 144, 100, 10},
      {WC_BUTTONW, L"Arrow", O::kArrow, kRadio, 160, 156, 100, 10},
      {WC_BUTTONW, L"Do not show", O::kNoLocalCursor, kRadio, 160, 168, 100, 10},
      {WC_BUTTONW, L"Connecting", -1, kGroupBox | WS_GROUP, 155, 190, 143, 45},
      {WC_BUTTONW, L"Request shared session (keep clients already connected to the same server)", O::kShared,
       kCheck, 160, 202, 133, 25},
      {WC_BUTTONW, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 190, 242, 50, 14},
      {WC_BUTTONW, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 245, 242, 50, 14},
  };
  return d;
}

win32::DialogTemplate FullScreenNoticeTemplate() {
  win32::DialogTemplate d;
  d.caption = L"Entering Full-Screen Mode";
  d.fontName = L"MS Shell Dlg";
  d.cx = 220;
  d.cy = 90;
  // OK is the only button, so the check box is a separate setting and not a second way to answer.
  d.items = {
      {WC_STATICW, L"To exit from the full-screen mode, press Cltr+Alt+Shift+F.", -1, 0, 10, 10, 200, 10},
      {WC_STATICW,
       L"Alternatively, press Ctrl+Esc and then right-click on the apllication taskbar icon to see the menu.", -1,
       0, 10, 25, 200, 20},
      {WC_BUTTONW, L"Do not show this message again", FsWarningDialog::kDoNotShowAgain, kCheck, 10, 52, 150, 10},
      {WC_BUTTONW, L"\u041E\u041A", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 165, 70, 45, 14},
  };
  return d;
}

win32::DialogTemplate HelpTemplate() {
  win32::DialogTemplate d;
  d.caption = L"Orbelon Viewer - Command Line Help";
  d.fontName = L"MS Shell Dlg";
  d.cx = 300;
  d.cy = 200;
  // The edit control starts empty; its text is registered as a string of its own, under the
  // dialog's id. The control is read-only and scrolls vertically, so the text may grow beyond the
  // visible area.
  d.items = {
      {WC_EDITW, L"", HelpDialog::kHelpText, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
       5, 5, 290, 170},
      {WC_BUTTONW, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 245, 180, 50, 14},
  };
  return d;
}

// A multi-line edit control breaks lines only at "\r\n", so each line needs both characters.
const wchar_t kHelpText[] =
    L"Orbelon Viewer views and controls remote hosts that run a compatible server.\r\n\r\n"
    L"Usage:\r\n"
    L"  viewer\r\n"
    L"  viewer hostname::port [OPTIONS]\r\n"
    L"  viewer -host=hostname [OPTIONS]\r\n"
    L"  viewer -optionsfile=FILENAME [OPTIONS]\r\n"
    L"  viewer -listen [OPTIONS]\r\n"
    L"  viewer -help\r\n\r\n"
    L"Options are written as -option=VALUE; names and values are not case-sensitive.\r\n"
    L"  -optionsfile  restore a saved connection file\r\n"
    L"  -host         the host to connect to\r\n"
    L"  -port         the port to connect to\r\n"
    L"  -password     the password\r\n"
    L"  -listen       wait for a server to connect (listening mode)\r\n"
    L"  -help         this help\r\n";

// The position fixes the string id: the first text becomes 500 and the last of the 22 becomes 521.
// The count equals the number of buttons in the strip, so a text added or removed in the middle
// shifts the ids of all later ones. A tab separates the text from its shortcut, and & marks the
// access key, as in menu texts.
const wchar_t* const kTooltips[] = {
    L"新建远程...", L"Save connection info...", L"Connection &options...\tCtrl+Alt+Shift+O",
    L"连接信息...\tCtrl+Alt+Shift+I", L"暂停", L"刷屏\tCtrl+Alt+Shift+R", L"发送 Ctrl+Alt+&Del\tCtrl+Alt+Shift+Del",
    L"发送 Ctrl-Esc", L"按下 Ctrl", L"按下 Alt", L"传文件...\tCtrl+Alt+Shift+E", L"放大", L"缩小", L"缩放: 100%",
    L"自动缩放", L"全屏\tCtrl+Alt+Shift+F", L"资源管理器", L"任务管理器", L"命令提示符", L"注册表编辑器", L"重启",
    L"注销",
};

// The classic bar's strip: 22 buttons of 24 x 24 pixels, as the bitmap resource holds it (an info
// header and 1-bit rows; the headless bar reads only the size).
void AddButtonStrip() {
  constexpr int kWidth = 22 * 24, kHeight = 24;
  // Bitmap rows are padded to a multiple of 32 bits. The strip is 528 pixels wide, which is 66
  // bytes, and (528 + 31) / 32 = 17 units of 4 bytes make 68.
  constexpr int kRowBytes = ((kWidth + 31) / 32) * 4;
  // Room for the header, the two palette entries that a 1-bit image needs, and the rows: 40 + 8 +
  // 68 * 24 = 1680 bytes. All start at zero and only the header is filled in. A bitmap resource
  // has no file header, so the info header comes first.
  std::vector<unsigned char> bitmap(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) + kRowBytes * kHeight, 0);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 1;
  std::memcpy(bitmap.data(), &header, sizeof header);
  win32::AddResource(nullptr, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(101), bitmap.data(),
                     static_cast<DWORD>(bitmap.size()));
}

}  // namespace

void registerViewerResources() {
  static std::once_flag once;
  // Later calls do nothing, and a call made on another thread meanwhile waits until the
  // registration is complete.
  std::call_once(once, [] {
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(OptionsDialog::kResourceId), OptionsTemplate());
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(FsWarningDialog::kResourceId), FullScreenNoticeTemplate());
    win32::AddDialogResource(nullptr, MAKEINTRESOURCEW(HelpDialog::kResourceId), HelpTemplate());
    // Strings and dialogs are separate kinds of resource, so the help text can share its number
    // with the help dialog.
    win32::AddStringResource(nullptr, HelpDialog::kResourceId, kHelpText);
    for (UINT i = 0; i < std::size(kTooltips); ++i) win32::AddStringResource(nullptr, 500 + i, kTooltips[i]);
    AddButtonStrip();
  });
}
