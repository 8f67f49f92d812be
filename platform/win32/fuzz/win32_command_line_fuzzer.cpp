// Command lines come from whoever starts the program. Splitting one never fails, and a line
// joined from the items splits into the same items again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "process_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring line;
  for (size_t i = 0; i + 1 < size; i += 2) line += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (argv == nullptr || count < 1) __builtin_trap();
  std::vector<std::wstring> items(argv, argv + count);
  LocalFree(argv);
  if (items[0].find(L'"') != std::wstring::npos) return 0;  // a program item ends at its quote
  if (win32::SplitCommandLine(win32::JoinCommandLine(items)) != items) __builtin_trap();
  return 0;
}
