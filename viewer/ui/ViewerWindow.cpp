/*
 * Shows a remote session or a recording in a frame window and keeps its picture, tool bars, stored
 * options and engine in step. Engine events take two paths: picture data and clipboard text go
 * straight to the desktop window on the calling thread, while the others are posted to the frame
 * and handled in windowProc. Error texts wait in members under m_errorLock, because the posted
 * message carries only a reason. Zoom, fit and full screen change the connection options first and
 * save them; applySettings turns options into scale, button states and engine settings, so it can
 * be called repeatedly.
 */
#include "viewer/ui/ViewerWindow.h"

#include <algorithm>

#include "commctrl.h"
#include "foundation/window_helpers.h"
#include "shellapi.h"
#include "viewer/core/AuthCanceledException.h"
#include "foundation/file_helpers.h"
#include "viewer/core/StringTable.h"
#include "viewer/ui/AutoRecording.h"
#include "viewer/ui/CZTRemoteToolbar.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/FileTransferMainDialog.h"
#include "viewer/ui/FsWarningDialog.h"
#include "viewer/ui/ViewerConfig.h"
#include "viewer/ui/ViewerResources.h"

namespace {

// The frame's styles in and out of full screen (the low bit 0x4 kept as the frame had it).
constexpr LONG_PTR kFullScreenStyle = 0x90080004;
constexpr LONG_PTR kWindowedStyle = 0x10CF0004;
// Travels as the wParam of kSessionFailedMsg. Other failures post 0 or 1, and onSessionFailed
// treats those two alike; this value alone suppresses the error box.
constexpr int kCancelledReason = 3;

}  // namespace

// Creating the frame delivers WM_CREATE before createWindow returns, so onCreate builds both tool
// bars while the desktop window does not exist yet. The initialiser list has finished by then,
// which matters because applySettings, called from onCreate, reads m_conConf and the ends of
// m_zoomSteps. The log writer is declared ahead of m_desktop, so it is constructed before its
// address is handed over.
ViewerWindow::ViewerWindow(ViewerHost* host, ConnectionData* conData, ConnectionConfig* conConf, Logger* logger,
                           bool runAsService, bool playback, bool mobile, CZTViewerWindowCallback* playbackOpener)
    : m_host(host),
      m_playbackOpener(playbackOpener),
      m_runAsService(runAsService),
      m_playback(playback),
      m_mobile(mobile),
      m_logWriter(logger),
      m_conConfSM(L"Vnc_Remote"),
      m_conConf(conConf),
      m_desktop(&m_logWriter, conConf),
      m_conData(conData),
      m_zoomSteps{10, 15, 25, 50, 75, 90, 100, 150, 200, 400} {
  registerViewerResources();
  BaseWindow::registerClass(kWindowClass);
  setClass(kWindowClass);
  if (!createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW)) {
    m_logWriter.logError(L"The viewer's frame window could not be created");
    return;
  }
  // The desktop window shares the frame's window class, so the class cursor that applySettings
  // sets on the frame also applies over the picture.
  m_desktop.setClass(kWindowClass);
  if (!m_desktop.createWindow(L"agentdesk", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, m_hWnd)) {
    m_logWriter.logError(L"The viewer's desktop window could not be created");
  }
  // Sizes that arrived while the frame was being created found no desktop window to place, so the
  // layout is done once more here.
  onSize(SIZE_RESTORED);
}

ViewerWindow::~ViewerWindow() {
  // The children go with the frame; the toolbar object after its window.
  destroyWindow();
  delete m_remoteToolbar;
  m_remoteToolbar = nullptr;
  // The host has ended the engine, and with it the file-transfer core that reported to the window.
  m_fileTransferWindow.reset();
  // An icon loaded from a file without LR_SHARED belongs to the caller and has to be destroyed
  // explicitly.
  if (m_icon != nullptr) DestroyIcon(m_icon);
}

void ViewerWindow::setPeer(const std::string& peerId, uint16_t socketIndex) {
  m_peerId = peerId;
  m_socketIndex = socketIndex;
}

// The engine is attached before applySettings, which otherwise returns before its engine part;
// encoding, quality and pixel format are thus set before the protocol starts. The null first
// argument is the place where startPlayback passes its recording file; here the socket is the
// source instead.
void ViewerWindow::startLive(RemoteViewerCore* engine, SocketIPv4* socket) {
  m_viewerCore = engine;
  m_desktop.setViewerCore(engine);
  applySettings();
  engine->startOverChannel(nullptr, this, socket, m_conConf->getSharedFlag(), this, this);
  if (m_remoteToolbar != nullptr) m_remoteToolbar->startAutoRecordTimer();
}

