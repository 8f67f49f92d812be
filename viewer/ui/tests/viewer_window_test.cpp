// The viewer frame window without a session: zoom and fit, its command tables through the
// toolbar and the classic bar, its dialogs, dropped files and the end of a failed session.
#include "viewer/ui/tests/viewer_frame_fixture.h"

#include <chrono>
#include <cstdlib>

#include "platform/base/utf.h"
#include "viewer/core/AuthCanceledException.h"
#include "viewer/core/LogWriter.h"
#include "viewer/ui/FsWarningDialog.h"
#include "viewer/ui/HelpDialog.h"
#include "viewer/ui/OptionsDialog.h"
#include "viewer/ui/ViewerSettingsManager.h"
#include "testing/support.h"
#include "viewer/ui/viewer_startup.h"

namespace {

using namespace viewer_frame_test;
namespace tc = win32::testcontrols;

// A picture of that size, as the engine hands it over.
void GivePicture(ViewerWindow* frame, int width, int height) {
  FrameBuffer picture;
  PixelFormat format(32, 24, 255, 255, 255, 16, 8, 0, false);
  Rect rect(0, 0, width, height);
  ASSERT_TRUE(picture.setProperties(&rect, &format));
  frame->frameBufferResized(&picture);
  UiDriver::Pump();
}

TEST_F(ViewerFrame, ZoomStepsAndFit) {
  Open();
  struct Case {
    int numerator, denominator;
    bool fit;
    int command;
    int expected;  // the scale in percent after the command
  } cases[] = {
      {1, 1, false, 17, 150},  {4, 1, false, 17, 400}, {1, 10, false, 18, 10},  {3, 25, false, 18, 10},
      {1, 1, false, 18, 90},   {3, 2, false, 19, 100}, {1, 2, false, 17, 75},
      // Out of fit mode first, at the scale that keeps the picture's size: 500 x 350 of 1000 x 700
      // is 50 %, and one step in from there is 75 %.
      {1, 1, true, 17, 75},
  };
  GivePicture(frame.get(), 1000, 700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    options.setScale(c.numerator, c.denominator);
    options.fitWindow(false);
    frame->onToolbarCommand(19);  // settings applied: to 100 %, then the case's scale
    options.setScale(c.numerator, c.denominator);
    MoveWindow(frame->getDesktopWindow()->getHWnd(), 0, 0, 501, 350, TRUE);
    if (c.fit) {
      frame->onToolbarCommand(20);  // fit on, through the toolbar
      EXPECT_TRUE(options.isFitWindowEnabled());
      EXPECT_EQ(frame->getCurrentScale(), -1);
    }
    frame->onToolbarCommand(c.command);
    EXPECT_FALSE(options.isFitWindowEnabled());
    EXPECT_EQ(options.getScaleNumerator() * 100 / options.getScaleDenominator(), c.expected);
    EXPECT_EQ(frame->getCurrentScale(), c.expected);
  }
}

TEST_F(ViewerFrame, ToolbarAndClassicBarCommandsReachTheSessionAndTheFrame) {
  Open();
  struct Case {
    const wchar_t* button;  // a toolbar control, or null for a classic bar command
    UINT classic;
    const wchar_t* sent;    // the session command sent, or empty
  } cases[] = {
      {L"btn_chatwindow", 0, L"chat_window"},
      {nullptr, ViewerWindow::kExplorer, L"explorer"},
      {nullptr, ViewerWindow::kTaskManager, L"taskmanager"},
      {nullptr, ViewerWindow::kCommandLine, L"cmd"},
      {nullptr, ViewerWindow::kRegistryEditor, L"regedit"},
      {nullptr, ViewerWindow::kReboot, L"reboot"},
      {nullptr, ViewerWindow::kShutdown, L"shutdown"},
      {nullptr, ViewerWindow::kNewConnection, L"reopen 100000002 257 Customer A"},
  };
  ShowWindow(frame->getHWnd(), SW_SHOW);
  ShowWindow(ClassicBar(), SW_SHOW);  // the classic bar is hidden until the window gesture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    host.commands.clear();
    if (c.button != nullptr) {
      ASSERT_TRUE(Toolbar().Control(c.button).Click());
    } else {
      ASSERT_TRUE(tc::ClickToolbarButton(ClassicBar(), static_cast<int>(c.classic)));
    }
    UiDriver::Pump();
    EXPECT_EQ(LastCommand(), c.sent);
  }
  // Toolbar numbers 4 and 8 to 15 and the mobile keys are session commands too.
  const std::pair<int, const wchar_t*> numbered[] = {{4, L"desktop"},       {8, L"explorer"},      {12, L"android_task"},
                                                     {13, L"android_home"}, {14, L"android_back"}, {15, L"shutdown"}};
  for (const auto& [number, sent] : numbered) {
    frame->onToolbarCommand(number);
    EXPECT_EQ(LastCommand(), sent);
  }
  // Full screen from the toolbar, and out again with the Escape accelerator.
  ASSERT_TRUE(Toolbar().Control(L"btn_fullscreen").Click());
  UiDriver::Pump();
  EXPECT_TRUE(frame->isFullScreen());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(frame->getHWnd(), GWL_STYLE)), 0x90080004u);
  EXPECT_EQ(Toolbar().Control(L"btn_fullscreen").Image(), L"screen_restore.png");
  SendMessageW(frame->getHWnd(), WM_COMMAND, MAKEWPARAM(ViewerWindow::kEscapeAccelerator, 1), 0);
  EXPECT_FALSE(frame->isFullScreen());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(frame->getHWnd(), GWL_STYLE)), 0x10CF0004u);
  // Hold Ctrl and Alt from the toolbar (6, 7 and the menu's 41, 42) as the classic bar's locks.
  ASSERT_TRUE(Toolbar().Control(L"btn_ctrl").Click());
  UiDriver::Pump();
  EXPECT_TRUE(frame->getClassicToolbar()->isChecked(ViewerWindow::kCtrlLock));
  frame->onToolbarCommand(41);
  EXPECT_FALSE(frame->getClassicToolbar()->isChecked(ViewerWindow::kCtrlLock));
  frame->onToolbarCommand(42);
  EXPECT_TRUE(frame->getClassicToolbar()->isChecked(ViewerWindow::kAltLock));
  // Numbers past the table and unknown window commands do nothing.
  host.commands.clear();
  frame->onToolbarCommand(32);
  frame->onToolbarCommand(-1);
  EXPECT_EQ(SendMessageW(frame->getHWnd(), WM_COMMAND, MAKEWPARAM(40005, 1), 0), 0);
  EXPECT_TRUE(host.commands.empty());
  // View only: the keys of the classic bar are disabled, and Ctrl+Alt+Del goes nowhere.
  options.setViewOnly(true);
  frame->onToolbarCommand(19);  // any change applies the settings
  EXPECT_EQ(frame->getClassicToolbar()->getState(ViewerWindow::kCtrlAltDel) & TBSTATE_ENABLED, 0);
}

