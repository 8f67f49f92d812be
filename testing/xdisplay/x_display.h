// The X side of the end-to-end tests: TigerVNC's Xvnc on a loopback port, and a full-screen X
// window on it that is drawn on, logs the pointer and key events that reach it, and takes part in
// the clipboard (owns it, answers requests for it, reads it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.h"

namespace e2e {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

class Xvnc {
 public:
  ~Xvnc() { stop(); }
  // Security type None, or VncAuth with a password of at most 8 characters.
  bool start(const std::string& password = "") {
    // A port that was free when probed can be taken by another test before Xvnc binds it; Xvnc
    // then ends at once, and a start on another port follows.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (startOnce(password)) return true;
      if (m_process.running()) return false;
      m_process.wait(1s);
    }
    return false;
  }

 private:
  bool startOnce(const std::string& password) {
    const std::string root = std::getenv("AGENTDESK_DRIVE_ROOT");
    m_folder = root + "/xvnc";
    // What an earlier start wrote (this test's failed attempt, or an earlier test of the process)
    // goes first: its display number or "Listening" would be taken for this start's.
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::filesystem::remove(m_folder + "/display", ec);
    std::filesystem::remove(m_folder + ".log", ec);
    std::string command;
    std::string security = "-SecurityTypes None";
    if (!password.empty()) {
      command += "echo '" + password + "' | tigervncpasswd -f > '" + m_folder + "/passwd' && ";
      security = "-SecurityTypes VncAuth -rfbauth '" + m_folder + "/passwd'";
    }
    port = testing_support::FreeTcpPort();
    command += "exec Xvnc -displayfd 3 -rfbport " + std::to_string(port) +
               " -interface 127.0.0.1 -localhost " + security + " -geometry " + std::to_string(kScreenWidth) + "x" +
               std::to_string(kScreenHeight) + " -depth 24 -desktop e2e -UseBlacklist=0 -nolisten tcp 3>'" +
               m_folder + "/display'";
    if (!m_process.start("/bin/sh", {"-c", command}, {}, m_folder + ".log")) return false;
    // Either comes: the display and the listening port, or Xvnc's end.
    testing_support::WaitFor(
        [&] { return !testing_support::ReadFile(m_folder + "/display").empty() || !m_process.running(); }, 30s);
    if (testing_support::ReadFile(m_folder + "/display").empty()) return false;
    display = ":" + std::to_string(std::atoi(testing_support::ReadFile(m_folder + "/display").c_str()));
    // The RFB port listens shortly after the display.
    testing_support::WaitFor(
        [&] {
          return testing_support::ReadFile(m_folder + ".log").find("Listening") != std::string::npos ||
                 !m_process.running();
        },
        30s);
    return m_process.running() && testing_support::ReadFile(m_folder + ".log").find("Listening") != std::string::npos;
  }
 public:
  void stop() {
    if (m_process.running()) {
      m_process.kill(15);
      m_process.wait(5s);
    }
  }
  std::string log() const { return testing_support::ReadFile(m_folder + ".log"); }

  int port = 0;
  std::string display;

 private:
  testing_support::ChildProcess m_process;
  std::string m_folder;
};

// Xvfb on a display of its own (-displayfd), for programs that need an X display but no RFB
// server: the browser host's pages are laid out and drawn on it.
class Xvfb {
 public:
  ~Xvfb() { stop(); }
  bool start() {
    const std::string root = std::getenv("AGENTDESK_DRIVE_ROOT");
    m_folder = root + "/xvfb";
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::filesystem::remove(m_folder + "/display", ec);
    const std::string command = "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" + m_folder + "/display'";
    if (!m_process.start("/bin/sh", {"-c", command}, {}, m_folder + ".log")) return false;
    testing_support::WaitFor(
        [&] { return !testing_support::ReadFile(m_folder + "/display").empty() || !m_process.running(); }, 30s);
    if (testing_support::ReadFile(m_folder + "/display").empty()) return false;
    display = ":" + std::to_string(std::atoi(testing_support::ReadFile(m_folder + "/display").c_str()));
    return m_process.running();
  }
  void stop() {
    if (m_process.running()) {
      m_process.kill(15);
      m_process.wait(5s);
    }
  }
  std::string display;

 private:
  testing_support::ChildProcess m_process;
  std::string m_folder;
};

// X event types as the logger reports them.
enum InputKind { kKeyPress = 2, kKeyRelease = 3, kButtonPress = 4, kButtonRelease = 5, kMotion = 6 };

struct InputEvent {
  int type;  // an InputKind
  unsigned long keysym;
  unsigned button;
  int x, y;
};

// A full-screen window with an invisible cursor (so the screen and the viewer's picture can be
// compared pixel for pixel), served by a thread of its own; drawing goes through a second
// connection of the test's thread. (X's headers stay out of here: their macros clash.)
class XScreen {
 public:
  XScreen();
  ~XScreen();
  bool open(const std::string& displayName);
  void close();
  void fill(int x, int y, int w, int h, uint32_t rgb);
  void copy(int x, int y, int w, int h, int toX, int toY);
  // A picture with detail in it: bands, a gradient and small squares of many colours.
  void drawPattern(uint32_t seed);
  // The screen as 0x00RRGGBB pixels, rows top down.
  std::vector<uint32_t> screen();
  std::vector<InputEvent> inputEvents();
  // Makes this window the clipboard's owner with the text.
  void ownClipboard(const std::string& text);
  // Asks the clipboard's owner for its text (clipboardRead has it once it came).
  void requestClipboard();
  std::string clipboardRead();
  int ownerRequests();

 private:
  struct State;
  std::unique_ptr<State> m;
};

}  // namespace e2e
