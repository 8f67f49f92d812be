/*
 * Checks how ParseWakeOptions turns a list of arguments into a command and its options. Parse puts
 * a program name in front of each table row and supplies a fixed default host, so a row holds just
 * what would be typed after the name. One table lists lines that must give kRun and compares the
 * five option values; the other lists lines that must not run and compares the command alone.
 */
#include "wakeagent/wake_options.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr char kDefaultHost[] = "default.test";

// The name in front is needed: reading stops at the first operand, so the parser has to pass over
// the first entry, and without the name it would pass over a real argument.
ParsedWakeOptions Parse(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"wakeagent"};
  all.insert(all.end(), args.begin(), args.end());
  return ParseWakeOptions(all, kDefaultHost);
}

// Brackets keep empty and blank-led arguments visible in a failure message: "-c", " -2" shows as
// [-c][ -2], and an empty value as [].
std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const auto& a : args) shown += "[" + a + "]";
  return shown;
}

// Rows that leave out -c, -p or -s rely on the defaults of 5 seconds, port 8001 and kDefaultHost,
// so changing a default means changing these rows too.
TEST(WakeOptions, CommandLinesThatRunReadAsGetoptReadsThem) {
  const struct {
    std::vector<std::string> args;
    std::string routerId, mac;
    int sendSeconds;
    std::string host;
    std::uint16_t port;
  } cases[] = {
      {{"-m", "00-11-22-33-44-55", "-r", "1234"}, "1234", "00-11-22-33-44-55", 5, kDefaultHost, 8001},
      {{"-rR", "-mM", "-c3", "-p9000", "-swake.test"}, "R", "M", 3, "wake.test", 9000},
      {{"-p", "9000", "-c", "3", "-r", "R", "-m", "M"}, "R", "M", 3, kDefaultHost, 9000},
      // A value is taken as it stands, even when it looks like an option or is empty.
      {{"-r", "-m", "-m", ""}, "-m", "", 5, kDefaultHost, 8001},
      // The later of two occurrences holds.
      {{"-r", "a", "-r", "b", "-m", "M", "-s", "one", "-s", "two"}, "b", "M", 5, "two", 8001},
      // "--" ends the options; what follows is not read.
      {{"-r", "R", "-m", "M", "--", "-h"}, "R", "M", 5, kDefaultHost, 8001},
      // -c reads as atoi would, saturating instead of overflowing.
      {{"-r", "R", "-m", "M", "-c", "abc"}, "R", "M", 0, kDefaultHost, 8001},
      {{"-r", "R", "-m", "M", "-c", " -2"}, "R", "M", -2, kDefaultHost, 8001},
      {{"-r", "R", "-m", "M", "-c", "7 seconds"}, "R", "M", 7, kDefaultHost, 8001},
      {{"-r", "R", "-m", "M", "-c", "99999999999999999999"}, "R", "M", INT_MAX, kDefaultHost, 8001},
      {{"-r", "R", "-m", "M", "-c", "-99999999999999999999"}, "R", "M", INT_MIN, kDefaultHost, 8001},
      {{"-r", "R", "-m", "M", "-p", "65535"}, "R", "M", 5, kDefaultHost, 65535},
      {{"-r", "R", "-m", "M", "-p", "1"}, "R", "M", 5, kDefaultHost, 1},
      {{"-r", "R", "-m", "M", "-p", "009000"}, "R", "M", 5, kDefaultHost, 9000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    ParsedWakeOptions parsed = Parse(c.args);
    // A wrong command ends the whole test here, since the option values would mean little; a
    // mismatch below still lets the other fields and rows be checked.
    ASSERT_EQ(parsed.command, WakeCommand::kRun);
    EXPECT_EQ(parsed.options.target.routerId, c.routerId);
    EXPECT_EQ(parsed.options.target.mac, c.mac);
    EXPECT_EQ(parsed.options.sendSeconds, c.sendSeconds);
    EXPECT_EQ(parsed.options.serverHost, c.host);
    EXPECT_EQ(parsed.options.serverPort, c.port);
  }
}

// An unknown option, a missing value, a bad port or -h gives the usage text even when -r and -m
// are both there. A line that reads well but lacks one of the two gives the name. With "-r R stray
// -m M", reading stops at "stray", -m is never seen, and the result is kShowName.
TEST(WakeOptions, CommandLinesThatDoNotRun) {
  using enum WakeCommand;
  // Among the ports, 4294967297 is 2^32 + 1, which would pass as port 1 if it were cut to 32 bits
  // before the range check.
  const struct {
    std::vector<std::string> args;
    WakeCommand command;
  } cases[] = {
      {{}, kShowUsage},
      {{"-h"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-h"}, kShowUsage},
      {{"-hr", "R"}, kShowUsage},
      {{"-x"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-q", "1"}, kShowUsage},
      {{"-r", "R", "-m"}, kShowUsage},
      // A port that a 16-bit cast would wrap, or that no server can listen on.
      {{"-r", "R", "-m", "M", "-p", "0"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-p", "65536"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-p", "4294967297"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-p", "-1"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-p", "80x"}, kShowUsage},
      {{"-r", "R", "-m", "M", "-p", ""}, kShowUsage},
      {{"-r", "R"}, kShowName},
      {{"-m", "M"}, kShowName},
      // Options end at the first operand ("-" is one) or at "--".
      {{"-r", "R", "stray", "-m", "M"}, kShowName},
      {{"-r", "R", "-", "-m", "M"}, kShowName},
      {{"-r", "R", "--", "-m", "M"}, kShowName},
      {{"stray", "-r", "R", "-m", "M"}, kShowName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    EXPECT_EQ(Parse(c.args).command, c.command);
  }
}

}  // namespace
