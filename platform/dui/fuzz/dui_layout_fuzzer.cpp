// Layouts from outside bytes (a skin archive can be replaced by anyone who can write the
// program folder): any text builds a tree or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "UIlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    DuiLib::SetLogSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text;
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n > 0) {
    text.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  }
  // The builder takes text that starts with "<" as XML and anything else as a file name.
  if (text.empty() || text[0] != L'<') text.insert(text.begin(), L'<');
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  if (DuiLib::CControlUI* root = builder.Create(text.c_str(), nullptr, nullptr, &manager)) {
    manager.AttachDialog(root);
    manager.UpdateLayout();
    manager.Paint();
  }
  return 0;
}
