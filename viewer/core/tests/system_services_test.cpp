// Clipboard, string resources, command lines and the system code page.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/standin/resources.h"
#include "testing/support.h"
#include "viewer/core/AnsiStringStorage.h"
#include "viewer/core/RegistryKey.h"
#include "viewer/core/Exception.h"
#include "viewer/core/ResourceLoader.h"
#include "viewer/core/StringTable.h"
#include "viewer/core/WinClipboard.h"
#include "viewer/core/WinCommandLineArgs.h"
#include "viewer/core/WinProcessCommandLine.h"

namespace {

// Runs in a child process that TextCrossesProcesses starts under this name. The exit code is the
// only result the parent gets: 0 when the text was stored.
TEST_CHILD_MODE(put_clipboard_text) {
  WinClipboard clipboard;
  return clipboard.setString(L"来自另一个进程 \U0001F600") ? 0 : 1;
}

TEST_CHILD_MODE(hold_clipboard_open) {
  // The parent probes the clipboard meanwhile, so it may be busy for a moment.
  if (!testing_support::WaitFor([] { return OpenClipboard(nullptr) != FALSE; }, std::chrono::seconds(3))) return 1;
  // Holds the clipboard long enough for the parent to be refused. The parent kills this process as
  // soon as it has seen that, so the close below matters just when the kill comes late or not at
  // all.
  Sleep(3000);
  CloseClipboard();
  return 0;
}

TEST(WinClipboard, TextCrossesProcesses) {
  WinClipboard clipboard;
  ASSERT_TRUE(clipboard.setString(L"中文 text"));
  StringStorage out;
  ASSERT_TRUE(clipboard.getString(&out));
  EXPECT_STREQ(L"中文 text", out.getString());

  testing_support::ChildProcess child;
  ASSERT_TRUE(child.startChild("put_clipboard_text"));
  ASSERT_EQ(0, child.wait(std::chrono::seconds(10)));
  // The child has ended by now, so this also shows that the text outlives the process that stored
  // it. The last character lies outside the 16-bit range and must cross as one character.
  ASSERT_TRUE(clipboard.getString(&out));
  EXPECT_STREQ(L"来自另一个进程 \U0001F600", out.getString());
}

TEST(WinClipboard, OnlyUnicodeTextCounts) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // Six bytes are five letters and the closing zero. Clipboard memory has to be movable, and after
  // SetClipboardData succeeds it belongs to the system, so the test does not free it.
  HGLOBAL narrow = GlobalAlloc(GMEM_MOVEABLE, 6);
  memcpy(GlobalLock(narrow), "ansi!", 6);
  GlobalUnlock(narrow);
  ASSERT_TRUE(SetClipboardData(CF_TEXT, narrow));
  ASSERT_TRUE(CloseClipboard());

  WinClipboard clipboard;
  StringStorage out(L"unchanged");
  // Narrow text by itself does not satisfy a request for wide text, and a failed read leaves the
  // target as it was.
  EXPECT_FALSE(clipboard.getString(&out));
  EXPECT_STREQ(L"unchanged", out.getString());

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(clipboard.getString(&out)) << "empty clipboard";
}

TEST(WinClipboard, BusyOrCorruptClipboardFailsCleanly) {
  testing_support::ChildProcess holder;
  ASSERT_TRUE(holder.startChild("hold_clipboard_open"));
  // Becomes true once the parent can no longer open the clipboard, which means that the child has
  // it. Every open that does succeed is closed at once; otherwise the parent itself would keep the
  // child from taking it.
  ASSERT_TRUE(testing_support::WaitFor([] {
    if (!OpenClipboard(nullptr)) return true;
    CloseClipboard();
    return false;
  }, std::chrono::seconds(5)));
  WinClipboard clipboard;
  EXPECT_FALSE(clipboard.setString(L"blocked"));
  holder.kill();
  // The lock goes when the process ends, so the end is awaited before the clipboard is tried
  // again.
  holder.wait(std::chrono::seconds(5));
  EXPECT_TRUE(clipboard.setString(L"free again")) << "a killed holder's lock goes with it";

  // A store with a record that claims more bytes than it has is read as empty.
  std::string store = std::string(getenv("AGENTDESK_RUNTIME_DIR")) + "/clipboard";
  // The second four bytes, low byte first, claim 65,535 bytes where just two letters follow. The
  // explicit length of 10 keeps the zero bytes in the string.
  ASSERT_TRUE(testing_support::WriteFile(store, std::string("\x0d\0\0\0\xff\xff\0\0ab", 10)));
  StringStorage out;
  EXPECT_FALSE(clipboard.getString(&out));
}

