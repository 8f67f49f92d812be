// The command line of wakeagent comes from whoever starts it: the input is the arguments, split at
// NUL bytes. Whatever they are, reading them gives a command and a port a server can listen on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wakeagent/wake_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"wakeagent"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  const ParsedWakeOptions parsed = ParseWakeOptions(args, "wake.example");
  if (parsed.options.serverPort == 0) std::abort();
  (void)WakeUsageText(parsed.options.serverHost);
  return 0;
}
