// Pictures of windows in tests: SavePng, the golden comparison, and the pictures of the windows
// a failing test leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <map>

#include "dui_draw/CairoRenderer.h"
#include "dui_testing/UiDriver.h"

namespace dui_testing {
namespace {

std::string SafeName(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  }
  return name;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '_';
  return out;
}

class FailedTestPictures : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result() || !info.result()->Failed()) return;
    std::string folder = FailedTestPictureFolder();
    std::map<std::string, int> seen;  // windows of one class are numbered from the second on
    for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
      HWND window = manager->GetPaintWindow();
      if (!window || !IsWindow(window) || !IsWindowVisible(window)) continue;
      if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) continue;
      wchar_t className[128] = {};
      GetClassNameW(window, className, 128);
      std::string name = std::string(info.test_suite_name()) + "." + info.name() + "." + Narrow(className);
      int n = seen[name]++;
      if (n > 0) name += "-" + std::to_string(n + 1);
      std::string path = folder + "/" + SafeName(name) + ".png";
      std::string error;
      if (dui_draw::SaveWindowPng(window, path, &error)) {
        std::printf("window picture of the failed test: %s\n", path.c_str());
      } else {
        std::printf("window picture of the failed test not saved: %s\n", error.c_str());
      }
    }
  }
};

// Registered before main, so that every test program with the driver keeps its pictures.
const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailedTestPictures);
  return true;
}();

}  // namespace

// Referenced by the driver, so that this file (and its registration) is linked into every test
// program that uses the driver.
bool FailedTestPicturesRegistered() { return g_registered; }

std::string FailedTestPictureFolder() {
  if (const char* folder = std::getenv("AGENTDESK_TEST_PICTURES"); folder && *folder) return folder;
  std::error_code ec;
  if (std::filesystem::is_directory("Testing/Temporary", ec)) return "Testing/Temporary";
  return ".";
}

bool UiWindow::SavePng(const std::string& path, std::string* error) const {
  return dui_draw::SaveWindowPng(m_window, path, error);
}

bool UpdatingGoldens() {
  const char* update = std::getenv("AGENTDESK_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

std::string CompareWithGolden(HWND window, const std::string& goldenPath, double share, int channelTolerance) {
  dui_draw::Picture actual;
  std::string error;
  if (!dui_draw::RenderWindow(window, &actual, &error)) return "the window was not drawn: " + error;
  // Writing the goldens is a step of its own: the run that writes them fails, so that it is never
  // taken for a passing one, and the new pictures are looked at before they are committed.
  if (UpdatingGoldens()) {
    if (!dui_draw::WritePng(actual, goldenPath, &error)) return error;
    return "the golden " + goldenPath + " was written from the window drawn now: look at it before committing it";
  }
  if (std::getenv("AGENTDESK_UPDATE_GOLDEN")) return "AGENTDESK_UPDATE_GOLDEN is set but not to 1: no golden was written";
  dui_draw::Picture golden;
  if (!dui_draw::ReadPng(goldenPath, &golden, &error)) return error;
  double differing = dui_draw::DifferingShare(actual, golden, channelTolerance);
  if (differing <= share) return "";
  std::string saved = FailedTestPictureFolder() + "/" + std::filesystem::path(goldenPath).stem().string() + ".actual.png";
  dui_draw::WritePng(actual, saved, nullptr);
  char text[256];
  std::snprintf(text, sizeof text, "%dx%d against the golden's %dx%d, %.1f%% of the pixels differ (%.1f%% allowed)",
                actual.width, actual.height, golden.width, golden.height, differing * 100, share * 100);
  return std::string(text) + "; the picture drawn is " + saved;
}

}  // namespace dui_testing