TEST(ResourceLoader, StringsByIdFromTheProgramsTable) {
  win32::AddStringResource(nullptr, 500, L"新建远程...");
  win32::AddStringResource(nullptr, 507, L"发送 Ctrl-Esc");
  win32::AddStringResource(nullptr, 511, L"");
  StringStorage out;
  ResourceLoader::getInstance()->loadString(500, &out);
  EXPECT_STREQ(L"新建远程...", out.getString());
  ResourceLoader::getInstance()->loadString(507, &out);
  EXPECT_STREQ(L"发送 Ctrl-Esc", out.getString());
  // A string that exists but is empty loads as empty text; "(Undef)" is the answer for an id that
  // is not there.
  ResourceLoader::getInstance()->loadString(511, &out);
  EXPECT_STREQ(L"", out.getString());
  ResourceLoader::getInstance()->loadString(9999, &out);
  EXPECT_STREQ(L"(Undef)", out.getString());

  // A malformed block (counts past its end) gives "(Undef)", not a read past the block.
  const unsigned char broken[] = {0x05, 0x00, 'a', 0};
  // String resources are stored in blocks of 16, and block n holds the ids from (n - 1) * 16 on.
  // For 700 that is 700 / 16 + 1 = 44, which covers 688 to 703.
  win32::AddResource(nullptr, RT_STRING, MAKEINTRESOURCEW(700 / 16 + 1), broken, sizeof(broken));
  // This is id 689, the second string of the block. To find it the loader has to step over the
  // first one, whose count of 5 characters already leads past the 4 bytes there are.
  ResourceLoader::getInstance()->loadString(700 / 16 * 16 + 1, &out);
  EXPECT_STREQ(L"(Undef)", out.getString());

  // The table keeps each text after its first use, so callers may hold on to the pointer. The
  // price is that a resource changed later is not seen, as the next lines show.
  const wchar_t* first = StringTable::getString(507);
  EXPECT_STREQ(L"发送 Ctrl-Esc", first);
  win32::AddStringResource(nullptr, 507, L"changed later");
  EXPECT_EQ(first, StringTable::getString(507)) << "loaded once, pointer kept";
  EXPECT_STREQ(L"(Undef)", StringTable::getString(12345));
}

TEST(CommandLine, SplittingRules) {
  // The lines are C literals, so half of the backslashes belong to the source and not to the
  // command line. A quoted part joins the text directly before it: a, two backslashes and "b c" in
  // quotes make a single argument with one backslash and a space.
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"", {}},
      {L"prog.exe a b", {L"prog.exe", L"a", L"b"}},
      {L"\"C:\\Program Files\\v.exe\" \"two words\"", {L"C:\\Program Files\\v.exe", L"two words"}},
      {L"p a\\\\\"b c\" d", {L"p", L"a\\b c", L"d"}},            // 2n backslashes: n, then a quote opens
      {L"p a\\\"b", {L"p", L"a\"b"}},                              // 2n+1: n and a literal quote
      {L"p a\\\\b", {L"p", L"a\\\\b"}},                            // no quote: backslashes stay
      {L"p \"\" x", {L"p", L"x"}},                                 // empty arguments are dropped
      {L"p   -Host=A=b\t-Verbose", {L"p", L"-Host=A=b", L"-Verbose"}},
  };
  for (const Case& c : cases) {
    WinCommandLineArgs args(c.line);
    std::vector<std::wstring> got;
    for (size_t i = 0; i < args.getCount(); ++i) {
      StringStorage a;
      args.getArgument(i, &a);
      got.push_back(a.getString());
    }
    // Each wide character is cut to a char for the failure message, which is enough for the ASCII
    // lines of this table.
    EXPECT_EQ(c.args, got) << std::string(c.line, c.line + wcslen(c.line));
  }
}

