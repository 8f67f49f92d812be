// The commands of the viewer frame: the toolbar's numbered commands and the window commands of
// the classic bar, the window menu and the accelerators, as tables, and the actions behind them.
#include <exception>

#include "commdlg.h"
#include "foundation/window_helpers.h"
#include "viewer/core/WindowsApplication.h"
#include "viewer/ui/ConnectionFile.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/FileTransferMainDialog.h"
#include "viewer/ui/CZTRemoteToolbar.h"
#include "viewer/ui/OptionsDialog.h"
#include "viewer/ui/ViewerWindow.h"

namespace {

// For WM_COMMAND, Windows puts 1 in the high word of wParam when the message comes from an
// accelerator, and 0 when it comes from a menu.
constexpr WORD kAcceleratorSource = 1;
// The toolbar's menu items for holding Ctrl and Alt (the same as toolbar commands 6 and 7).
constexpr int kMenuHoldCtrl = 41;
constexpr int kMenuHoldAlt = 42;

}  // namespace

// onCommand searches this table from the top and runs the first entry whose id matches, so the
// order is free but an id listed twice would reach its first action only. An id that is not listed
// is reported as not handled.
const ViewerWindow::WindowCommand ViewerWindow::kWindowCommands[] = {
    {kLeaveFullScreenCommand, &ViewerWindow::cmdLeaveFullScreen},
    {kNewConnection, &ViewerWindow::cmdReopen},
    {kSaveConnection, &ViewerWindow::cmdSaveConnection},
    {kOptions, &ViewerWindow::cmdOptions},
    {kConnectionInfo, &ViewerWindow::cmdConnectionInfo},
    {kPauseUpdates, &ViewerWindow::cmdPauseUpdates},
    {kRefresh, &ViewerWindow::cmdRefresh},
    {kCtrlAltDel, &ViewerWindow::cmdCtrlAltDel},
    {kCtrlEsc, &ViewerWindow::cmdCtrlEsc},
    {kCtrlLock, &ViewerWindow::cmdCtrlLock},
    {kAltLock, &ViewerWindow::cmdAltLock},
    {kFileTransfer, &ViewerWindow::cmdFileTransfer},
    {kZoomIn, &ViewerWindow::zoomIn},
    {kZoomOut, &ViewerWindow::zoomOut},
    {kZoom100, &ViewerWindow::zoom100},
    {kFitWindow, &ViewerWindow::toggleFitWindow},
    {kFullScreen, &ViewerWindow::toggleFullScreen},
    {kExplorer, &ViewerWindow::cmdExplorer},
    {kTaskManager, &ViewerWindow::cmdTaskManager},
    {kCommandLine, &ViewerWindow::cmdCommandLine},
    {kRegistryEditor, &ViewerWindow::cmdRegistryEditor},
    {kReboot, &ViewerWindow::cmdReboot},
    {kShutdown, &ViewerWindow::cmdShutdown},
};

// Indexed by the toolbar's command number.
const std::vector<void (ViewerWindow::*)()>& ViewerWindow::toolbarCommands() {
  // The position in the list is the command number, so an entry inserted in the middle renumbers
  // all that follow. New commands go at the end; onToolbarCommand takes its upper bound from the
  // size and needs no change.
  static const std::vector<void (ViewerWindow::*)()> commands = {
      &ViewerWindow::toggleFullScreen,      // 0
      &ViewerWindow::cmdChatWindow,         // 1
      &ViewerWindow::cmdReopen,             // 2
      &ViewerWindow::cmdConnectionInfo,     // 3
      &ViewerWindow::cmdDesktop,            // 4
      &ViewerWindow::cmdToolbarCtrlAltDel,  // 5
      &ViewerWindow::cmdCtrlLock,           // 6 hold Ctrl: as the classic bar's Ctrl lock
      &ViewerWindow::cmdAltLock,            // 7 hold Alt: as the classic bar's Alt lock
      &ViewerWindow::cmdExplorer,           // 8
      &ViewerWindow::cmdTaskManager,        // 9
      &ViewerWindow::cmdCommandLine,        // 10
      &ViewerWindow::cmdRegistryEditor,     // 11
      &ViewerWindow::cmdAndroidTask,        // 12
      &ViewerWindow::cmdAndroidHome,        // 13
      &ViewerWindow::cmdAndroidBack,        // 14
      &ViewerWindow::cmdShutdown,           // 15
      &ViewerWindow::cmdRefresh,            // 16
      &ViewerWindow::zoomIn,                // 17
      &ViewerWindow::zoomOut,               // 18
      &ViewerWindow::zoom100,               // 19
      &ViewerWindow::toggleFitWindow,       // 20
      &ViewerWindow::cmdFullColour,         // 21
      &ViewerWindow::cmd256Colours,         // 22
      &ViewerWindow::cmdStartRecording,     // 23
      &ViewerWindow::cmdPauseRecording,     // 24
      &ViewerWindow::cmdResumeRecording,    // 25
      &ViewerWindow::cmdStopRecording,      // 26
      &ViewerWindow::cmdOpenPlayback,       // 27
      &ViewerWindow::cmdStartPlayback,      // 28
      &ViewerWindow::cmdPausePlayback,      // 29
      &ViewerWindow::cmdResumePlayback,     // 30
      &ViewerWindow::cmdStopPlayback,       // 31
  };
  return commands;
}

