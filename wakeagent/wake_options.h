// The command line of wakeagent, read the way POSIX getopt reads "r:m:c:s:p:h".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wakeagent/wake_request.h"

inline constexpr int kDefaultSendSeconds = 5;
inline constexpr std::uint16_t kDefaultServerPort = 8001;

struct WakeOptions {
  WakeTarget target;
  int sendSeconds = kDefaultSendSeconds;
  std::string serverHost;
  std::uint16_t serverPort = kDefaultServerPort;
};

enum class WakeCommand {
  kRun,
  kShowUsage,  // no arguments, -h, an unknown option or an option without its value
  kShowName,   // -r or -m missing
};

struct ParsedWakeOptions {
  WakeCommand command = WakeCommand::kShowUsage;
  WakeOptions options;
};

// args[0] is the program name. defaultHost is the server when -s is not given.
ParsedWakeOptions ParseWakeOptions(const std::vector<std::string>& args, const std::string& defaultHost);

// The option lines printed after the program name, each starting with a tab and ending with a
// line feed.
std::string WakeUsageText(const std::string& defaultHost);