// The toolbar's outline: the bar's rectangle with the tab under its right end, in 0x3C3C3C.
TEST_F(ViewerFrame, TheToolbarDrawsItsOutlineWithTheTab) {
  Open();
  const int width = 200, height = 60;
  HDC memory = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  SelectObject(memory, bitmap);
  frame->getRemoteToolbar()->OnPaintBorder(memory, width, height);
  auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * width + x]; };
  const uint32_t outline = 0x3C3C3C;
  struct Point {
    int x, y;
    bool drawn;
  } points[] = {
      {0, 0, true},           {0, height - 23, true},  {width - 93, height - 23, true}, {width - 71, height - 1, true},
      {width - 23, height - 1, true}, {width - 1, height - 23, true}, {width - 1, 0, true}, {100, 0, true},
      {100, 10, false},       {0, height - 1, false},  {width - 1, height - 1, false}, {10, height - 22, false},
  };
  for (const Point& p : points) EXPECT_EQ(pixel(p.x, p.y) == outline, p.drawn) << p.x << "," << p.y;
  DeleteDC(memory);
  DeleteObject(bitmap);
}

TEST_F(ViewerFrame, SevenAltClicksWithCtrlHeldShowTheClassicBar) {
  UiDriver::UseVirtualClock();
  Open();
  ASSERT_TRUE(Toolbar().Control(L"btn_ctrl").Click());
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(Toolbar().Control(L"btn_alt").Click());
  UiDriver::Pump();
  EXPECT_FALSE(frame->getClassicToolbar()->isVisible());
  ASSERT_TRUE(Toolbar().Control(L"btn_alt").Click());  // the eighth, within the series' 1500 ms
  EXPECT_TRUE(frame->getClassicToolbar()->isVisible());
  UiDriver::UseRealClock();
}

