/*
 * Checks the registry calls on hives that are kept as text files in the state folder. Tests write
 * and read through the API, and some also read the hive file directly or put damaged bytes in its
 * place. Child processes work on the same hive as the test that starts them, which is how the
 * tests cover a restart, overlapping writers and a writer killed at work. Create hands out open
 * keys that the caller closes, while SetString and GetString work on such a key.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "testing/support.h"
#include "windows.h"

namespace {

// Stored in this spelling; the restart test opens the key in another to show that case does not
// matter.
const wchar_t kProductKey[] = L"Software\\zanthe\\vmt\\agentdesk";

// Worked out on each call and not kept in a constant, because the state folder changes with each
// test's root.
std::string HiveFile() { return win32::StateFolder() + "/registry/HKEY_LOCAL_MACHINE.hive"; }

// Creates missing parent keys on the way. A failure is recorded as a test failure and gives back
// whatever the call left in key, which starts as null.
HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            disposition),
            ERROR_SUCCESS)
      << utf::Utf8FromWide(path);
  return key;
}

// The size is in bytes and includes the NUL. With a wchar_t of 4 bytes, abc takes (3 + 1) * 4 =
// 16.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Folds each kind of failure into one text: a missing value, a deleted key, or a value too long
// for the 256 characters. Where the reason matters, the tests query directly.
std::wstring GetString(HKEY key, const wchar_t* name) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return buffer;
}

// Both constants contain NULs, so their lengths are given; built from the literal alone, this one
// would be empty and the next would stop after its first word.
const std::string kBinary("\x00\x01\xff\x00", 4);
const std::wstring kMulti(L"one\0\x4e2d\x6587\0\0", 7);

TEST_CHILD_MODE(reg_write_all_types) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
  DWORD number = 0x12345678;
  // The chain stops at the first write that fails, and the exit code carries that to the parent.
  // The last write stores the key's unnamed value, with null data and size 0.
  bool ok = SetString(key, L"Name", L"\x4e2d\x6587 agent") == ERROR_SUCCESS &&
            SetString(key, L"Path", L"%ProgramFiles%\\x", REG_EXPAND_SZ) == ERROR_SUCCESS &&
            RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4) == ERROR_SUCCESS &&
            RegSetValueExW(key, L"Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(kBinary.data()), 4) == ERROR_SUCCESS &&
            RegSetValueExW(key, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kMulti.data()),
                           static_cast<DWORD>(kMulti.size() * sizeof(wchar_t))) == ERROR_SUCCESS &&
            RegSetValueExW(key, nullptr, 0, REG_SZ, nullptr, 0) == ERROR_SUCCESS;
  // A second root, so that the restart test covers more than one hive.
  HKEY user = Create(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  ok = ok && SetString(user, L"agentdesk", L"\"C:\\agentdesk\\agentdesk.exe\" -autorun") == ERROR_SUCCESS;
  RegCloseKey(user);
  RegCloseKey(key);
  return ok ? 0 : 1;
}

// Each test with a registry of its own: the hives are files of the state folder, which would
// otherwise carry one test's keys into the next of the same program.
class Win32Registry : public ::testing::Test {
 protected:
  // As a fixture member it is in place before the test body starts and goes away after the body's
  // children and other locals.
  testing_support::TempRoot m_root;
};

TEST_F(Win32Registry, ValuesOfEveryTypeSurviveARestart) {
  testing_support::ChildProcess writer;
  // The writer has ended before the first read here, so the values can have come from storage and
  // not from the memory of one process.
  ASSERT_TRUE(writer.startChild("reg_write_all_types"));
  ASSERT_EQ(writer.wait(std::chrono::seconds(30)), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Zanthe\\VMT\\AgentDesk", 0, KEY_READ, &key), ERROR_SUCCESS);
  struct Case {
    const wchar_t* name;
    DWORD type;
    // The bytes as the API hands them out: text as raw wchar_t memory with its NUL, so 8
    // characters make 9 units, and a DWORD with its lowest byte first. The %ProgramFiles% text
    // must come back unexpanded.
    std::string bytes;
  } cases[] = {
      {L"name", REG_SZ, std::string(reinterpret_cast<const char*>(L"\x4e2d\x6587 agent"), 9 * sizeof(wchar_t))},
      {L"Path", REG_EXPAND_SZ, std::string(reinterpret_cast<const char*>(L"%ProgramFiles%\\x"), 17 * sizeof(wchar_t))},
      {L"Count", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {L"BLOB", REG_BINARY, kBinary},
      {L"List", REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(kMulti.data()), kMulti.size() * sizeof(wchar_t))},
      {L"", REG_SZ, ""},
  };
  for (const auto& c : cases) {
    DWORD type = 0, size = 0;
    // Asking without a buffer yields the size, and the second query then fetches exactly that many
    // bytes.
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << utf::Utf8FromWide(c.name);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.bytes.size());
    std::string data(size, '\0');
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
    EXPECT_EQ(data, c.bytes) << utf::Utf8FromWide(c.name);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, L"agentdesk"), L"\"C:\\agentdesk\\agentdesk.exe\" -autorun");
  RegCloseKey(key);

  // The hive stays readable by a person.
  std::string hive = testing_support::ReadFile(HiveFile());
  // The two characters appear as plain UTF-8 in the hive, not as escapes or hex.
  EXPECT_NE(hive.find("\xe4\xb8\xad\xe6\x96\x87 agent"), std::string::npos) << hive;
}

TEST_F(Win32Registry, QueryFollowsTheBufferRules) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\test");
  ASSERT_EQ(SetString(key, L"text", L"abc"), ERROR_SUCCESS);  // 16 bytes with the NUL
  struct Case {
    const wchar_t* name;
    bool giveBuffer;
    DWORD size;
    LONG result;
    // A buffer that is one byte short still learns the full size, 16, so the caller can try again.
    // For a name that does not exist the size stays as it was passed, 64.
    DWORD sizeAfter;
  } cases[] = {
      {L"text", false, 0, ERROR_SUCCESS, 16},
      {L"TEXT", true, 16, ERROR_SUCCESS, 16},
      {L"text", true, 64, ERROR_SUCCESS, 16},
      {L"text", true, 15, ERROR_MORE_DATA, 16},
      {L"none", true, 64, ERROR_FILE_NOT_FOUND, 64},
  };
  for (const auto& c : cases) {
    BYTE buffer[64] = {};
    DWORD size = c.size, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, c.giveBuffer ? buffer : nullptr, &size), c.result)
        << c.size;
    EXPECT_EQ(size, c.sizeAfter) << c.size;
  }
  BYTE buffer[4];
  // A buffer without a size gives the call no limit to keep to, so it is refused.
  EXPECT_EQ(RegQueryValueExW(key, L"text", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueW(key, L"Text"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"text"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetString(key, L"text"), L"<missing>");
  RegCloseKey(key);
}

TEST_F(Win32Registry, KeysBehaveAsOnWindows) {
  DWORD disposition = 0;
  HKEY app = Create(HKEY_LOCAL_MACHINE, L"Software\\zanthe\\vmt", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Another spelling and a trailing backslash still lead to the same key.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"software\\ZANTHE\\vmt\\", &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(Create(app, L"customerdesk"));
  RegCloseKey(Create(app, L"Agentdesk\\sub"));
  RegCloseKey(Create(app, L"beta"));

  std::vector<std::wstring> names;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    // On the way in this is the room including the NUL, on the way out the length without it. It
    // has to be set again for each call.
    DWORD count = 64;
    LONG rc = RegEnumKeyExW(app, i, name, &count, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(count, wcslen(name));
    names.push_back(name);
  }
  // Subkeys come in alphabetical order without regard to case, not in the order of creation. The
  // key sub is missing because it lies one level deeper.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Agentdesk", L"beta", L"customerdesk"}));
  // Four places cannot hold Agentdesk, so the call must report that and not a shortened name.
  DWORD small = 4;
  EXPECT_EQ(RegEnumKeyExW(app, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Values, unlike subkeys, are listed in the order they were first set: z, then a. The write to Z
  // replaces the data of z and adds no third value, so index 2 is past the end.
  ASSERT_EQ(SetString(app, L"z", L"1"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(app, L"a", L"2"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(app, L"Z", L"3"), ERROR_SUCCESS);  // the same value: it keeps its place
  DWORD count = 64, type = 0, size = sizeof name;
  ASSERT_EQ(RegEnumValueW(app, 0, name, &count, nullptr, &type, reinterpret_cast<BYTE*>(name + 8), &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"z");
  EXPECT_STREQ(name + 8, L"3");
  count = 64;
  ASSERT_EQ(RegEnumValueW(app, 1, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"a");
  count = 64;
  EXPECT_EQ(RegEnumValueW(app, 2, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegDeleteKeyW(app, L"agentdesk"), ERROR_ACCESS_DENIED);  // it has a subkey
  // Removes just the subkey; its parent stays.
  EXPECT_EQ(RegDeleteKeyW(app, L"AGENTDESK\\SUB"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(app, L"agentdesk\\sub"), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegOpenKeyExW(app, L"beta", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The key was opened for reading, so a write through this handle is refused.
  EXPECT_EQ(SetString(key, L"v", L"x"), ERROR_ACCESS_DENIED);
  // A key can be deleted while a handle to it is open. The handle then answers ERROR_KEY_DELETED
  // and must still be closed, once.
  EXPECT_EQ(RegDeleteKeyW(app, L"beta"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, L"v"), L"<missing>");
  DWORD dummy = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &dummy), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(key, L"v", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
  // The predefined roots are not opened by the caller, and closing one still counts as success.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  RegCloseKey(app);
}

// The writers' start line: each says it is ready, then all begin at the go file together, so that
// their writes overlap however slowly the processes start.
std::string WriterGate(const std::string& name) { return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Takes a name prefix and a count. The exit code tells the parent what went wrong: 1 for a failed
// write, 2 for the ready file, 3 for a go file that did not come in time.
TEST_CHILD_MODE(reg_writer) {
  const std::wstring prefix = utf::WideFromUtf8(args.at(0));
  const int count = std::stoi(args.at(1));
  HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
  // Written after the key is open, so neither process start nor key creation eats into the time in
  // which the writers overlap.
  if (!testing_support::WriteFile(WriterGate("ready-" + args.at(0)), "")) return 2;
  if (!testing_support::WaitFor([] { return Exists(WriterGate("go")); }, std::chrono::seconds(60))) return 3;
  // A negative count writes a few names over and over until the process is killed.
  for (int i = 0; count < 0 || i < count; ++i) {
    // The endless writer reuses ten names, so it does not make the hive grow while the others
    // work.
    std::wstring name = prefix + std::to_wstring(count < 0 ? i % 10 : i);
    if (SetString(key, name.c_str(), name) != ERROR_SUCCESS) return 1;
  }
  RegCloseKey(key);
  return 0;
}

// Every write rewrites the whole hive, so the work grows with the square of the count: a hundred
// overlapping writes each show a lost update, and keep the test far from its time bounds under load.
TEST_F(Win32Registry, ConcurrentWritersLoseNothingAndAKilledWriterTearsNothing) {
  const int kWrites = 100;
  // A go file left from an earlier run would let the writers start before the others are ready.
  for (const char* gate : {"ready-a", "ready-b", "ready-v", "go"}) unlink(WriterGate(gate).c_str());
  testing_support::ChildProcess a, b, victim;
  ASSERT_TRUE(a.startChild("reg_writer", {"a", std::to_string(kWrites)}));
  ASSERT_TRUE(b.startChild("reg_writer", {"b", std::to_string(kWrites)}));
  ASSERT_TRUE(victim.startChild("reg_writer", {"v", "-1"}));  // writes until it is killed
  ASSERT_TRUE(testing_support::WaitFor(
      [] { return Exists(WriterGate("ready-a")) && Exists(WriterGate("ready-b")) && Exists(WriterGate("ready-v")); },
      std::chrono::seconds(60)));
  ASSERT_TRUE(testing_support::WriteFile(WriterGate("go"), ""));
  ASSERT_EQ(a.wait(std::chrono::seconds(120)), 0);
  ASSERT_EQ(b.wait(std::chrono::seconds(120)), 0);
  // The victim has no end of its own, so it competes with both counted writers until they finish
  // and is then killed wherever it happens to be in a write.
  victim.kill(SIGKILL);
  // Waits until the victim is really gone, so that nothing writes the hive while it is checked.
  victim.wait(std::chrono::seconds(10));

  std::string log = testing_support::CaptureStderr([&] {
    HKEY key = nullptr;
    // A fatal assertion in here leaves the lambda but not the test, so the log is checked in
    // either case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const wchar_t* prefix : {L"a", L"b"}) {
      for (int i = 0; i < kWrites; ++i) {
        std::wstring name = prefix + std::to_wstring(i);
        // Each value equals its name, so a value stored under the wrong name would show up as well
        // as a lost one.
        ASSERT_EQ(GetString(key, name.c_str()), name);
      }
    }
    RegCloseKey(key);
  });
  // A half-written hive would be reported as corrupt when it is opened above.
  EXPECT_EQ(log.find("corrupt"), std::string::npos) << log;
}

TEST_F(Win32Registry, CorruptHivesAreReportedReadAsEmptyAndKeptAside) {
  std::string randomBytes;
  uint32_t seed = 99;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    randomBytes += static_cast<char>(seed >> 23);
  }
  const std::string good =
      "agentdesk registry hive 1\nkey \"Software\\\\x\"\nvalue 4 hex \"v\" 01000000\nend\n";
  const std::string header = "agentdesk registry hive 1\n";
  // After the random bytes, each case breaks one rule: no end line, an empty file, a wrong header,
  // a key path with a leading backslash, an odd number of hex digits, a type beyond 32 bits, an
  // open string, an unknown escape, a value before the first key, keys and then values that differ
  // in case alone, and text after the end line.
  const std::string cases[] = {
      randomBytes,
      good.substr(0, good.size() - 4),  // cut short before its end line
      "",
      "some other file\nend\n",
      header + "key \"\\\\lead\"\nend\n",
      header + "key \"a\"\nvalue 4 hex \"v\" 123\nend\n",
      header + "key \"a\"\nvalue 99999999999 text \"v\" \"x\"\nend\n",
      header + "key \"a\"\nvalue 1 text \"v\" \"unterminated\nend\n",
      header + "key \"a\"\nvalue 1 text \"v\" \"bad \\q escape\"\nend\n",
      header + "value 1 text \"v\" \"outside a key\"\nend\n",
      header + "key \"a\"\nkey \"A\"\nend\n",
      header + "key \"a\"\nvalue 1 text \"v\" \"x\"\nvalue 1 text \"V\" \"y\"\nend\n",
      header + "end\nkey \"a\"\n",
  };
  // The folder is made here because the hive file is put in place before a registry call could
  // create it.
  ASSERT_TRUE(win32::MakeFolders(win32::StateFolder() + "/registry"));
  for (const std::string& bytes : cases) {
    ASSERT_TRUE(testing_support::WriteFile(HiveFile(), bytes));
    std::string log = testing_support::CaptureStderr([&] {
      HKEY key = nullptr;
      EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\x", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
      // Several cases hold a well-formed key a ahead of the damage. It must not be found either: a
      // damaged hive counts as empty as a whole, not up to the bad line.
      EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"a", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
      key = Create(HKEY_LOCAL_MACHINE, L"Software\\fresh");
      EXPECT_EQ(SetString(key, L"v", L"ok"), ERROR_SUCCESS);
      EXPECT_EQ(GetString(key, L"v"), L"ok");
      RegCloseKey(key);
    });
    EXPECT_NE(log.find("win32: registry hive " + HiveFile() + " is corrupt"), std::string::npos) << log;
    // The copy holds this round's bytes, so a newer .bad file replaces the one before.
    EXPECT_EQ(testing_support::ReadFile(HiveFile() + ".bad"), bytes);
  }
  // The counterpart to the cases above: an intact hive is accepted, so those were turned down for
  // their damage and not for their general form. The hex digits 01000000 are stored lowest byte
  // first and read as 1.
  ASSERT_TRUE(testing_support::WriteFile(HiveFile(), good));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\X", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
}

}  // namespace
