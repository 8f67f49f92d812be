// Stand-in of the vendor's screenshot tool and its launcher, for tests and the demo. As
// "grabshot -w=<window>" it takes its "screenshot" (a small picture of its own, headless), puts
// it on the clipboard as a DIB and posts 2388 to the window; as "tracepost -Proxy=<tool> ..."
// it starts the tool from its own folder with the rest of the command line and waits for it.
#include <cstdio>
#include <cstring>
#include <string>

#include "windows.h"

namespace {

constexpr UINT kScreenshotReady = 2388;

std::wstring Folder() {
  wchar_t path[1024] = {};
  GetModuleFileNameW(nullptr, path, 1023);
  std::wstring folder(path);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// A 64 x 40 picture of colour bands.
bool PutPictureOnClipboard(HWND owner) {
  const int width = 64, height = 40, row = width * 3;
  BITMAPINFOHEADER head{};
  head.biSize = sizeof head;
  head.biWidth = width;
  head.biHeight = height;
  head.biPlanes = 1;
  head.biBitCount = 24;
  head.biCompression = BI_RGB;
  head.biSizeImage = row * height;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof head + head.biSizeImage);
  if (!block) return false;
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  std::memcpy(bytes, &head, sizeof head);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = bytes + sizeof head + y * row + x * 3;
      pixel[0] = static_cast<unsigned char>(x * 4);
      pixel[1] = static_cast<unsigned char>(y * 6);
      pixel[2] = static_cast<unsigned char>(200 - x);
    }
  }
  GlobalUnlock(block);
  if (!OpenClipboard(owner)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool put = SetClipboardData(CF_DIB, block) != nullptr;
  CloseClipboard();
  if (!put) GlobalFree(block);
  return put;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring proxy, window;
  for (int i = 1; argv && i < count; ++i) {
    const std::wstring item = argv[i];
    if (item.rfind(L"-Proxy=", 0) == 0) proxy = item.substr(7);
    if (item.rfind(L"-w=", 0) == 0) window = item.substr(3);
  }
  if (argv) LocalFree(argv);
  if (!proxy.empty()) {
    std::wstring command = L"\"" + Folder() + proxy + L"\" -w=" + window;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      std::fprintf(stderr, "tracepost: cannot start the tool\n");
      return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
  }
  const HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(window.c_str(), nullptr, 10)));
  if (!target) {
    std::fprintf(stderr, "grabshot: no window to report to\n");
    return 1;
  }
  if (!PutPictureOnClipboard(nullptr)) {
    std::fprintf(stderr, "grabshot: the clipboard cannot be written\n");
    return 3;
  }
  if (!PostMessageW(target, kScreenshotReady, 0, 0)) {
    std::fprintf(stderr, "grabshot: the window is gone\n");
    return 4;
  }
  return 0;
}