TEST_F(ViewerFrame, DroppedFilesGoToTheSessionAsOneCommand) {
  Open();
  ASSERT_TRUE(UiWindow(frame->getHWnd()).DropFiles({L"C:\\data", L"C:\\a.txt", L"C:\\b.txt"}));
  EXPECT_EQ(LastCommand(), L"transfer_file C:\\data\nC:\\a.txt\nC:\\b.txt\n");
  host.commands.clear();
  ASSERT_TRUE(UiWindow(frame->getHWnd()).DropFiles({}));
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(ViewerFrame, OptionsDialogEditsAndStoresTheOptions) {
  Open();
  options.setCustomCompressionLevel(-1);
  options.setJpegCompressionLevel(-1);
  options.setPreferredEncoding(ConnectionConfig::kTightEncoding);
  options.set8BitColor(false);
  options.requestShapeUpdates(false);
  options.ignoreShapeUpdates(false);
  std::vector<std::wstring> scaleTexts;
  tc::SetModalHandler([&](HWND d) {
    ASSERT_EQ(tc::DialogResourceOf(d), OptionsDialog::kResourceId);
    HWND level = GetDlgItem(d, OptionsDialog::kCompressionLevel);
    // Both levels unset: boxes unchecked, bars at 6 and disabled.
    EXPECT_FALSE(tc::Checked(GetDlgItem(d, OptionsDialog::kCustomCompression)));
    EXPECT_EQ(tc::TrackbarPos(level), 6);
    EXPECT_FALSE(tc::Enabled(level));
    EXPECT_EQ(tc::TrackbarPos(GetDlgItem(d, OptionsDialog::kJpegQuality)), 6);
    // No remote cursor radio is checked while both flags are off.
    for (int id : {OptionsDialog::kTrackCursor, OptionsDialog::kServerCursor, OptionsDialog::kNoRemoteCursor}) {
      EXPECT_FALSE(tc::Checked(GetDlgItem(d, id)));
    }
    HWND encoding = GetDlgItem(d, OptionsDialog::kEncoding);
    HWND custom = GetDlgItem(d, OptionsDialog::kCustomCompression);
    tc::ClickItem(d, OptionsDialog::kCustomCompression);
    EXPECT_TRUE(tc::Enabled(level));
    tc::SelectComboItem(encoding, 0);  // Raw
    EXPECT_FALSE(tc::Enabled(custom));
    EXPECT_FALSE(tc::Enabled(level));
    tc::SelectComboItem(encoding, 4);  // ZRLE: as it was
    EXPECT_FALSE(tc::Enabled(custom));
    tc::SelectComboItem(encoding, 2);  // Tight: back, as the box says
    EXPECT_TRUE(tc::Enabled(custom));
    EXPECT_TRUE(tc::Enabled(level));
    tc::MoveTrackbar(level, 8);
    EXPECT_EQ(tc::Text(GetDlgItem(d, OptionsDialog::kCompressionText)), L"8");
    EXPECT_TRUE(tc::ClickItem(d, OptionsDialog::k8Bit));  // 256 colours: no JPEG
    EXPECT_TRUE(tc::Checked(GetDlgItem(d, OptionsDialog::k8Bit)));
    EXPECT_FALSE(tc::Enabled(GetDlgItem(d, OptionsDialog::kAllowJpeg)));
    tc::ClickItem(d, OptionsDialog::kViewOnly);
    EXPECT_FALSE(tc::Enabled(GetDlgItem(d, OptionsDialog::kSwapMouse)));
    HWND scale = GetDlgItem(d, OptionsDialog::kScale);
    for (const wchar_t* typed : {L"250", L"0", L"abc", L"Auto", L"40"}) {
      tc::Type(scale, typed);
      tc::Focus(encoding);  // the box loses the focus
      scaleTexts.push_back(tc::Text(scale));
    }
    tc::ClickItem(d, OptionsDialog::kServerCursor);
    tc::ClickItem(d, OptionsDialog::kSmallDot);
    EXPECT_TRUE(tc::Enabled(GetDlgItem(d, OptionsDialog::kShared)));  // not connected
    tc::ClickItem(d, IDOK);
  });
  SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kOptions, 0);
  EXPECT_EQ(scaleTexts, (std::vector<std::wstring>{L"250", L"1", L"100", L"Auto", L"40"}));
  EXPECT_EQ(options.getPreferredEncoding(), ConnectionConfig::kTightEncoding);
  EXPECT_EQ(options.getCompressionLevel(), 8);
  EXPECT_EQ(options.getJpegCompressionLevel(), -1);
  EXPECT_TRUE(options.isUsing8BitColor());
  EXPECT_TRUE(options.isViewOnly());
  EXPECT_EQ(options.getScaleNumerator() * 100 / options.getScaleDenominator(), 40);
  EXPECT_FALSE(options.isFitWindowEnabled());
  EXPECT_FALSE(options.isRequestingShapeUpdates());
  EXPECT_TRUE(options.isIgnoringShapeUpdates());
  EXPECT_EQ(options.getLocalCursorShape(), 3);
  EXPECT_EQ(frame->getCurrentScale(), 40);
  // Stored where the next frame reads its options.
  ConnectionConfigSM store(L"Vnc_Remote");
  ConnectionConfig stored;
  stored.loadFromStorage(&store);
  EXPECT_EQ(stored.getCompressionLevel(), 8);
  EXPECT_EQ(stored.getLocalCursorShape(), 3);
  EXPECT_TRUE(stored.isViewOnly());
  // Cancel changes nothing.
  tc::SetModalHandler([&](HWND d) {
    tc::ClickItem(d, OptionsDialog::kViewOnly);
    tc::ClickItem(d, IDCANCEL);
  });
  SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kOptions, 0);
  EXPECT_TRUE(options.isViewOnly());
}