void ViewerWindow::startStandalone(RemoteViewerCore* engine) {
  m_viewerCore = engine;
  m_desktop.setViewerCore(engine);
  applySettings();
  StringStorage host;
  m_conData->getVncHost(&host);
  engine->bindHost(&host, static_cast<uint16_t>(m_conData->getVncPort()));
  engine->start(this, m_conConf->getSharedFlag());
  if (m_remoteToolbar != nullptr) m_remoteToolbar->startAutoRecordTimer();
}

// The mirror image of startLive: a file and no socket, never shared, and no automatic-recording
// timer. Options are not pushed to the engine here; that happens when onSessionConnected calls
// applySettings.
void ViewerWindow::startPlayback(RemoteViewerCore* engine, const wchar_t* path) {
  m_viewerCore = engine;
  m_desktop.setViewerCore(engine);
  m_recordingPath.setString(path);
  StringStorage file(path);
  engine->startOverChannel(&file, this, nullptr, false, this, this);
}

// ---- the engine's events -------------------------------------------------------------------

void ViewerWindow::bellReceived() { PostMessageW(m_hWnd, kBellMsg, 0, 0); }

void ViewerWindow::cutTextReceived(const StringStorage* text) { m_desktop.setServerClipboard(text); }

void ViewerWindow::sessionConnected() { PostMessageW(m_hWnd, kSessionConnectedMsg, 0, 0); }

// The text is stored before the message is posted, so the window's thread finds it when it handles
// the failure. The exception itself is not passed on, only its text and whether its type is
// AuthCanceledException.
void ViewerWindow::authenticationFailed(const AuthException* exception) {
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_lastError.setString(exception->getMessage());
  }
  bool cancelled = dynamic_cast<const AuthCanceledException*>(exception) != nullptr;
  PostMessageW(m_hWnd, kSessionFailedMsg, cancelled ? kCancelledReason : 1, 0);
}

void ViewerWindow::sessionFailed(const Exception* exception) {
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_lastError.setString(exception->getMessage());
  }
  PostMessageW(m_hWnd, kSessionFailedMsg, 0, 0);
}

// Handed over directly instead of being posted, so the desktop window takes the update on the
// engine's thread while the caller's buffer and rectangle are still at hand.
void ViewerWindow::frameBufferUpdated(const FrameBuffer* frameBuffer, const Rect* rect) {
  m_desktop.updateFramebuffer(frameBuffer, rect);
}

// The desktop window learns of the new buffer first, because the posted message leads to
// adjustWindowSize, which asks it for the scaled picture size.
void ViewerWindow::frameBufferResized(const FrameBuffer* frameBuffer) {
  m_desktop.setNewFramebuffer(frameBuffer);
  PostMessageW(m_hWnd, kResizedMsg, 0, 0);
}

// The file length goes in wParam and the time in lParam. The two playback events below use the
// same layout, and windowProc casts the values back in that order.
void ViewerWindow::recordingProgress(uint32_t elapsedMs, uint64_t fileLength) {
  PostMessageW(m_hWnd, kRecordProgressMsg, static_cast<WPARAM>(fileLength), static_cast<LPARAM>(elapsedMs));
}

// A null message is stored as empty text, so the handler still runs and resets the recording
// state.
void ViewerWindow::recordingFailed(const StringStorage* message) {
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_recordingError.setString(message != nullptr ? message->getString() : L"");
  }
  PostMessageW(m_hWnd, kRecordingFailedMsg, 0, 0);
}

void ViewerWindow::playbackOpened(uint32_t totalMs, uint64_t fileLength) {
  PostMessageW(m_hWnd, kPlayLengthMsg, static_cast<WPARAM>(fileLength), static_cast<LPARAM>(totalMs));
}

void ViewerWindow::blockLoaded(uint32_t blockTimeMs, uint64_t nextBlockOffset) {
  PostMessageW(m_hWnd, kPlayPositionMsg, static_cast<WPARAM>(nextBlockOffset), static_cast<LPARAM>(blockTimeMs));
}

// ---- the toolbar's requests ----------------------------------------------------------------

