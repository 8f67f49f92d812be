/*
 * Checks CZTLanguage with language files that the cases put into the private program folder. A
 * case writes a file through WriteLanguage, loads it by its bare name and reads texts back with
 * GetText or GetSection. Well-formed files here are UTF-16LE with the mark FF FE in front. A text
 * that cannot be found comes back as the caller's default, which is also how damaged files are
 * expected to behave.
 */
#include "foundation/CZTLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/app_folder.h"

namespace {

using foundation_test::AppFile;
using foundation_test::Utf16Le;
using testing_support::WriteFile;

class CountingCallback : public CZTLanguageCallback {
 public:
  void OnLanguageChanged() override { ++calls; }
  int calls = 0;
};

class LanguageTest : public foundation_test::AppFolderTest {
 protected:
  // The base SetUp runs first because it prepares C:\app\, below which the language folder is
  // made.
  void SetUp() override {
    AppFolderTest::SetUp();
    ASSERT_TRUE(CreateDirectories(L"C:\\app\\language\\"));
  }
  void WriteLanguage(const std::string& name, const std::string& bytes) {
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its later
    // checks.
    ASSERT_TRUE(WriteFile(AppFile("language/L_" + name + ".ini"), bytes));
  }
};

TEST_F(LanguageTest, LooksUpTextsWithDefaults) {
  // The mark is put in front by hand because Utf16Le writes none. In the Quoted line the outer
  // spaces and the quotes fall away, while the space inside the quotes stays.
  WriteLanguage("Test", "\xff\xfe" + Utf16Le(L"[logindlg.xml]\r\nbtn_login=登录\r\nlbl_empty=\r\n"
                                             L"  Quoted = \"带 空格\" \r\n[logindlg.xml.show]\r\n"
                                             L"btn_help=0\r\n"));
  CZTLanguage language;
  ASSERT_TRUE(language.LoadLanguage(L"Test"));
  EXPECT_EQ(language.GetLanguageName(), L"Test");
  struct Case {
    const wchar_t *section, *key, *expected;
  };
  const Case cases[] = {
      {L"logindlg.xml", L"btn_login", L"登录"},
      {L"LOGINDLG.XML", L"BTN_LOGIN", L"登录"},  // names compare without case, as in ini files
      {L"logindlg.xml", L"quoted", L"带 空格"},
      {L"logindlg.xml", L"lbl_empty", L"default"},  // an empty value gives the default
      {L"logindlg.xml", L"missing", L"default"},
      {L"logindlg.xml", L"", L"default"},
      {L"nosuch.xml", L"btn_login", L"default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language.GetText(c.section, c.key, L"default"), c.expected) << c.section << L"/" << c.key;
  }
  // The result is an optional, so a section that does not exist can be told from one without keys.
  const auto show = language.GetSection(L"logindlg.xml.show");
  ASSERT_TRUE(show.has_value());
  EXPECT_EQ(show->at(L"btn_help"), L"0");
  EXPECT_EQ(language.GetSection(L"logindlg.xml")->count(L"Quoted"), 1u);  // keys as written
  EXPECT_FALSE(language.GetSection(L"nosuch.xml").has_value());
}

TEST_F(LanguageTest, ChangeNoticesReachRegisteredCallbacks) {
  WriteLanguage("A", "\xff\xfe" + Utf16Le(L"[s]\r\nk=A\r\n"));
  WriteLanguage("B", "\xff\xfe" + Utf16Le(L"[s]\r\nk=B\r\n"));
  CZTLanguage language;
  CountingCallback first, second, never;
  language.AddCallback(&first);
  language.AddCallback(&second);
  // Adding the same callback again must not double its notices: the two loads give first 2 calls,
  // not 4. second is removed between the loads and stays at 1.
  language.AddCallback(&first);
  language.RemoveCallback(&never);  // never added: nothing happens
  language.LoadLanguage(L"A");
  language.RemoveCallback(&second);
  language.LoadLanguage(L"B");
  EXPECT_EQ(first.calls, 2);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(language.GetText(L"s", L"k", L""), L"B");
}

TEST_F(LanguageTest, ShippedFilesAndLanguageList) {
  for (const char* name : {"Simplified", "Traditional"}) {
    // The build puts the shipped files beside the programs.
    const std::string bytes =
        testing_support::ReadFile(testing_support::BinPath(std::string("language/L_") + name + ".ini"));
    ASSERT_EQ(bytes.substr(0, 2), "\xff\xfe") << name;
    WriteLanguage(name, bytes);
  }
  CZTLanguage language;
  // The list comes from the files in the folder, before any load, and holds bare names without
  // "L_" and ".ini".
  std::vector<std::wstring> names = language.GetLanguageList();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Simplified", L"Traditional"}));
  ASSERT_TRUE(language.LoadLanguage(L"Simplified"));
  EXPECT_EQ(language.GetText(L"Share", L"record_file", L""), L"录像文件");
  // The second load replaces the first: the same key now gives the other file's text.
  ASSERT_TRUE(language.LoadLanguage(L"Traditional"));
  EXPECT_EQ(language.GetText(L"Share", L"record_file", L""), L"錄影檔案");
}

TEST_F(LanguageTest, BadFilesReadAsMissingTexts) {
  // The first text is cut after 9 bytes, which leaves "[s]", a CR and half of the LF, so its key
  // is never reached. The second has no mark, and its explicit length of 10 keeps the zero bytes.
  const std::string bad[] = {
      "\xff\xfe" + Utf16Le(L"[s]\r\nk=v").substr(0, 9),  // cut inside a unit
      std::string("\x00\x00\x00[s]\x00k=v", 10),
      std::string(3000, '\x80'),
      "",
  };
  CZTLanguage language;
  for (const std::string& bytes : bad) {
    WriteLanguage("Bad", bytes);
    // The result of the load is left open for such files; what counts is that the lookup falls
    // back to the default.
    language.LoadLanguage(L"Bad");
    EXPECT_EQ(language.GetText(L"s", L"k", L"default"), L"default");
  }
  EXPECT_FALSE(language.LoadLanguage(L"Missing"));
  EXPECT_EQ(language.GetText(L"s", L"k", L"default"), L"default");
  // A language name is not a path: one with ".." parts does not load, and neither does an empty
  // one.
  EXPECT_FALSE(language.LoadLanguage(L"..\\..\\app\\language\\L_Bad"));
  EXPECT_FALSE(language.LoadLanguage(L""));
}

}  // namespace