TEST_F(ViewerFrame, FullScreenNoticeCanBeTurnedOff) {
  ViewerSettingsManager::initInstance();
  ViewerConfig config;
  config.promptOnFullscreen(true);
  Open();
  int notices = 0;
  tc::SetModalHandler([&](HWND d) {
    ++notices;
    EXPECT_EQ(tc::DialogResourceOf(d), FsWarningDialog::kResourceId);
    EXPECT_EQ(tc::Text(GetDlgItem(d, IDOK)), L"\u041E\u041A");
    tc::ClickItem(d, FsWarningDialog::kDoNotShowAgain);
    tc::ClickItem(d, IDOK);
  });
  frame->onToolbarCommand(0);
  UiDriver::Pump();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(config.isPromptOnFullscreenEnabled());
  ViewerConfig reread;
  reread.loadFromStorage(ViewerSettingsManager::getInstance());
  EXPECT_FALSE(reread.isPromptOnFullscreenEnabled());
  frame->onToolbarCommand(0);  // out
  frame->onToolbarCommand(0);  // and in again: no notice now
  UiDriver::Pump();
  EXPECT_EQ(notices, 1);
  ViewerSettingsManager::freeInstance();
}

constexpr char kStartUpChild[] = "AGENTDESK_VIEWER_START_UP_CHILD";

