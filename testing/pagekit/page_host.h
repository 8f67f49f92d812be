// One browser host for the test program, as the program has one: its display (Xvfb) and the
// browser wrapper live until the program's tests have run, when the wrapper is released. A released
// wrapper does not come back in the same process, so suites that run one after the other in one
// process share it instead of releasing it at their end. Shared by the test programs whose suites
// open page windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/xdisplay/x_display.h"
#include "ui/shell/CZTCEFWrapper.h"

namespace webchat_test {

// The display, started by the first suite that asks for it.
inline e2e::Xvfb& PageDisplay() {
  static e2e::Xvfb xvfb;
  return xvfb;
}

// After the program's last test, while everything it stands on is still there.
struct PageHostRelease : ::testing::Environment {
  void TearDown() override { CZTCEFWrapper::Release(); }
};
inline ::testing::Environment* const kPageHostRelease = ::testing::AddGlobalTestEnvironment(new PageHostRelease);

inline bool StartPageDisplay() {
  e2e::Xvfb& xvfb = PageDisplay();
  if (xvfb.display.empty() && !xvfb.start()) return false;
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  return true;
}

}  // namespace webchat_test
