// The main window repainted on an X display against the same window drawn into a picture,
// interleaved: the display's run is the whole repaint (the window invalidated, drawn on its
// thread, the changed rows compared and put on the screen, the server done with them); the
// picture's is the drawing alone. Target: the display costs at most 1.3 times the picture.
//
// Run from the program folder, which holds the skin: cd build/bin && ./bench_xdisplay
// (Xvfb is started for it; a display given in DISPLAY is not used.)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "UIlib.h"
#include "bench/interleaved_ratio.h"
#include "testing/mainkit/null_main_owner.h"
#include "dui_draw/CairoRenderer.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "platform/win32/standin/xdisplay.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"

extern char** environ;

namespace {

constexpr double kTargetRatio = 1.3;

using MainOwner = mainkit::NullMainOwner;

void Pump() {
  MSG msg;
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    DispatchMessageW(&msg);
  }
}

// Xvfb on a display number it picks itself; its pid, or -1.
pid_t StartXvfb(std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  close(fds[1]);
  char number[32] = {0};
  const ssize_t n = read(fds[0], number, sizeof(number) - 1);
  close(fds[0]);
  if (n <= 0) return -1;
  *display = ":" + std::to_string(std::atoi(number));
  return pid;
}

}  // namespace

int main() {
  std::string display;
  const pid_t xvfb = StartXvfb(&display);
  if (xvfb < 0) {
    std::fprintf(stderr, "bench_xdisplay: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv(win32::xdisplay::kEnableVariable, "1", 1);
  dui_draw::PaintWindowsOnDisplay();
  int result = 1;
  if (!win32::xdisplay::Active()) {
    std::fprintf(stderr, "bench_xdisplay: display %s cannot be used\n", display.c_str());
  } else {
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"Simplified");
    MainOwner owner;
    CZTClient agent;
    agent.real_name = L"王小明";
    agent.login_name = L"wangxm";
    ZTMainDlgParts parts;
    parts.profile = &agent;
    auto window = std::make_unique<CZTMainDlg>(parts, 0, &owner);
    if (!window->Build()) {
      std::fprintf(stderr, "bench_xdisplay: the main window was not built (run from the program folder)\n");
    } else {
      window->SetVisible(true);
      window->OnOnlineStateChanged(1);
      window->AddSessionListRow("123456789", L"张三的电脑", 1);
      const HWND hwnd = window->Handle();
      Pump();
      win32::xdisplay::WaitForDisplay();
      auto onDisplay = [&] {
        InvalidateRect(hwnd, nullptr, FALSE);
        Pump();
        win32::xdisplay::WaitForDisplay();
      };
      auto intoPicture = [&] {
        dui_draw::Picture picture;
        dui_draw::RenderWindow(hwnd, &picture, nullptr);
      };
      RECT rc{};
      GetClientRect(hwnd, &rc);
      const bench::RatioFigure f = bench::MeasureRatio(onDisplay, intoPicture, kTargetRatio, true);
      std::printf("main window %ldx%ld repainted on the display: %.2f ms; display/picture %.3f (95%% %.3f..%.3f, "
                  "rounds %.3f..%.3f), target at most %.1f: %s\n",
                  static_cast<long>(rc.right), static_cast<long>(rc.bottom), f.subjectSeconds * 1000, f.median, f.low,
                  f.high, f.lowestRound, f.highestRound, kTargetRatio, f.verdictText());
      result = f.verdict == bench::RatioFigure::kMissed ? 1 : 0;
      window->CloseWindow(true);
      Pump();
    }
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return result;
}