TEST_F(ViewerFrame, StartUpReadsTheStoredViewerSettings) {
  // The start-up makes the viewer's settings and log once, for the life of the program: the case
  // runs in a test program of its own, started here, and leaves this one without them.
  if (!std::getenv(kStartUpChild)) {
    const std::string output = AppFile("start_up_child.out");
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.start(testing_support::SelfExe(), {"--gtest_filter=ViewerFrame.StartUpReadsTheStoredViewerSettings"},
                            {std::string(kStartUpChild) + "=1"}, output));
    EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0) << testing_support::ReadFile(output);
    return;
  }
  // The agent asked for the full-screen notice and a detailed viewer log.
  ASSERT_TRUE(testing_support::WriteFile(AppFile("config.ini"), "[Vnc]\r\nSkipFullScreenPrompt=0\r\nLogLevel=5\r\n"));
  Logger* logger = StartViewerSettings();
  ASSERT_NE(logger, nullptr);
  ASSERT_NE(ViewerConfig::getInstance(), nullptr);
  Open(false, false, false, logger);
  int notices = 0;
  tc::SetModalHandler([&](HWND d) {
    ++notices;
    tc::ClickItem(d, IDCANCEL);
  });
  frame->onToolbarCommand(0);
  UiDriver::Pump();
  EXPECT_EQ(notices, 1) << "entering full screen shows the notice";
  // Lines of level 5 reach the viewer's log file beside the program; level 9 ones do not.
  LogWriter log(logger);
  log.logDetail(L"a detail line");
  log.logDebug(L"a debug line");
  const std::wstring text =
      utf::WideFromUtf16Le(testing_support::ReadFile(AppFile("log/agentdesk.log")), utf::Surrogates::kKeep);
  EXPECT_NE(text.find(L"a detail line"), std::wstring::npos);
  EXPECT_EQ(text.find(L"a debug line"), std::wstring::npos);
}

TEST_F(ViewerFrame, HelpDialogShowsTheCommandLine) {
  Open();
  std::wstring text;
  tc::SetModalHandler([&](HWND d) {
    text = tc::Text(GetDlgItem(d, HelpDialog::kHelpText));
    tc::ClickItem(d, IDOK);
  });
  HelpDialog help;
  EXPECT_EQ(help.showModal(), 1);
  for (const wchar_t* part : {L"hostname::port", L"-optionsfile=FILENAME", L"-listen", L"-help", L"-password"}) {
    EXPECT_NE(text.find(part), std::wstring::npos);
  }
}

TEST_F(ViewerFrame, FailedSessionShowsItsErrorAndTheWindowGoes) {
  struct Case {
    int kind;  // 0 session failed, 1 authentication failed, 2 authentication cancelled, 3 message 1026
    bool box;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Open();
    std::wstring shown, title;
    tc::SetModalHandler([&](HWND box) {
      shown = tc::MessageBoxText(box);
      title = tc::Text(box);
    });
    Exception failure(L"Connection lost");
    AuthException refused(L"Authentication failed");
    AuthCanceledException cancelled(L"cancelled");
    if (c.kind == 0) frame->sessionFailed(&failure);
    if (c.kind == 1) frame->authenticationFailed(&refused);
    if (c.kind == 2) frame->authenticationFailed(&cancelled);
    if (c.kind == 3) PostMessageW(frame->getHWnd(), ViewerWindow::kDestroyMsg, 0, 0);
    EXPECT_FALSE(frame->isDestroyed());  // posted: nothing happens on the engine's thread
    UiDriver::Pump();
    EXPECT_TRUE(frame->isDestroyed());
    EXPECT_EQ(!shown.empty(), c.box);
    if (c.box) {
      EXPECT_EQ(title, L"Error");
    }
    if (c.kind == 0) {
      EXPECT_EQ(shown, L"Connection lost");
    }
    frame.reset();
  }
}