void ViewerWindow::requestCommand(int command) {
  // Posted, not run at once, so the toolbar's own handler returns before the command acts. The
  // number travels in lParam and wParam stays 0.
  PostMessageW(m_hWnd, kToolbarCommandMsg, 0, static_cast<LPARAM>(command));
}

void ViewerWindow::requestSeek(int32_t milliseconds) {
  if (m_viewerCore != nullptr) m_viewerCore->seekPlayback(milliseconds);
}

void ViewerWindow::requestPlaybackFile(const StringStorage* path) {
  m_recordingPath.setString(path->getString());
  if (m_playbackOpener != nullptr) m_playbackOpener->openPlaybackFile(path);
}

void ViewerWindow::toggleClassicToolbar() {
  if (m_classicBar.isVisible()) {
    m_classicBar.hide();
  } else {
    m_classicBar.show();
  }
}

void ViewerWindow::startAutoRecording(const StringStorage* folder) {
  if (m_viewerCore == nullptr) return;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  StringStorage path;
  // The leading :: selects the free function; without it the name would find this member. The path
  // and the two recording flags change only on success, so a failed start leaves the earlier state
  // alone.
  if (::startAutoRecording(m_viewerCore, folder->getString(), m_titleText.getString(), now, &m_logWriter, &path)) {
    m_logWriter.logInfo(L"Automatic recording of this session to %s", path.getString());
    m_recordingPath = path;
    m_recordingShown = false;  // shown once the recording reports its first block
    m_recordingStopped = false;
  }
}

// ---- the window ----------------------------------------------------------------------------

bool ViewerWindow::onSysCommand(WPARAM wParam, LPARAM lParam) { return onCommand(wParam, lParam); }

// Supplies tooltip texts on demand: the control id in idFrom doubles as the string table id. Other
// notifications are reported as not handled.
bool ViewerWindow::onNotify(int, LPARAM notifyHeader) {
  auto* header = reinterpret_cast<NMHDR*>(notifyHeader);
  if (header == nullptr || static_cast<int>(header->code) != TTN_GETDISPINFOW) return false;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(notifyHeader);
  info->lpszText = const_cast<LPWSTR>(StringTable::getString(static_cast<UINT>(header->idFrom)));
  return true;
}

bool ViewerWindow::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      onCreate();
      return true;
    case WM_SIZE:
      if (m_remoteToolbar != nullptr) m_remoteToolbar->reposition();
      onSize(wParam);
      return true;
    case WM_SETFOCUS:
      if (m_desktop.getHWnd() != nullptr) SetFocus(m_desktop.getHWnd());
      return true;
    case WM_ERASEBKGND:
      // Claimed as handled without painting: the desktop window covers the client area, and
      // erasing behind it would only flicker.
      return true;
    case WM_KILLFOCUS:
      if (!m_conConf->isViewOnly()) {
        m_classicBar.checkButton(kAltLock, false);
        m_classicBar.checkButton(kCtrlLock, false);
      }
      return false;
    case WM_CLOSE:
      onClose();
      return true;
    case WM_NCDESTROY:
      m_destroyed = true;
      return false;
    case WM_KEYDOWN:
      // The high bit of GetKeyState means that the key is down. Only file paths are taken from the
      // clipboard, and sendFiles ignores an empty list, so Ctrl+V without copied files sends
      // nothing.
      if (wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        std::vector<std::wstring> paths;
        GetClipboardFiles(m_hWnd, paths);
        sendFiles(paths);
        return true;
      }
      return false;
    case WM_SIZING:
      // WM_SIZING comes from the user dragging the border, not from MoveWindow. The flag keeps
      // adjustWindowSize from overriding that choice when the remote picture changes size.
      m_userSized = true;
      return false;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::wstring> paths;
      UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // With a null buffer the call returns the length without the terminator. The buffer
        // therefore gets one character more, and the resize below removes it again.
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(path);
      }
      DragFinish(drop);
      sendFiles(paths);
      return true;
    }
    case kSessionFailedMsg:
      onSessionFailed(wParam);
      return true;
    case kDestroyMsg:
      // Destroyed for real, so that the host finds it gone and frees the object.
      DestroyWindow(m_hWnd);
      return true;
    case kFullScreenNoticeMsg: {
      FsWarningDialog notice;
      notice.setParent(&m_control);
      notice.showModal();
      return true;
    }
    case kSessionConnectedMsg:
      onSessionConnected();
      return true;
    case kBellMsg:
      onBell();
      return true;
    case kResizedMsg:
      adjustWindowSize();
      return true;
    case kRecordingFailedMsg:
      onRecordingFailed();
      return true;
    case kToolbarCommandMsg:
      onToolbarCommand(static_cast<int>(lParam));
      return true;
    case kRecordProgressMsg:
      // Progress messages still in the queue after a stop or a failure must not bring the
      // recording display back.
      if (m_recordingStopped) return true;
      if (m_remoteToolbar != nullptr) {
        // "Recording" shows once the recording has written its first block.
        if (!m_recordingShown) m_remoteToolbar->showRecordingStarted(true);
        m_remoteToolbar->showRecordProgress(static_cast<uint32_t>(lParam), static_cast<uint64_t>(wParam));
      }
      m_recordingShown = true;
      return true;
    case kPlayLengthMsg:
      if (m_remoteToolbar != nullptr) m_remoteToolbar->showPlayLength(static_cast<uint32_t>(lParam));
      return true;
    case kPlayPositionMsg:
      if (m_remoteToolbar != nullptr) m_remoteToolbar->showPlayPosition(static_cast<uint32_t>(lParam));
      return true;
    default:
      return false;
  }
}