void ViewerWindow::onToolbarCommand(int command) {
  // The menu numbers are translated before the range check, because the table ends at 31 and would
  // refuse them. So 42 becomes 7 and runs cmdAltLock, while 32 or -1 does nothing.
  if (command == kMenuHoldCtrl) command = 6;
  if (command == kMenuHoldAlt) command = 7;
  const auto& commands = toolbarCommands();
  if (command < 0 || static_cast<size_t>(command) >= commands.size()) return;
  (this->*commands[static_cast<size_t>(command)])();
}

bool ViewerWindow::onCommand(WPARAM wParam, LPARAM) {
  UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == kAcceleratorSource) {
    // Only the Escape key of the accelerators stands for a command.
    if (id != kEscapeAccelerator) return false;
    // Escape takes on the id of a table entry, so it runs through the same search as a menu or
    // button command.
    id = kLeaveFullScreenCommand;
  }
  for (const WindowCommand& command : kWindowCommands) {
    if (command.id == id) {
      (this->*command.action)();
      return true;
    }
  }
  return false;
}

void ViewerWindow::cmdLeaveFullScreen() { leaveFullScreen(); }

void ViewerWindow::cmdReopen() {
  // The new stream is requested with this window's own peer, socket index and title, so it belongs
  // to the same session as the present view.
  if (m_host != nullptr) m_host->reopenRemoteView(m_peerId, m_socketIndex, m_titleText);
}

void ViewerWindow::cmdSaveConnection() {
  // The dialog reads this buffer as the proposed file name, so it must start as an empty string.
  wchar_t file[MAX_PATH] = {};
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = m_hWnd;
  // The filter is a list of pairs, a label and its pattern, that ends with two null characters.
  // The last one written here and the literal's own terminator make up that end.
  dialog.lpstrFilter = L"VNC-configuration files (*.vnc)\0*.vnc\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"vnc";
  dialog.Flags = OFN_OVERWRITEPROMPT;
  // A cancelled dialog and a failed one both return zero, and both leave without touching any
  // file.
  if (!GetSaveFileNameW(&dialog)) return;
  try {
    // The overwrite question was already answered in the dialog, so an existing file is removed
    // here before the new one is written. With a new name there is nothing to delete and the call
    // just fails.
    DeleteFileW(file);
    StringStorage password;
    m_conData->getPlainPassword(&password);
    // The password is written only if there is one and the user answers Yes. An empty password
    // skips the question and leaves this false.
    bool withPassword = false;
    if (!password.isEmpty()) {
      withPassword =
          MessageBoxW(m_hWnd,
                      L"Do you want to save the password in this file?\r\n"
                      L"If you save \"Yes\", anyone with access to this file could access your session and "
                      L"(potentially) discover your connection-password.",
                      L"Security Warning", MB_YESNO) == IDYES;
    }
    if (!saveConnectionFile(file, *m_conData, *m_conConf, withPassword)) {
      m_logWriter.logError(L"Unknown error in save connection");
    }
  } catch (const std::exception&) {
    m_logWriter.logError(L"Unknown error in save connection");
  } catch (const Exception&) {
    m_logWriter.logError(L"Unknown error in save connection");
  }
}

