#include "wakeagent/wake_options.h"

#include <climits>
#include <optional>

namespace {

// Leading blanks, a sign and digits, as atoi reads them; other text reads as 0. Saturates where
// atoi's overflow would be undefined.
int ReadAtoi(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  long long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Decimal 1 to 65535 only: a port that a 16-bit cast would wrap or that no server can listen on
// is refused rather than sent to somewhere else.
std::optional<std::uint16_t> ReadPort(const std::string& text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

struct OptionRow {
  char letter;
  // Stores the option's value; false when the value is unusable. Null for -h, which takes none.
  bool (*apply)(WakeOptions& options, const std::string& value);
};

constexpr OptionRow kOptionRows[] = {
    {'r', [](WakeOptions& o, const std::string& v) { o.target.routerId = v; return true; }},
    {'m', [](WakeOptions& o, const std::string& v) { o.target.mac = v; return true; }},
    {'c', [](WakeOptions& o, const std::string& v) { o.sendSeconds = ReadAtoi(v); return true; }},
    {'s', [](WakeOptions& o, const std::string& v) { o.serverHost = v; return true; }},
    {'p',
     [](WakeOptions& o, const std::string& v) {
       auto port = ReadPort(v);
       if (port) o.serverPort = *port;
       return port.has_value();
     }},
    {'h', nullptr},
};

const OptionRow* FindOption(char letter) {
  for (const OptionRow& row : kOptionRows) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

}  // namespace

ParsedWakeOptions ParseWakeOptions(const std::vector<std::string>& args, const std::string& defaultHost) {
  ParsedWakeOptions parsed;
  parsed.options.serverHost = defaultHost;
  if (args.size() <= 1) return parsed;

  bool haveRouter = false;
  bool haveMac = false;
  std::size_t index = 1;
  while (index < args.size()) {
    const std::string& arg = args[index];
    // Options end at the first operand ("-" alone is one) or after "--".
    if (arg.size() < 2 || arg[0] != '-') break;
    ++index;
    if (arg == "--") break;
    // Every option but -h takes a value: it follows the letter directly ("-c3") or is the next
    // argument, even when that starts with '-'. -h ends the reading, so nothing is grouped.
    const OptionRow* row = FindOption(arg[1]);
    if (row == nullptr || row->apply == nullptr) return parsed;
    std::string value;
    if (arg.size() > 2) {
      value = arg.substr(2);
    } else if (index < args.size()) {
      value = args[index++];
    } else {
      return parsed;
    }
    if (!row->apply(parsed.options, value)) return parsed;
    haveRouter |= row->letter == 'r';
    haveMac |= row->letter == 'm';
  }
  parsed.command = haveRouter && haveMac ? WakeCommand::kRun : WakeCommand::kShowName;
  return parsed;
}

std::string WakeUsageText(const std::string& defaultHost) {
  return "\t-r|-m|-c|-s|-p|-h\n"
         "\t-r router_id\n"
         "\t-m mac\n"
         "\t-c retry times default 5 times, at least once\n"
         "\t-s server_host default " + defaultHost + "\n"
         "\t-p server_port, default 8001\n"
         "\t-h show this message\n";
}