void ViewerWindow::onCreate() {
  m_control.setWindow(m_hWnd);
  SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_ARROW)));
  std::wstring iconPath = GetModuleFolder() + L"icon\\logo.ico";
  auto icon = static_cast<HICON>(
      LoadImageW(nullptr, iconPath.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (icon != nullptr) {
    if (m_icon != nullptr) DestroyIcon(m_icon);
    m_icon = icon;
    SetClassLongPtrW(m_hWnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  }
  m_classicBar.loadButtonsBitmap();
  m_classicBar.setButtonsRange(kNewConnection);
  // Counting from kNewConnection as 0, these are kPauseUpdates, kCtrlAltDel, kFileTransfer,
  // kZoomIn and kFullScreen. Inserting a button into the enum shifts the groups, so this list has
  // to change with it.
  for (int index : {4, 6, 10, 11, 15}) m_classicBar.setViewAutoButtons(index, ToolBar::kSeparatorBefore);
  m_classicBar.create(m_hWnd);
  m_windowMenu.setMenu(GetSystemMenu(m_hWnd, FALSE));
  // With no engine, no connection and no remote toolbar yet, this sets just the scale, the cursor
  // and the classic bar. The remote toolbar catches up at the next call.
  applySettings();
  m_classicBar.hide();
  if (m_remoteToolbar == nullptr) {
    m_remoteToolbar = new CZTRemoteToolbar(false, m_runAsService, m_playback, m_mobile, this);
    m_remoteToolbar->createChild(m_hWnd);
  }
  DragAcceptFiles(m_hWnd, TRUE);
}

// Gives the desktop window the client area below the classic bar, overlapping the bar's last pixel
// row. With a bar 28 high and a client area of 800 x 600, top is 27 and the desktop gets 800 x
// 573. A minimised frame has no client area, so the desktop keeps its last size.
void ViewerWindow::onSize(WPARAM wParam) {
  m_maximized = wParam == SIZE_MAXIMIZED;
  int top = 0;
  if (m_classicBar.isVisible()) {
    m_classicBar.autoSize();
    top = m_classicBar.getHeight() - 1;
  }
  RECT client = {};
  GetClientRect(m_hWnd, &client);
  int width = client.right - client.left, height = client.bottom - client.top - top;
  if (m_desktop.getHWnd() != nullptr && width > 0 && height > 0) {
    MoveWindow(m_desktop.getHWnd(), 0, top, width, height, TRUE);
  }
}

// A refusal from tryClose leaves everything open, and the user has to close again later. Otherwise
// destroying the frame leads to WM_NCDESTROY, which sets m_destroyed for the host.
void ViewerWindow::onClose() {
  // A running transfer is the agent's to give up first.
  if (m_fileTransferWindow != nullptr && m_fileTransferWindow->isCreated() && !m_fileTransferWindow->tryClose()) return;
  DestroyWindow(m_hWnd);
}

void ViewerWindow::onSessionConnected() {
  // Has to be set before applySettings below, which enters full screen only for a connected
  // session.
  m_connected = true;
  sendCommand(L"remote_show");
  SetWindowTextW(m_hWnd, m_titleText.getString());
  SetWindowTextW(m_desktop.getHWnd(), m_titleText.getString());
  ShowWindow(m_hWnd, SW_SHOW);
  SetForegroundWindow(m_hWnd);
  applySettings();
  // Forgets any dragging done before the connection, so the first fit to the remote picture takes
  // place unless the frame is maximised or in full screen.
  m_userSized = false;
  adjustWindowSize();
}

// Copies the text and releases the lock before showing it. The message box stays open until the
// user answers, and an engine thread reporting another error would be blocked for that long.
void ViewerWindow::onSessionFailed(WPARAM reason) {
  StringStorage text;
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    text = m_lastError;
  }
  if (reason != kCancelledReason) showError(text);
  DestroyWindow(m_hWnd);
}

void ViewerWindow::onBell() {
  if (m_conConf->isDeiconifyOnRemoteBellEnabled()) {
    ShowWindow(m_hWnd, SW_RESTORE);
    SetForegroundWindow(m_hWnd);
  }
  MessageBeep(MB_ICONINFORMATION);
}

void ViewerWindow::onRecordingFailed() {
  StringStorage text;
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    text = m_recordingError;
  }
  m_logWriter.logError(L"Recording failed: %s", text.getString());
  if (m_remoteToolbar != nullptr) m_remoteToolbar->showRecordingStopped();
  m_recordingShown = false;
  // Set before the error box opens, because the box runs its own message loop and would otherwise
  // let queued progress messages show the recording as running.
  m_recordingStopped = true;
  showError(text);
}