void ViewerWindow::cmdOptions() {
  OptionsDialog dialog;
  // The dialog gets the window's own configuration object, not a copy made here, and saveOptions
  // and applySettings run only after it closes with 1, the value of IDOK. The options are saved
  // before they are applied.
  dialog.setConnectionConfig(m_conConf);
  dialog.setConnected(m_connected);
  dialog.setParent(&m_control);
  if (dialog.showModal() != 1) return;
  saveOptions();
  applySettings();
}

void ViewerWindow::cmdConnectionInfo() {
  StringStorage host, desktopName, protocol;
  m_conData->getHost(&host);
  // Without a viewer core the desktop name and protocol stay empty, and the box is still shown
  // with the other values.
  if (m_viewerCore != nullptr) {
    desktopName = m_viewerCore->getRemoteDesktopName();
    protocol = m_viewerCore->getProtocolString();
  }
  int width = 0, height = 0, bpp = 0;
  m_desktop.getFrameBufferGeometry(&width, &height, &bpp);
  // KL_NAMELENGTH is nine characters, eight for the layout name and one for the terminator, so the
  // fallback of three question marks fits too.
  wchar_t layout[KL_NAMELENGTH] = {};
  if (!GetKeyboardLayoutNameW(layout)) wcscpy(layout, L"???");
  StringStorage text;
  text.format(L"主机名称: %s\n桌面名称: %s\n协议: %s\n分辨率: %ix%i %i bits\n键盘布局: %s", host.getString(),
              desktopName.getString(), protocol.getString(), width, height, bpp, layout);
  MessageBoxW(m_hWnd, text.getString(), L"连接信息", MB_ICONINFORMATION);
}

void ViewerWindow::cmdPauseUpdates() {
  // The button's check mark is the only record of the pause used here: the new state is the
  // opposite of the mark, and is then given to both the button and the core.
  bool paused = !m_classicBar.isChecked(kPauseUpdates);
  m_classicBar.checkButton(kPauseUpdates, paused);
  if (m_viewerCore != nullptr) m_viewerCore->setFreezeUpdates(paused);
}

void ViewerWindow::cmdRefresh() {
  if (m_viewerCore != nullptr) m_viewerCore->refreshFrameBuffer();
}

void ViewerWindow::cmdCtrlAltDel() {
  if (m_classicBar.getState(kCtrlAltDel) & TBSTATE_ENABLED) m_desktop.sendCtrlAltDel();
}

void ViewerWindow::cmdToolbarCtrlAltDel() {
  // Unlike cmdCtrlAltDel, which needs the enabled bit, this accepts any non-zero button state and
  // asks the configuration itself whether the view is view-only.
  if (m_classicBar.getState(kCtrlAltDel) != 0 && !m_conConf->isViewOnly()) m_desktop.sendCtrlAltDel();
}

void ViewerWindow::cmdCtrlEsc() {
  if (!(m_classicBar.getState(kCtrlEsc) & TBSTATE_ENABLED)) return;
  // Escape is pressed and released while Ctrl is down, so the remote side sees the combination.
  // Ctrl is released last, which leaves no key held.
  m_desktop.sendVirtualKey(VK_LCONTROL, true);
  m_desktop.sendVirtualKey(VK_ESCAPE, true);
  m_desktop.sendVirtualKey(VK_ESCAPE, false);
  m_desktop.sendVirtualKey(VK_LCONTROL, false);
}

void ViewerWindow::holdKey(UINT button, unsigned char virtualKey) {
  if (!(m_classicBar.getState(button) & TBSTATE_ENABLED)) return;
  // The button's check mark records whether the key is down on the remote side, so each call flips
  // it. The first call checks the button and sends a key press, and the next unchecks it and sends
  // the release. In between the remote key stays down.
  bool held = !m_classicBar.isChecked(button);
  m_classicBar.checkButton(button, held);
  m_desktop.sendVirtualKey(virtualKey, held);
  // A negative index means that the window menu has no such item, and then only the button shows
  // the state.
  if (m_windowMenu.findMenuItem(button) >= 0) m_windowMenu.checkItem(button, held);
}

void ViewerWindow::cmdCtrlLock() { holdKey(kCtrlLock, VK_LCONTROL); }

void ViewerWindow::cmdAltLock() { holdKey(kAltLock, VK_LMENU); }

