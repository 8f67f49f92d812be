#include "dui_draw/LivePictures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "dui/UIContainer.h"
#include "dui/UIManager.h"
#include "dui_draw/CairoRenderer.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/window_census.h"

namespace dui_draw {
namespace {

constexpr UINT kTakeMessage = WM_APP + 0x4C50;
int g_pipe[2] = {-1, -1};

// A signal handler may only write to a pipe; the reading thread posts to the drawing thread.
void OnSignal(int) {
  const char byte = 'p';
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}

std::string SafeName(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '_' || c == '-')) ? static_cast<char>(c) : '_';
  return out.empty() ? "window" : out;
}

// The named controls shown in the window, one a line: name, tag, left, top, right, bottom (client
// coordinates), so that whoever looks at the picture can also point at what it shows.
void ListShownControls(DuiLib::CControlUI* control, std::string* out) {
  if (!control || !control->IsVisible()) return;
  const std::wstring name = control->GetName();
  if (!name.empty()) {
    const RECT& rc = control->GetPos();
    *out += utf::Utf8FromWide(name) + "\t" + std::to_string(control->GetTag()) + "\t" + std::to_string(rc.left) +
            "\t" + std::to_string(rc.top) + "\t" + std::to_string(rc.right) + "\t" + std::to_string(rc.bottom) + "\n";
  }
  auto* container = static_cast<DuiLib::IContainerUI*>(control->GetInterface(L"IContainer"));
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) ListShownControls(container->GetItemAt(i), out);
}

}  // namespace

struct LivePictures::State {
  std::string folder;
  DWORD thread = 0;
  HWND window = nullptr;
  std::thread reader;
  int requests = 0;
  struct sigaction previous {};
};

namespace {
LivePictures* g_live = nullptr;

LRESULT CALLBACK LiveWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTakeMessage && g_live) {
    g_live->TakeAll();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

LivePictures::LivePictures() = default;

// Writes the picture as "<name>.png" (numbered when taken already) and lists the file.
bool LivePictures::Save(const Picture& picture, const std::string& name, std::string* list, std::string* saved,
                        std::string* error) {
  std::string file = name + ".png";
  for (int n = 2; access((m_state->folder + "/" + file).c_str(), F_OK) == 0; ++n) file = name + "-" + std::to_string(n) + ".png";
  if (!WritePng(picture, m_state->folder + "/" + file, error)) return false;
  chmod((m_state->folder + "/" + file).c_str(), 0600);  // the user's only, as every file the program makes
  *list += file + "\n";
  *saved = file;
  return true;
}

bool LivePictures::Start(const std::string& folder, std::string* error) {
  if (m_state || g_live) {
    if (error) *error = "pictures on request are already taken";
    return false;
  }
  struct stat st {};
  if (folder.empty() || folder[0] != '/' || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != geteuid()) {
    if (error) *error = "the picture folder " + folder + " is not a folder of this user's";
    return false;
  }
  if (pipe2(g_pipe, O_CLOEXEC) != 0) {
    if (error) *error = "no pipe for the picture requests";
    return false;
  }
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->thread = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = LiveWindowProc;
  wc.lpszClassName = L"DuiLivePictures";
  RegisterClassW(&wc);
  state->window = CreateWindowExW(0, L"DuiLivePictures", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!state->window) {
    close(g_pipe[0]);
    close(g_pipe[1]);
    if (error) *error = "no window for the picture requests";
    return false;
  }
  HWND target = state->window;
  state->reader = std::thread([target] {
    char byte = 0;
    while (read(g_pipe[0], &byte, 1) == 1 && byte == 'p') PostMessageW(target, kTakeMessage, 0, 0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, &state->previous);
  m_state = std::move(state);
  g_live = this;
  return true;
}

LivePictures::~LivePictures() {
  if (!m_state) return;
  sigaction(SIGUSR1, &m_state->previous, nullptr);
  const char end = 'e';
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &end, 1);
  m_state->reader.join();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  DestroyWindow(m_state->window);
  g_live = nullptr;
}

int LivePictures::TakeAll() {
  if (!m_state) return 0;
  const int request = ++m_state->requests;
  std::string list;
  int taken = 0;
  for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
    HWND window = manager->GetPaintWindow();
    if (!window || !IsWindow(window)) continue;
    if (GetWindowThreadProcessId(window, nullptr) != m_state->thread) continue;
    wchar_t className[128] = {};
    GetClassNameW(window, className, 128);
    // A hidden window is drawn too (a main window the web page stands in for), marked as such.
    const std::string name =
        std::to_string(request) + (IsWindowVisible(window) ? "-" : "-hidden-") + SafeName(className);
    Picture picture;
    std::string error;
    std::string saved;
    if (RenderWindow(window, &picture, &error) && Save(picture, name, &list, &saved, &error)) {
      ++taken;
      // Beside the picture (under the name the picture got), not listed: its shown controls.
      // The window itself first, by its handle, which other programs of the user can post to.
      std::string controls = "#window\t" + std::to_string(reinterpret_cast<uintptr_t>(window)) + "\t0\t0\t" +
                             std::to_string(picture.width) + "\t" + std::to_string(picture.height) + "\n";
      ListShownControls(manager->GetRoot(), &controls);
      const std::string path = m_state->folder + "/" + saved.substr(0, saved.size() - 4) + ".controls";
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << controls;
      }
      chmod(path.c_str(), 0600);
    } else {
      std::fprintf(stderr, "picture of %s not taken: %s\n", name.c_str(), error.c_str());
    }
  }
  // The shown top-level windows of the thread that have no control tree (the remote viewer's
  // frame with the customer's desktop in it), drawn from their device contexts.
  std::vector<win32::census::LiveWindow> plain = win32::census::LiveWindows();
  std::sort(plain.begin(), plain.end(),
            [](const auto& a, const auto& b) { return reinterpret_cast<uintptr_t>(a.handle) < reinterpret_cast<uintptr_t>(b.handle); });
  for (const win32::census::LiveWindow& live : plain) {
    HWND window = live.handle;
    if (live.threadId != m_state->thread || window == m_state->window || !IsWindow(window) || GetParent(window) ||
        !IsWindowVisible(window) || DuiLib::CPaintManagerUI::FromWindow(window)) {
      continue;
    }
    const std::string name = std::to_string(request) + "-" + SafeName(live.className);
    Picture picture;
    std::string error, saved;
    if (RenderWindow(window, &picture, &error) && Save(picture, name, &list, &saved, &error)) {
      ++taken;
    } else {
      std::fprintf(stderr, "picture of %s not taken: %s\n", name.c_str(), error.c_str());
    }
  }
  // Written whole under another name first, so a reader never sees half a list.
  const std::string done = m_state->folder + "/" + std::to_string(request) + ".done";
  {
    std::ofstream out(done + ".tmp", std::ios::binary | std::ios::trunc);
    out << list;
  }
  chmod((done + ".tmp").c_str(), 0600);
  std::rename((done + ".tmp").c_str(), done.c_str());
  return taken;
}

}  // namespace dui_draw