void ViewerWindow::showError(const StringStorage& text) { MessageBoxW(m_hWnd, text.getString(), L"Error", MB_ICONERROR); }

void ViewerWindow::sendCommand(const wchar_t* command, const wchar_t* parameter) {
  if (m_host != nullptr) m_host->sendViewerCommand(m_peerId, m_socketIndex, command, parameter);
}

void ViewerWindow::sendFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  std::wstring text;
  // Each path ends in a newline, the last one included, so two files give "a\nb\n".
  for (const std::wstring& path : paths) text += path + L"\n";
  sendCommand(L"transfer_file", text.c_str());
}

void ViewerWindow::saveOptions() { m_conConf->saveToStorage(&m_conConfSM); }

// ---- zoom, fit, full screen and the settings -----------------------------------------------

int ViewerWindow::scaleFromOptions() const {
  // Whole percent, rounded down: 500/1080 gives 46. A zero denominator counts as 100 percent and
  // avoids the division.
  int denominator = m_conConf->getScaleDenominator();
  return denominator == 0 ? 100 : m_conConf->getScaleNumerator() * 100 / denominator;
}

// Picks the first step more than 5 points above the current scale, so a scale just under a step
// does not give a barely visible change: 46 goes to 75, since 50 is not above 51. Beyond the last
// step it stays at 400. Fit mode is left first, which turns the fitted size into a fixed scale to
// start from.
void ViewerWindow::zoomIn() {
  if (m_conConf->isFitWindowEnabled()) toggleFitWindow();
  int s = scaleFromOptions();
  auto next = std::find_if(m_zoomSteps.begin(), m_zoomSteps.end(), [&](int step) { return step > s + 5; });
  applyZoom(next != m_zoomSteps.end() ? *next : m_zoomSteps.back(), 100);
}

// Searches the steps from the top for the first one more than 5 points below: 46 goes to 25, and
// 100 goes to 90. With none left it uses the smallest, 10.
void ViewerWindow::zoomOut() {
  if (m_conConf->isFitWindowEnabled()) toggleFitWindow();
  int s = scaleFromOptions();
  auto previous = std::find_if(m_zoomSteps.rbegin(), m_zoomSteps.rend(), [&](int step) { return step < s - 5; });
  applyZoom(previous != m_zoomSteps.rend() ? *previous : m_zoomSteps.front(), 100);
}

void ViewerWindow::zoom100() {
  if (m_remoteToolbar != nullptr) m_remoteToolbar->setFitMode(false);
  m_classicBar.checkButton(kFitWindow, false);
  applyZoom(1, 1);
}