void ViewerWindow::cmdFileTransfer() {
  if (!(m_classicBar.getState(kFileTransfer) & TBSTATE_ENABLED) || m_fileTransfer == nullptr) return;
  // A window the agent closed is detached and made anew.
  if (m_fileTransferWindow != nullptr && !m_fileTransferWindow->isCreated()) {
    // The file transfer is told to forget the window before the window is destroyed; in the other
    // order it would hold a pointer to a deleted object.
    m_fileTransfer->setInterface(nullptr);
    m_fileTransferWindow.reset();
  }
  if (m_fileTransferWindow == nullptr) {
    // The window is made on first use and kept, so later commands show the same one again.
    m_fileTransferWindow = std::make_unique<FileTransferMainDialog>(m_fileTransfer->getCore());
    m_fileTransfer->setInterface(m_fileTransferWindow.get());
  }
  m_fileTransferWindow->show();
  // The window handle is needed for the registration, so this comes after show and is skipped if
  // no window was created.
  if (m_fileTransferWindow->isCreated()) WindowsApplication::addModelessDialog(m_fileTransferWindow->getHWnd());
}

void ViewerWindow::cmdFullColour() {
  m_conConf->set8BitColor(false);
  // True colour in 32 bits with 24 in use: each of red, green and blue runs to 255, at shifts 16,
  // 8 and 0. Full red is thus 255 << 16, or 0xFF0000.
  PixelFormat format(32, 24, 255, 255, 255, 16, 8, 0, false);
  if (m_viewerCore != nullptr) m_viewerCore->setPixelFormat(&format);
}

void ViewerWindow::cmd256Colours() {
  m_conConf->set8BitColor(true);
  // One byte per pixel: red and green run to 7 at shifts 0 and 3, blue to 3 at shift 6. That gives
  // 8 * 8 * 4 = 256 colours, and white is 7 + 56 + 192 = 255.
  PixelFormat format(8, 8, 7, 7, 3, 0, 3, 6, false);
  if (m_viewerCore != nullptr) m_viewerCore->setPixelFormat(&format);
}

void ViewerWindow::cmdStartRecording() {
  std::wstring path;
  // The order of the tests matters: without a core the file dialog is not opened at all, and an
  // empty path counts as no choice.
  bool chosen = m_viewerCore != nullptr && SelectRecordFile(false, m_hWnd, path) && !path.empty();
  if (chosen) {
    m_recordingPath.setString(path.c_str());
    m_recordingShown = false;  // shown once the recording reports its first block
    m_recordingStopped = false;
    // The core gets the address of the member, not of the local path, so the string outlives this
    // call. The flags above are reset first, so a report that arrives during the start is not
    // overwritten.
    m_viewerCore->startRecording(&m_recordingPath);
  }
  // When no recording was begun, the toolbar is told so, and does not go on showing one.
  if (!chosen && m_remoteToolbar != nullptr) m_remoteToolbar->showRecordingStarted(false);
}

void ViewerWindow::cmdPauseRecording() {
  if (m_viewerCore != nullptr) m_viewerCore->pauseRecording();
}

void ViewerWindow::cmdResumeRecording() {
  if (m_viewerCore != nullptr) m_viewerCore->resumeRecording();
}

void ViewerWindow::cmdStopRecording() {
  if (m_viewerCore != nullptr) m_viewerCore->stopRecording();
  m_recordingShown = false;
  m_recordingStopped = true;
}

void ViewerWindow::cmdOpenPlayback() {
  // The path is the one last chosen in cmdStartRecording. The file opens in another frame, whereas
  // the playback commands below act on this window's own core.
  if (m_playbackOpener != nullptr) m_playbackOpener->openPlaybackFile(&m_recordingPath);
}

void ViewerWindow::cmdStartPlayback() {
  if (m_viewerCore != nullptr) m_viewerCore->startPlayback();
}

void ViewerWindow::cmdPausePlayback() {
  if (m_viewerCore != nullptr) m_viewerCore->pausePlayback();
}

void ViewerWindow::cmdResumePlayback() {
  if (m_viewerCore != nullptr) m_viewerCore->resumePlayback();
}

void ViewerWindow::cmdStopPlayback() {
  if (m_viewerCore != nullptr) m_viewerCore->stopPlayback();
}