TEST_F(ViewerFrame, ToolbarShowsProgressAndPlayback) {
  Open();
  struct Case {
    uint32_t ms;
    uint64_t bytes;
    const wchar_t *time, *size;
  } cases[] = {
      {(65 * 60 + 30) * 1000, 1023, L"01:05", L"1023Byte"},
      {(59 * 60 + 59) * 1000, 1024, L"59:59", L"1.00KB"},
      {1000, 1048576, L"00:01", L"1.00MB"},
  };
  EXPECT_FALSE(Toolbar().Control(L"btn_stop_record").Enabled());
  for (const Case& c : cases) {
    frame->recordingProgress(c.ms, c.bytes);
    UiDriver::Pump();
    EXPECT_EQ(Toolbar().Control(L"label_record_time").Text(), c.time);
    EXPECT_EQ(Toolbar().Control(L"label_record_size").Text(), c.size);
  }
  // "Recording" shows with the first block written: stop is offered, start is not.
  EXPECT_TRUE(Toolbar().Control(L"btn_stop_record").Enabled());
  EXPECT_FALSE(Toolbar().Control(L"btn_start_record").Enabled());
  // A recording that cannot be written is reported and the buttons go back to idle.
  std::wstring reported;
  tc::SetModalHandler([&](HWND box) { reported = tc::MessageBoxText(box); });
  StringStorage why(L"Can't create the recording file");
  frame->recordingFailed(&why);
  UiDriver::Pump();
  EXPECT_EQ(reported, L"Can't create the recording file");
  EXPECT_TRUE(Toolbar().Control(L"btn_start_record").Enabled());
  EXPECT_FALSE(Toolbar().Control(L"btn_stop_record").Enabled());
  // Playback length and position.
  frame->playbackOpened(3723000, 0);
  UiDriver::Pump();
  EXPECT_EQ(Toolbar().Control(L"label_total_time").Text(), L"共 01:02:03");
  frame->blockLoaded(61000, 0);
  UiDriver::Pump();
  EXPECT_EQ(Toolbar().Control(L"label_play_time").Text(), L"已播放 00:01:01");
}

}  // namespace

namespace {

using namespace viewer_frame_test;
namespace tc = win32::testcontrols;

// The ".vnc" file of the frame's save command: the password only when the agent agrees, and no
// question at all without one.
TEST_F(ViewerFrame, SavedConnectionFileHoldsThePasswordOnlyWhenTheAgentAgrees) {
  Open();
  win32::testshell::SetFileDialogAnswerer([](const win32::testshell::FileDialogRequest& request) {
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.defaultExtension, L"vnc");
    return std::vector<std::wstring>{L"C:\\app\\saved.vnc"};
  });
  struct Case {
    const wchar_t* password;
    int answer;  // 0: no question expected
    bool stored;
  } cases[] = {{L"", 0, false}, {L"secret", IDNO, false}, {L"secret", IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(data.setPlainPassword(c.password));
    std::vector<std::wstring> asked;
    tc::SetModalHandler([&](HWND box) {
      asked.push_back(tc::Text(box));
      tc::ClickItem(box, c.answer);
    });
    SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kSaveConnection, 0);
    EXPECT_EQ(asked, c.answer ? std::vector<std::wstring>{L"Security Warning"} : std::vector<std::wstring>{});
    std::string file = testing_support::ReadFile(AppFile("saved.vnc"));
    EXPECT_NE(file.find("host=customer"), std::string::npos) << file;
    EXPECT_NE(file.find("port=5900"), std::string::npos) << file;
    EXPECT_EQ(file.find("password=") != std::string::npos, c.stored) << file;
  }
}

}  // namespace