void ViewerWindow::applyZoom(int numerator, int denominator) {
  m_conConf->setScale(numerator, denominator);
  // Fit has to be off, because applySettings ignores the numeric scale while it is on.
  m_conConf->fitWindow(false);
  saveOptions();
  applySettings();
}

void ViewerWindow::toggleFitWindow() {
  // The classic bar's button holds the current mode, even while the bar is hidden. Zero means
  // disabled and unchecked, and the call does nothing; exactly TBSTATE_ENABLED means unchecked, so
  // fit is turned on; a state with further bits, such as checked, turns it off.
  LRESULT state = m_classicBar.getState(kFitWindow);
  if (state == 0) return;
  if (state == TBSTATE_ENABLED) {
    if (m_remoteToolbar != nullptr) m_remoteToolbar->setFitMode(true);
    m_classicBar.checkButton(kFitWindow, true);
    m_conConf->fitWindow(true);
  } else {
    if (m_remoteToolbar != nullptr) m_remoteToolbar->setFitMode(false);
    m_classicBar.checkButton(kFitWindow, false);
    // The scale that keeps the picture at the size it has now.
    RECT client = {};
    GetClientRect(m_desktop.getHWnd(), &client);
    int w = client.right - client.left - 1, h = client.bottom - client.top;
    int fw = 0, fh = 0, bpp = 0;
    m_desktop.getFrameBufferGeometry(&fw, &fh, &bpp);
    // Without a picture or a usable window size no ratio can be formed, and the stored scale
    // stays.
    if (w > 0 && h > 0 && fw > 0 && fh > 0) {
      // Cross-multiplied comparison of the two aspect ratios, in 64 bits so that large sizes
      // cannot overflow. For a 1920 x 1080 picture in 1000 x 500, 960000 is less than 1080000, so
      // height is the limit and the scale is 500/1080. In 1000 x 600 the product is 1152000, and
      // width decides with 1000/1920.
      if (static_cast<int64_t>(fw) * h < static_cast<int64_t>(w) * fh) {
        m_conConf->setScale(h, fh);
      } else {
        m_conConf->setScale(w, fw);
      }
    }
    m_conConf->fitWindow(false);
  }
  saveOptions();
  applySettings();
}

void ViewerWindow::toggleFullScreen() {
  if (m_fullScreen) {
    leaveFullScreen();
  } else {
    enterFullScreen();
  }
}

void ViewerWindow::enterFullScreen() {
  if (m_fullScreen) return;
  // The option has to follow the window state, or the next applySettings would switch straight
  // back.
  m_conConf->enableFullscreen(true);
  saveOptions();
  // Taken before the style and size change. The early return above protects it: a second call
  // would store the full-screen rectangle as the one to restore.
  GetWindowRect(m_hWnd, &m_restoreRect);
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, kFullScreenStyle);
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MoveWindow(m_hWnd, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, TRUE);
  SetFocus(m_desktop.getHWnd());
  if (m_remoteToolbar != nullptr) m_remoteToolbar->showFullScreen(true);
  m_fullScreen = true;
  // Posted so that the desktop window and the toolbar are laid out again once the switch is
  // complete.
  PostMessageW(m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  ViewerConfig* config = ViewerConfig::getInstance();
  // Posted because the notice is modal and would otherwise hold up whoever asked for full screen,
  // such as applySettings halfway through its work.
  if (config != nullptr && config->isPromptOnFullscreenEnabled()) PostMessageW(m_hWnd, kFullScreenNoticeMsg, 0, 0);
}

