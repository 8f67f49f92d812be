/*
 * Exercises the settings kept in an ini file: which defaults are written on load, when a setter
 * touches the file, how stored values are limited or enciphered, and what a damaged file reads as.
 * Tests seed config.ini or start without it, build a CZTConfig on its path and then check both the
 * getters and the raw file text. A second CZTConfig on the same path shows what was really stored
 * rather than what the first object remembers.
 */
#include "foundation/CZTConfig.h"

#include <gtest/gtest.h>

#include "foundation/CZTConfigIni.h"
#include "testing/app_folder.h"

namespace {

using foundation_test::AppFile;
using testing_support::ReadFile;
using testing_support::WriteFile;

class ConfigTest : public foundation_test::AppFolderTest {
 protected:
  // Names the same file as AppFile("config.ini") in FileText(): here as the Windows path the
  // settings use, there as the path on the host.
  const std::wstring path_ = L"C:\\app\\config.ini";
  std::string FileText() { return ReadFile(AppFile("config.ini")); }
};

TEST_F(ConfigTest, LoadWritesDefaultsOnlyForKeysThatHaveOne) {
  WriteFile(AppFile("config.ini"), "[Main]\r\nshake_window=2\r\nvendorid=kqmrt\r\n");
  CZTConfig config(path_);
  EXPECT_EQ(config.GetShakeWindow(), 2);
  EXPECT_EQ(config.GetVendorId(), L"kqmrt");
  EXPECT_EQ(config.GetLanguage(), L"Simplified");
  EXPECT_TRUE(config.IsMergeChatDlg());
  EXPECT_TRUE(config.IsSendByEnter());
  EXPECT_EQ(config.GetCutScreenHotKey(), L"A");
  EXPECT_EQ(config.GetPerTransferSize(), 65536);
  EXPECT_EQ(config.GetCurrPort(), L"858");

  const std::string text = FileText();
  // shake_window is in the list because the seeded 2 must survive the load and not be replaced by
  // its default of 1.
  for (const char* written : {"language=Simplified", "merge_chatdlg=1", "send_by_enter=1",
                              "cut_screen=A", "per_transfer_size=65536", "shake_window=2",
                              "CurrPort=858", "bkimage=bg0.png", "enable=1"}) {
    EXPECT_NE(text.find(written), std::string::npos) << written;
  }
  // Keys without a default must not appear as empty entries; crmu_ is the prefix of keys that are
  // made per account.
  for (const char* absent : {"apiserver", "uniqueid", "recv_file_path", "send_file_path", "font=",
                             "hide_chatdlg", "crmu_", "end_record_datetime"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }

  // The ini accessor itself: a read without default writes nothing, with one writes it once.
  const CZTConfigIni& ini = config.GetIni();
  EXPECT_EQ(ini.GetString(L"Main", L"auto_record"), L"");
  EXPECT_EQ(FileText().find("auto_record"), std::string::npos);
  // Reading with a default also stores it, so the next read finds 7 and ignores its own default of
  // 9.
  EXPECT_EQ(ini.GetString(L"Main", L"question_id", L"7"), L"7");
  EXPECT_EQ(ini.GetInt(L"Main", L"question_id", 9), 7);
  EXPECT_EQ(ini.GetInt(L"Main", L"fresh_number", -3), -3);
  EXPECT_NE(FileText().find("fresh_number=-3"), std::string::npos);
  EXPECT_EQ(ini.GetInt(L"Main", L"fresh_number", 0), -3) << "a stored setting keeps its sign";
}

TEST_F(ConfigTest, SettersWriteOnlyChangedValues) {
  CZTConfig config(path_);
  // The credentials are written before the snapshot, so the second identical call below has
  // something to match and must leave the file alone.
  config.SetCrmAccount(L"agent1", L"crmuser", L"crm-secret");
  const std::string before = FileText();

  config.SetShakeWindow(config.GetShakeWindow());
  config.SetLanguage(L"Simplified");
  config.SetSendByEnter(true);
  // The font and the receive path are not in the file yet. Setting them to an empty text counts as
  // no change and must not create the keys.
  config.SetChatFont(L"");
  config.SetRecvFilePath(L"");
  config.SetHideChatDlg(false);
  config.SetCrmAccount(L"agent1", L"crmuser", L"crm-secret");
  int maximum = 0;
  std::wstring tip;
  // Fetches the current limit and tip and hands them straight back, so the call is unchanged
  // whatever the defaults are.
  config.GetMaxWaitUser(maximum, tip);
  config.SetMaxWaitUser(config.GetSetMaxWaitUser(), maximum, tip);
  EXPECT_EQ(FileText(), before) << "an unchanged setter must leave the file as it was";

  config.SetShakeWindow(0);
  config.SetRecvFilePath(L"D:\\收到的文件\\");
  config.SetMaxWaitUser(true, 12, L"请稍候");
  // A new object has to read the file, which proves that the 0, the Chinese path and the tip were
  // stored and not just cached.
  CZTConfig reread(path_);
  EXPECT_EQ(reread.GetShakeWindow(), 0);
  EXPECT_EQ(reread.GetRecvFilePath(), L"D:\\收到的文件\\");
  EXPECT_TRUE(reread.GetSetMaxWaitUser());
  reread.GetMaxWaitUser(maximum, tip);
  EXPECT_EQ(maximum, 12);
  EXPECT_EQ(tip, L"请稍候");
}

TEST_F(ConfigTest, TransferSizeIsClamped) {
  // The range is 1024 to 262144 with both ends allowed: 100 is raised to 1024 and 300000 lowered
  // to 262144. Text that is not a number also ends at 1024 and not at the default of 65536, which
  // applies only when the key is missing.
  const std::pair<const char*, int> cases[] = {
      {"100", 1024}, {"1024", 1024}, {"4096", 4096}, {"262144", 262144}, {"300000", 262144},
      {"-5", 1024}, {"junk", 1024},
  };
  for (const auto& [stored, expected] : cases) {
    WriteFile(AppFile("config.ini"), std::string("[transfer_file]\r\nper_transfer_size=") + stored + "\r\n");
    EXPECT_EQ(CZTConfig(path_).GetPerTransferSize(), expected) << stored;
  }
}

TEST_F(ConfigTest, ChatSocketIndexWrapsFrom255To1) {
  CZTConfig config(path_);
  EXPECT_EQ(config.NextChatSocketIndex(), 1);  // missing counts as 0
  EXPECT_EQ(config.NextChatSocketIndex(), 2);
  // Written through the ini accessor, past the config object, so the next call must read the file
  // again: 254 gives 255, and then the count restarts at 1, skipping 0.
  config.GetIni().WriteInt(L"Socket", L"chat_socket_index", 254);
  EXPECT_EQ(config.NextChatSocketIndex(), 255);
  EXPECT_EQ(config.NextChatSocketIndex(), 1);
  // A stored number above the range restarts at 1 as well, and the file then holds the corrected
  // value.
  config.GetIni().WriteString(L"Socket", L"chat_socket_index", L"999");
  EXPECT_EQ(config.NextChatSocketIndex(), 1);
  EXPECT_EQ(config.GetIni().GetString(L"Socket", L"chat_socket_index"), L"1");
}

TEST_F(ConfigTest, BackgroundImage) {
  WriteFile(AppFile("config.ini"), "[Main]\r\nbkimage=\r\n");
  CZTConfig config(path_);
  EXPECT_EQ(config.GetBkImage(), L"bg0.png");
  config.SetBkImage(L"D:\\pictures\\sea.png");
  // Only the file name of a full path is kept, placed under skin; a bare name such as bg2.png
  // stays without a folder.
  EXPECT_EQ(config.GetBkImage(), L"skin\\sea.png");
  EXPECT_EQ(config.GetIni().GetString(L"Main", L"bkimage"), L"skin\\sea.png");
  config.SetBkImage(L"bg2.png");
  EXPECT_EQ(config.GetBkImage(), L"bg2.png");
}

TEST_F(ConfigTest, EncryptedValuesRoundTrip) {
  CZTConfigIni ini(path_);
  const std::wstring secrets[] = {L"p@ss word", L"密码12345678", L"x"};
  for (const std::wstring& secret : secrets) {
    ASSERT_TRUE(ini.WriteEncryptedString(L"Account_1", L"password", secret));
    const std::wstring stored = ini.GetString(L"Account_1", L"password");
    // The stored text is hex of whole cipher blocks: the 9 units of the first secret are padded to
    // 16 and give 64 digits, the single x gives 32.
    EXPECT_EQ(stored.size() % 32, 0u);
    EXPECT_EQ(stored.find(secret), std::wstring::npos);
    EXPECT_EQ(ini.GetEncryptedString(L"Account_1", L"password"), secret);
  }
  EXPECT_EQ(ini.GetEncryptedString(L"Account_1", L"missing"), L"");
  ini.WriteString(L"Account_1", L"password", L"not-hex-at-all");
  // Text that cannot be deciphered reads as empty here. GetCrmCredential differs: it hands such a
  // value back unchanged, as checked below.
  EXPECT_EQ(ini.GetEncryptedString(L"Account_1", L"password"), L"");

  // The CRM credential is stored enciphered; an old plain value is returned as it is.
  CZTConfig config(path_);
  config.SetCrmAccount(L"agent1", L"crmuser", L"crm-secret");
  EXPECT_EQ(config.GetCrmUser(L"agent1"), L"crmuser");
  EXPECT_EQ(config.GetCrmCredential(L"agent1"), L"crm-secret");
  EXPECT_EQ(FileText().find("crm-secret"), std::string::npos);
  ini.WriteString(L"Main", L"crms_agent2", L"plain");
  EXPECT_EQ(config.GetCrmCredential(L"agent2"), L"plain");
  EXPECT_EQ(config.GetCrmUser(L"nobody"), L"");
  // Asking for an unknown account must not leave a key behind, since these reads have no default.
  EXPECT_EQ(FileText().find("crmu_nobody"), std::string::npos);
}

TEST_F(ConfigTest, CorruptFileReadsAsMissingValues) {
  // Explicit lengths are needed because the data contains zero bytes, where a plain literal would
  // end. The first entry also stops before its "=2", so it holds no complete setting.
  const std::string corrupt[] = {
      std::string("\x00\x01\x02[Main]\x00shake_window=2", 21),
      std::string("\xff\xfe[\x00M\x00", 7),  // UTF-16LE cut in the middle of a unit
      std::string(4096, '\xff'),
  };
  for (const std::string& bytes : corrupt) {
    WriteFile(AppFile("config.ini"), bytes);
    CZTConfig config(path_);
    EXPECT_EQ(config.GetShakeWindow(), 1);
    EXPECT_EQ(config.GetLanguage(), L"Simplified");
    EXPECT_EQ(config.GetVendorId(), L"");
    EXPECT_EQ(config.GetIni().GetEncryptedString(L"Main", L"x"), L"");
  }
}

// Test processes run at once; the settings of each must stay in its own drive root even when a
// test reaches them before pointing the program folder anywhere.
TEST(ConfigSingleton, TheProcessSettingsOfATestLiveInItsOwnDriveRoot) {
  // This is a plain TEST without the fixture, so no program folder has been set when the instance
  // is first used.
  CZTConfig& config = CZTConfig::GetInstance();
  EXPECT_EQ(config.GetIni().GetPath(), L"C:\\app\\config.ini");
  config.SetShakeWindow(2);
  // The path alone looks the same in every process; finding the written value in this process's
  // own file shows where it really leads.
  EXPECT_NE(ReadFile(AppFile("config.ini")).find("shake_window=2"), std::string::npos);
  EXPECT_EQ(CZTConfigIni().GetPath(), L"C:\\app\\config.ini");
}

}  // namespace