TEST(CommandLine, OptionsAndPlainArguments) {
  // A leading dash makes an option, and the first equals sign divides it: -Host=A=b has the key
  // host and the value A=b. Keys are stored in lower case and values as written. An option without
  // the sign has an empty value, and -=odd has an empty key. What remains, the program path and x,
  // are the plain arguments, in their order.
  WinProcessCommandLine line(L"C:\\viewer.exe -Host=A=b -Verbose x -=odd");
  ASSERT_EQ(3u, line.getOptionsCount());
  StringStorage key, value;
  ASSERT_TRUE(line.getOption(0, &key, &value));
  EXPECT_STREQ(L"host", key.getString());
  EXPECT_STREQ(L"A=b", value.getString());
  ASSERT_TRUE(line.getOption(1, &key, &value));
  EXPECT_STREQ(L"verbose", key.getString());
  EXPECT_STREQ(L"", value.getString());
  ASSERT_TRUE(line.getOption(2, &key, &value));
  EXPECT_STREQ(L"", key.getString());
  EXPECT_STREQ(L"odd", value.getString());
  EXPECT_TRUE(line.findOptionValue(L"host", &value));
  EXPECT_FALSE(line.hasOption(L"port"));
  ASSERT_EQ(2u, line.getArgumentsCount());
  line.getArgument(0, &value);
  EXPECT_STREQ(L"C:\\viewer.exe", value.getString());
  line.getArgument(1, &value);
  EXPECT_STREQ(L"x", value.getString());

  // Without an argument the object reads the command line of the running process.
  WinProcessCommandLine self;
  EXPECT_GE(self.getArgumentsCount(), 1u) << "the program path at least";
}

TEST(AnsiStringStorage, SystemCodePageRoundTrip) {
  StringStorage wide(L"中文abc");
  AnsiStringStorage ansi(&wide);
  // Each ideograph takes two bytes and the ASCII letters one, 7 in all. The literal is split
  // because a, b and c would otherwise be read as further hex digits of the last escape.
  EXPECT_EQ(std::string("\xD6\xD0\xCE\xC4" "abc"), std::string(ansi.getString()));  // GBK
  StringStorage back;
  ansi.toStringStorage(&back);
  EXPECT_STREQ(L"中文abc", back.getString());

  // A null narrow text is kept as an empty one and converts to an empty wide text.
  AnsiStringStorage empty(static_cast<const char*>(nullptr));
  EXPECT_STREQ("", empty.getString());
  empty.toStringStorage(&back);
  EXPECT_STREQ(L"", back.getString());
}

}  // namespace

namespace {

TEST(RegistryKey, ValuesSurviveReopeningAndTypesAreChecked) {
  {
    // An object with no key behind it reports failure from each call and does not throw.
    RegistryKey unnamed;
    EXPECT_FALSE(unnamed.isOpened());
    EXPECT_FALSE(unnamed.setValueAsInt32(L"x", 1));
    StringStorage nothing;
    EXPECT_FALSE(unnamed.getValueAsString(L"x", &nothing));
  }
  {
    // The block closes both keys before the values are read below, so the reads go through newly
    // opened keys and not through an object that may still hold them.
    RegistryKey key(HKEY_CURRENT_USER, L"Software\\agentdesk\\Viewer");
    ASSERT_TRUE(key.isOpened());
    EXPECT_TRUE(key.setValueAsString(L"Host", L"主机 127.0.0.1"));
    EXPECT_TRUE(key.setValueAsInt32(L"Port", -5900));
    // Opened relative to its parent. Being declared later, it is also destroyed before the parent.
    RegistryKey child(&key, L"History");
    EXPECT_TRUE(child.setValueAsString(L"0", L"first"));
  }
  // With false as the third argument an absent key leaves the object unopened.
  RegistryKey missing(HKEY_CURRENT_USER, L"Software\\agentdesk\\Nothing", false);
  EXPECT_FALSE(missing.isOpened());

  RegistryKey key(HKEY_CURRENT_USER, L"Software\\agentdesk\\Viewer", false, KEY_READ);
  ASSERT_TRUE(key.isOpened());
  StringStorage host;
  ASSERT_TRUE(key.getValueAsString(L"host", &host)) << "names without regard to case";
  EXPECT_STREQ(L"主机 127.0.0.1", host.getString());
  int32_t port = 0;
  ASSERT_TRUE(key.getValueAsInt32(L"Port", &port));
  // A negative number shows that the sign survives the way through the registry.
  EXPECT_EQ(-5900, port);
  // The stored type decides: a read of the other type fails instead of converting the value.
  EXPECT_FALSE(key.getValueAsInt32(L"Host", &port)) << "a text is not a number";
  EXPECT_FALSE(key.getValueAsString(L"Port", &host)) << "a number is not a text";
  EXPECT_FALSE(key.setValueAsInt32(L"Port", 1)) << "opened for reading only";

  RegistryKey writable(HKEY_CURRENT_USER, L"Software\\agentdesk\\Viewer");
  // Deleting something that is not there is reported as a failure.
  EXPECT_FALSE(writable.deleteSubKey(L"Nope"));
  EXPECT_TRUE(writable.deleteValue(L"Port"));
  EXPECT_FALSE(writable.getValueAsInt32(L"Port", &port));
}

}  // namespace