void ViewerWindow::leaveFullScreen() {
  if (!m_fullScreen) return;
  m_conConf->enableFullscreen(false);
  saveOptions();
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, kWindowedStyle);
  // This rectangle may be newer than the one saved on entry, since adjustWindowSize recalculates
  // it during full screen.
  MoveWindow(m_hWnd, m_restoreRect.left, m_restoreRect.top, m_restoreRect.right - m_restoreRect.left,
             m_restoreRect.bottom - m_restoreRect.top, TRUE);
  m_desktop.setScale(m_scale);
  if (m_remoteToolbar != nullptr) m_remoteToolbar->showFullScreen(false);
  m_fullScreen = false;
  PostMessageW(m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

void ViewerWindow::applySettings() {
  bool fit = m_conConf->isFitWindowEnabled();
  int s = scaleFromOptions();
  // -1 stands for fit to window. Comparing it with m_scale limits the new layout and repaint to
  // real changes, as this method also runs for unrelated options.
  int scale = fit ? -1 : s;
  if (scale != m_scale) {
    m_scale = scale;
    m_desktop.setScale(scale);
    PostMessageW(m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  // Before the session is connected the full-screen option is left for later. Both calls return at
  // once if the window is already in the wanted state.
  if (m_connected) {
    if (m_conConf->isFullscreenEnabled()) {
      enterFullScreen();
    } else {
      leaveFullScreen();
    }
  }
  HCURSOR cursor = nullptr;
  switch (m_conConf->getLocalCursorShape()) {
    case 0: cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102)); break;
    case 1: cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(109)); break;
    case 2: cursor = LoadCursorW(nullptr, IDC_ARROW); break;
    case 3: cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(103)); break;
    default: break;
  }
  // An unlisted shape leaves the class with no cursor. The change is made to the class, so it
  // reaches every window of it.
  SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
  bool viewOnly = m_conConf->isViewOnly();
  // Relies on the four key buttons, kCtrlAltDel to kAltLock, being consecutive in the enum.
  for (UINT button = kCtrlAltDel; button <= kAltLock; ++button) m_classicBar.enableButton(button, !viewOnly);
  m_classicBar.enableButton(kZoomOut, m_zoomSteps.front() < s);
  m_classicBar.enableButton(kZoomIn, s < m_zoomSteps.back());
  if (fit) {
    if (m_remoteToolbar != nullptr) {
      m_remoteToolbar->setFitMode(true);
      m_remoteToolbar->setZoomed(true);
    }
    m_classicBar.checkButton(kFitWindow, true);
    // Always offered in fit mode, even if the stored scale is 100, since it is also a way out of
    // fit.
    m_classicBar.enableButton(kZoom100, true);
  } else {
    if (m_remoteToolbar != nullptr) m_remoteToolbar->setZoomed(s != 100);
    m_classicBar.enableButton(kZoom100, s != 100);
  }
  if (m_viewerCore == nullptr) return;
  m_classicBar.enableButton(kFileTransfer, m_fileTransfer != nullptr && m_fileTransfer->isAvailable() && !viewOnly);
  m_viewerCore->allowCopyRect(m_conConf->isCopyRectAllowed());
  m_viewerCore->setPreferredEncoding(m_conConf->getPreferredEncoding());
  m_viewerCore->setIgnoreShapeUpdates(m_conConf->isIgnoringShapeUpdates());
  m_viewerCore->enableCursorShapeUpdates(m_conConf->isRequestingShapeUpdates());
  m_viewerCore->setCompressionLevel(m_conConf->getCompressionLevel());
  m_viewerCore->setJpegQuality(m_conConf->getJpegCompressionLevel());
  if (m_conConf->isUsing8BitColor()) {
    // Three channels packed into one byte: maxima 7, 7 and 3 at shifts 0, 3 and 6 give at most 7 +
    // 56 + 192 = 255.
    PixelFormat format(8, 8, 7, 7, 3, 0, 3, 6, false);
    m_viewerCore->setPixelFormat(&format);
  } else {
    PixelFormat format(32, 24, 255, 255, 255, 16, 8, 0, false);
    m_viewerCore->setPixelFormat(&format);
  }
}

// Centres the frame around the picture if that is smaller than the work area in both directions,
// and takes the whole work area otherwise. For a picture of 1280 x 720 in 1920 x 1040, with frame
// metrics of 4 and a caption metric of 22, the window is 1288 x 751 at offset 316, 144.
void ViewerWindow::adjustWindowSize() {
  RECT area = {};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  RECT wanted = area;
  Rect picture = m_desktop.getScaledSize();
  int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  if (picture.getWidth() < areaWidth && picture.getHeight() < areaHeight) {
    int width = picture.getWidth() + 2 * GetSystemMetrics(SM_CXFRAME);
    int height = picture.getHeight() + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE) + 1;
    wanted.left = area.left + (areaWidth - width) / 2;
    wanted.top = area.top + (areaHeight - height) / 2;
    wanted.right = wanted.left + width;
    wanted.bottom = wanted.top + height;
  }
  // Stored even when the window is not moved, so a session in full screen returns to a size that
  // suits the current picture.
  m_restoreRect = wanted;
  if (!m_fullScreen && !m_userSized && !m_maximized) {
    MoveWindow(m_hWnd, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top, TRUE);
  }
}
