/*
 * Checks the private profile calls by comparing what they return with the raw bytes of the ini
 * files behind them. The calls name a file as C:\..., while the tests prepare and inspect the same
 * file through Native, below the drive root. Read and List wrap the two uses of
 * GetPrivateProfileStringW, for one value and for a list of names. The tests set up no root of
 * their own here, so each works with file names that no other test uses.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core.h"
#include "testing/support.h"
#include "windows.h"

namespace {

// The same two characters as bytes of the ANSI code page and, in the next constant, as wide text.
// Files are compared with the first and API results with the second.
const std::string kChineseGbk = "\xd6\xd0\xce\xc4";  // 中文
const std::wstring kChinese = L"\x4e2d\x6587";

std::string Native(const std::string& relative) { return win32::DriveRoot() + "/" + relative; }

std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, const wchar_t* file) {
  wchar_t buffer[512];
  // The result counts the characters without the closing NUL, so values of up to 511 characters
  // come back whole.
  DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 512, file);
  return std::wstring(buffer, n);
}

// Lists come back as "a\0b\0\0"; the result counts up to the last name's NUL.
std::vector<std::wstring> List(const wchar_t* section, const wchar_t* file) {
  std::vector<wchar_t> buffer(8192);
  DWORD n = GetPrivateProfileStringW(section, nullptr, L"", buffer.data(), 8192, file);
  std::vector<std::wstring> names;
  // Each step skips a name and its NUL. For a\0b\0\0 the count is 4: i is 0 for a, 2 for b, and 4
  // ends the loop. An empty list gives 0, so back() is not reached before a name has been added.
  for (DWORD i = 0; i < n; i += static_cast<DWORD>(names.back().size()) + 1) names.emplace_back(buffer.data() + i);
  return names;
}

TEST(Win32Profile, AnsiFileRoundTripInTheSystemCodePage) {
  // The folder has to exist first: a write creates the file but not its folder, as the last check
  // of this test shows.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\cfg", nullptr));
  const wchar_t* file = L"C:\\cfg\\config.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"name", kChinese.c_str(), file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"port", L"858", file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"OEMInfo", L"title", L"agent desk", file));
  // A new file is written in the system code page with CRLF line ends, and a new section goes at
  // the end.
  EXPECT_EQ(testing_support::ReadFile(Native("cfg/config.ini")),
            "[Main]\r\nname=" + kChineseGbk + "\r\nport=858\r\n[OEMInfo]\r\ntitle=agent desk\r\n");

  // Section and key names match without regard to case.
  EXPECT_EQ(Read(L"main", L"NAME", L"", file), kChinese);
  EXPECT_EQ(Read(L"Main", L"port", L"", file), L"858");
  EXPECT_EQ(List(nullptr, file), (std::vector<std::wstring>{L"Main", L"OEMInfo"}));
  EXPECT_EQ(List(L"Main", file), (std::vector<std::wstring>{L"name", L"port"}));

  ASSERT_TRUE(WritePrivateProfileStringW(L"MAIN", L"Port", L"859", file));  // the stored spelling stays
  // A null value deletes the key, and a null key deletes the whole section. Together with the
  // changed port this leaves one section with one key.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"name", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"OEMInfo", nullptr, nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Gone", L"key", nullptr, file));  // nothing to delete
  EXPECT_EQ(testing_support::ReadFile(Native("cfg/config.ini")), "[Main]\r\nport=859\r\n");

  // Deleting in a file that does not exist creates none; a missing folder is an error.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"key", nullptr, L"C:\\cfg\\other.ini"));
  EXPECT_EQ(GetFileAttributesW(L"C:\\cfg\\other.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(WritePrivateProfileStringW(L"Main", L"key", L"v", L"C:\\nofolder\\other.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Win32Profile, Utf16FileKeepsItsEncoding) {
  const std::string native = Native("lang.ini");
  // The two bytes are the UTF-16 little-endian mark. They must be there before the first write,
  // because a file created by the write itself would use the system code page.
  ASSERT_TRUE(testing_support::WriteFile(native, "\xff\xfe"));  // as a caller creates it
  const wchar_t* file = L"C:\\lang.ini";
  // The character 1F600 is a single wchar_t here but needs two units in UTF-16, so the write also
  // has to form a surrogate pair and the read has to join it again.
  const std::wstring text = kChinese + L" \x1F600 \xe9";  // beyond GBK as well
  ASSERT_TRUE(WritePrivateProfileStringW(L"\x4e2d", L"hello", text.c_str(), file));
  EXPECT_EQ(testing_support::ReadFile(native),
            "\xff\xfe" + utf::Utf16LeFromWide(L"[\x4e2d]\r\nhello=" + text + L"\r\n"));
  EXPECT_EQ(Read(L"\x4e2d", L"HELLO", L"", file), text);

  // A GBK file written by another program reads the same.
  ASSERT_TRUE(testing_support::WriteFile(Native("gbk.ini"), "[" + kChineseGbk + "]\nk=" + kChineseGbk + "\n"));
  EXPECT_EQ(Read(kChinese.c_str(), L"k", L"", L"C:\\gbk.ini"), kChinese);
}

TEST(Win32Profile, ReadingFollowsWindowsRules) {
  ASSERT_TRUE(testing_support::WriteFile(Native("rules.ini"),
                                         "orphan=before any section\r\n"
                                         "[ Main ]\r\n"
                                         "  Spaced  =  padded value  \r\n"
                                         "quoted=\"  kept inside  \"\r\n"
                                         "single='x'\r\n"
                                         "half=\"open\r\n"
                                         "; comment=not a key\r\n"
                                         "bare\r\n"
                                         "dup=first\r\n"
                                         "dup=second\r\n"
                                         "empty=\r\n"
                                         "[main]\r\n"
                                         "later=hidden by the first section\r\n"
                                         "[Next]\n"
                                         "lf=only"));
  const wchar_t* file = L"C:\\rules.ini";
  // One matching pair of quotes of either kind is removed and the blanks inside it stay, while a
  // lone quote is part of the value. A key with nothing after the equals sign, or with no equals
  // sign, reads as empty and not as the fallback. Of two equal keys or sections the first one
  // wins. The fallback loses its trailing blanks, and a null fallback counts as empty.
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    std::wstring expected;
  } cases[] = {
      {L"MAIN", L"spaced", L"-", L"padded value"},
      {L"Main", L"quoted", L"-", L"  kept inside  "},
      {L"Main", L"single", L"-", L"x"},
      {L"Main", L"half", L"-", L"\"open"},
      {L"Main", L"; comment", L"-", L"-"},
      {L"Main", L"bare", L"-", L""},
      {L"Main", L"dup", L"-", L"first"},
      {L"Main", L"empty", L"-", L""},
      {L"Main", L"later", L"-", L"-"},
      {L"Next", L"lf", L"-", L"only"},
      {L"Main", L"orphan", L"-", L"-"},
      {L"Main", L"missing", L"default  ", L"default"},
      {L"Main", L"missing", nullptr, L""},
      {L"Nowhere", L"x", L"d", L"d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.section, c.key, c.fallback, file), c.expected) << utf::Utf8FromWide(c.key);
  }
  EXPECT_EQ(Read(L"Main", L"x", L"d", L"C:\\nothere.ini"), L"d");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The listing shows both spellings of the section, although a lookup reaches just the first.
  EXPECT_EQ(List(nullptr, file), (std::vector<std::wstring>{L"Main", L"main", L"Next"}));
  // Duplicates are listed as often as they occur and comment lines are left out. The key later is
  // absent because it belongs to the second section.
  EXPECT_EQ(List(L"main", file),
            (std::vector<std::wstring>{L"Spaced", L"quoted", L"single", L"half", L"bare", L"dup", L"dup", L"empty"}));

  // Leading digits count and the rest is ignored, so 12abc gives 12. Text without digits gives 0,
  // while an empty value gives the fallback. A negative number comes back as its unsigned pattern,
  // 4294967289 for -7.
  struct IntCase {
    const char* value;
    INT fallback;
    UINT expected;
  } ints[] = {
      {"42", 7, 42}, {"-7", 0, static_cast<UINT>(-7)}, {"12abc", 0, 12}, {"abc", 5, 0},
      {"", 5, 5},    {"\"9\"", 0, 9},                 {"4294967295", 0, 4294967295u},
  };
  for (const auto& c : ints) {
    // The file is replaced behind the API's back for each case, so the read must not answer from
    // older contents.
    ASSERT_TRUE(testing_support::WriteFile(Native("int.ini"), std::string("[s]\r\nv=") + c.value + "\r\n"));
    EXPECT_EQ(GetPrivateProfileIntW(L"s", L"v", c.fallback, L"C:\\int.ini"), c.expected) << c.value;
  }
  EXPECT_EQ(GetPrivateProfileIntW(L"s", L"none", -3, L"C:\\int.ini"), static_cast<UINT>(-3));
}

TEST(Win32Profile, TruncationFollowsTheBufferRules) {
  const wchar_t* file = L"C:\\trunc.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(L"alpha", L"k", L"abcdef", file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"beta", L"k", L"v", file));
  // A cut value keeps size - 1 characters and one NUL, a cut list size - 2 characters and two
  // NULs. In 8 places the list alpha, beta becomes alpha\0 plus two NULs, with result 6. In 13
  // places it fits whole and the result is 11. The key list of alpha fills its 3 places exactly,
  // so its result of 2 is no truncation.
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    DWORD size;
    DWORD result;
    std::wstring contents;  // the first `size` characters of the buffer
  } cases[] = {
      {L"alpha", L"k", 7, 6, std::wstring(L"abcdef\0", 7)},
      {L"alpha", L"k", 4, 3, std::wstring(L"abc\0", 4)},
      {L"alpha", L"k", 1, 0, std::wstring(L"\0", 1)},
      {nullptr, nullptr, 13, 11, std::wstring(L"alpha\0beta\0\0", 12)},
      {nullptr, nullptr, 8, 6, std::wstring(L"alpha\0\0\0", 8)},
      {nullptr, nullptr, 5, 3, std::wstring(L"alp\0\0", 5)},
      {L"alpha", nullptr, 3, 2, std::wstring(L"k\0\0", 3)},
      {L"none", nullptr, 4, 0, std::wstring(L"\0\0", 2)},
  };
  for (const auto& c : cases) {
    wchar_t buffer[16];
    // The filler makes a terminator that was not written show up in the comparison.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(GetPrivateProfileStringW(c.section, c.key, L"", buffer, c.size, file), c.result) << c.size;
    EXPECT_EQ(std::wstring(buffer, c.contents.size()), c.contents) << c.size;
  }
  EXPECT_EQ(GetPrivateProfileStringW(L"alpha", L"k", L"", nullptr, 0, file), 0u);
}

TEST(Win32Profile, SectionsReadAndWriteAsLists) {
  const wchar_t* file = L"C:\\sections.ini";
  ASSERT_TRUE(testing_support::WriteFile(Native("sections.ini"), "[a]\r\nx = 1\r\n;note\r\ny=\"2\"\r\n\r\n[b]\r\nz=3\r\n"));
  wchar_t buffer[64];
  DWORD n = GetPrivateProfileSectionW(L"A", buffer, 64, file);
  // One character more than the count takes in the list's final NUL: 4 for x=1, 6 for y="2" and 1
  // make 11. Blanks around the equals sign and the comment line are dropped, but the quotes stay,
  // unlike in a read of the single value.
  EXPECT_EQ(std::wstring(buffer, n + 1), std::wstring(L"x=1\0y=\"2\"\0\0", 11));

  // The section's old lines are all replaced, its comment and blank line included. The literal's
  // own closing NUL supplies the second NUL that ends the list.
  ASSERT_TRUE(WritePrivateProfileSectionW(L"a", L"p=new\0q=also\0", file));
  EXPECT_EQ(testing_support::ReadFile(Native("sections.ini")), "[a]\r\np=new\r\nq=also\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(L"c", L"w=4\0", file));
  EXPECT_EQ(Read(L"c", L"w", L"", file), L"4");
  ASSERT_TRUE(WritePrivateProfileSectionW(L"b", nullptr, file));
  EXPECT_EQ(List(nullptr, file), (std::vector<std::wstring>{L"a", L"c"}));
}

TEST(Win32Profile, WritesLeaveOtherLinesByteForByte) {
  // Comments, LF line ends, odd spacing and bytes that are no GBK all survive a write elsewhere.
  const std::string original = "; header \xff\xfe comment\n[Main]\nkeep =  as is \nraw=\x81\x20\n\n[Other]\nx=1";
  ASSERT_TRUE(testing_support::WriteFile(Native("keep.ini"), original));
  const wchar_t* file = L"C:\\keep.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"added", L"v", file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Other", L"y", L"2", file));
  // The new key goes before the blank line that ends the section and takes the file's LF ending.
  // The last line had no line end, so it gets one before y=2 follows.
  EXPECT_EQ(testing_support::ReadFile(Native("keep.ini")),
            "; header \xff\xfe comment\n[Main]\nkeep =  as is \nraw=\x81\x20\nadded=v\n\n[Other]\nx=1\ny=2\n");
  // Setting a key rewrites its line in the plain form, even where the value would read the same as
  // before.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"keep", L"as is", file));
  EXPECT_NE(testing_support::ReadFile(Native("keep.ini")).find("keep=as is\n"), std::string::npos);

  // A value cannot add lines of its own.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"evil", L"x\r\n[Admin]\r\nrole=root", file));
  EXPECT_EQ(Read(L"Admin", L"role", L"none", file), L"none");
  // Each CR and each LF becomes one blank, so a line break leaves two.
  EXPECT_EQ(Read(L"Main", L"evil", L"", file), L"x  [Admin]  role=root");

  // The owner's rights are kept; what others could read is narrowed to the owner.
  struct stat st;
  // The second mode is the first without the group and other bits. The 0400 case shows that a file
  // its owner may just read is still updated and stays that way.
  for (const auto& [before, after] : {std::pair<mode_t, mode_t>{0640, 0600}, {0400, 0400}, {0666, 0600}}) {
    ASSERT_EQ(chmod(Native("keep.ini").c_str(), before), 0);
    // The mode serves as the value, so each round really changes the file.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Main", L"mode", std::to_wstring(before).c_str(), file));
    ASSERT_EQ(stat(Native("keep.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, after) << std::oct << before;
  }
}

TEST(Win32Profile, BareFileNameMeansTheWindowsFolder) {
  // A bare name is looked up in this folder, which has to exist before the write.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Windows", nullptr));
  ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"v", L"bare.ini"));
  EXPECT_EQ(testing_support::ReadFile(Native("Windows/bare.ini")), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Read(L"s", L"k", L"", L"bare.ini"), L"v");
}

TEST(Win32Profile, CorruptFilesAreReportedReadAsEmptyAndKeptAside) {
  std::string randomBytes;
  // A fixed seed gives the same bytes on every run. The shift takes the high bits, because the low
  // bits of such a generator repeat after a short period.
  uint32_t seed = 12345;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    randomBytes += static_cast<char>(seed >> 23);
  }
  randomBytes[17] = '\0';  // random data has NULs; make sure this one does
  struct Case {
    const char* name;
    std::string bytes;
    // Besides random bytes, the cases are a UTF-16 file with one byte too many and an ANSI file
    // with a NUL in its text. The UTF-16 file must start afresh with its mark, so the encoding
    // outlives the damage.
    std::string freshStart;  // how the file begins after a write
  } cases[] = {
      {"random.ini", randomBytes, "[s]\r\n"},
      {"odd16.ini", "\xff\xfe" + utf::Utf16LeFromWide(L"[s]\r\nk=v\r\n") + "x", "\xff\xfe"},
      {"nul.ini", std::string("[s]\r\nk=v\0\r\n", 11), "[s]\r\n"},
  };
  for (const auto& c : cases) {
    const std::wstring file = L"C:\\" + utf::WideFromUtf8(c.name);
    ASSERT_TRUE(testing_support::WriteFile(Native(c.name), c.bytes));
    std::string log = testing_support::CaptureStderr([&] {
      EXPECT_EQ(Read(L"s", L"k", L"default", file.c_str()), L"default") << c.name;
      EXPECT_TRUE(List(nullptr, file.c_str()).empty()) << c.name;
    });
    EXPECT_NE(log.find("win32: ini file " + Native(c.name) + " is corrupt"), std::string::npos) << log;

    // The write is the call that must mention the .bad file. The damaged bytes are kept there in
    // full, while the file itself starts anew with the written key.
    log = testing_support::CaptureStderr(
        [&] { EXPECT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"new", file.c_str())); });
    EXPECT_NE(log.find(".bad"), std::string::npos) << log;
    EXPECT_EQ(testing_support::ReadFile(Native(c.name) + ".bad"), c.bytes) << c.name;
    // Searching backwards from position 0 can match just there, which makes this a test of the
    // file's beginning.
    EXPECT_EQ(testing_support::ReadFile(Native(c.name)).rfind(c.freshStart, 0), 0u) << c.name;
    EXPECT_EQ(Read(L"s", L"k", L"", file.c_str()), L"new") << c.name;
  }
}

// Each call reads the file, changes it and writes it back. Two writers that overlapped without
// excluding each other would drop one another's keys.
TEST_CHILD_MODE(ini_writer) {
  const std::wstring prefix = utf::WideFromUtf8(args.at(0));
  for (int i = 0; i < 150; ++i) {
    std::wstring key = prefix + std::to_wstring(i);
    if (!WritePrivateProfileStringW(L"shared", key.c_str(), key.c_str(), L"C:\\shared.ini")) return 1;
  }
  return 0;
}

TEST(Win32Profile, WritersInTwoProcessesLoseNothing) {
  testing_support::ChildProcess a, b;
  ASSERT_TRUE(a.startChild("ini_writer", {"a"}));
  ASSERT_TRUE(b.startChild("ini_writer", {"b"}));
  ASSERT_EQ(a.wait(std::chrono::seconds(60)), 0);
  ASSERT_EQ(b.wait(std::chrono::seconds(60)), 0);
  std::vector<std::wstring> keys = List(L"shared", L"C:\\shared.ini");
  // Two writers with 150 keys each make 300. The loop below samples the values at 0, 37, 74, 111
  // and 148 for both prefixes.
  EXPECT_EQ(keys.size(), 300u);
  for (int i = 0; i < 150; i += 37) {
    for (const wchar_t* prefix : {L"a", L"b"}) {
      std::wstring key = prefix + std::to_wstring(i);
      EXPECT_EQ(Read(L"shared", key.c_str(), L"", L"C:\\shared.ini"), key);
    }
  }
}

}  // namespace
