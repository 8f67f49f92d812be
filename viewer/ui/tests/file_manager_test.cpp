// The remote file manager that works without a remote view, driven as the agent would: the
// customer's side is the recorded callback and the replies the test hands in.
#include <gtest/gtest.h>

#include <filesystem>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "viewer/ui/CZTNoVNCTransFileDlg.h"

namespace {

namespace fs = std::filesystem;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

// Writes each request down as its name and arguments, so a test can compare content and order in
// one step. Closing sets a flag instead and does not show up in calls.
struct Customer : CZTNoVNCTransFileDlgCallback {
  std::vector<std::wstring> calls;
  bool closed = false;
  void listDir(const std::wstring& path) override { calls.push_back(L"listDir " + path); }
  void rename(const std::wstring& from, const std::wstring& to) override { calls.push_back(L"rename " + from + L" " + to); }
  void makeDir(const std::wstring& path) override { calls.push_back(L"makeDir " + path); }
  void deleteFile(const std::wstring& path) override { calls.push_back(L"deleteFile " + path); }
  void uploadFile(const std::wstring& path) override { calls.push_back(L"uploadFile " + path); }
  void downloadFile(const std::wstring& path) override { calls.push_back(L"downloadFile " + path); }
  void setReceivePath(const std::wstring& path) override { calls.push_back(L"setReceivePath " + path); }
  void setLog(bool on) override { calls.push_back(on ? L"setLog on" : L"setLog off"); }
  void restart() override { calls.push_back(L"restart"); }
  void onFileManagerClosed() override { closed = true; }
};

// Failure messages are narrow text, so characters outside ASCII become "?".
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Opens a real file manager window on a freshly built program folder for each test. The helpers
// press its controls and hand in replies, while customer collects what it asks for.
class FileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the folder first keeps files made by an earlier test out of the exact row lists
    // compared below.
    fs::remove_all(AppFile(""));
    fs::create_directories(AppFile("skin"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
    UiDriver::UseVirtualClock();
    fs::create_directories(AppFile("work/sub"));
    // 2048 bytes, which the local list shows as "2.00 K".
    testing_support::WriteFile(AppFile("work/a.txt"), std::string(2048, 'a'));
    // The fixture never deletes the dialog; it works through the window handle, and TearDown
    // closes the window if the test has not.
    dialog = new CZTNoVNCTransFileDlg(&customer);
    dialog->CreateWithStyle(nullptr, L"");
    ui = UiWindow(dialog->GetHWND());
  }
  void TearDown() override {
    if (ui.Exists()) ui.Close();
    // Pending close messages run here while customer, a member of the fixture, is still alive to
    // receive the callback.
    UiDriver::Pump();
    UiDriver::UseRealClock();
    SetModuleFolderForTest(L"");
  }

  // Plays the customer's answer by calling onReply directly, so the rows and the path can be
  // checked on the next line.
  void Reply(const std::wstring& cmd, const std::wstring& path, const std::wstring& list) {
    ZTKeyValueMessage message(L"debug_cmd");
    message.Add(L"cmd", cmd).Add(L"path", path).Add(L"list", list);
    dialog->onReply(L"debug_cmd", message);
  }
  // The rows of a list as "name|size|tag", tag f for a folder.
  std::vector<std::wstring> Rows(const wchar_t* list) {
    std::vector<std::wstring> rows;
    // A list that is missing or of another type gives no rows instead of a crash.
    auto* control = ui.Control(list).as<DuiLib::CListUI>(L"List");
    for (int i = 0; control && i < control->GetCount(); ++i) {
      DuiLib::CControlUI* row = control->GetItemAt(i);
      auto* manager = ui.Manager();
      std::wstring name = manager->FindSubControlByName(row, L"file_name")->GetText();
      std::wstring size = manager->FindSubControlByName(row, L"file_size")->GetText();
      // A tag of -1 marks a folder. The up-row does not carry it and so shows "-"; a disabled row
      // gets "|off" added.
      rows.push_back(name + L"|" + size + L"|" + (row->GetTag() == static_cast<UINT_PTR>(-1) ? L"f" : L"-") +
                     (row->IsEnabled() ? L"" : L"|off"));
    }
    return rows;
  }
  // A failed ASSERT inside a helper leaves only the helper; the test itself carries on.
  void Select(const wchar_t* list, int index) { ASSERT_TRUE(ui.Control(list).Select(index)); }
  void Activate(const wchar_t* list, int index) {
    auto* control = ui.Control(list).as<DuiLib::CListUI>(L"List");
    ASSERT_TRUE(control && control->GetItemAt(index));
    control->GetItemAt(index)->Activate();
    UiDriver::Pump();
  }
  void Click(const wchar_t* button) { ASSERT_TRUE(ui.Control(button).Click()) << Narrow(button); }
  // Changes the text alone and leaves the rows as they were, so tests that need the new folder's
  // rows press refresh afterwards.
  void SetPath(const wchar_t* edit, const std::wstring& path) { ui.Control(edit).get()->SetText(path.c_str()); }
  // The name dialog that is open, answered with a name.
  void EnterName(const std::wstring& name) {
    UiWindow names = UiDriver::FindWindow(L"CZTInputFileNameDlg");
    ASSERT_TRUE(names.Exists());
    ASSERT_TRUE(names.Control(L"edit_name").Type(name));
    ASSERT_TRUE(names.Control(L"bt_ok").Click());
    UiDriver::Pump();
  }
  // Answers the open message box; its text.
  std::wstring AnswerBox(bool ok) {
    // The text is read before the click, because the answer closes the box. A missing box gives
    // "(no box)", which then fails the caller's text comparison visibly.
    UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
    if (!box.Exists()) return L"(no box)";
    std::wstring shown = box.Control(L"text_message1").Text() + box.Control(L"text_message2").Text();
    box.Control(ok ? L"btn_ok" : L"btn_cancel").Click();
    UiDriver::Pump();
    return shown;
  }

  Customer customer;
  CZTNoVNCTransFileDlg* dialog = nullptr;
  UiWindow ui;
};

TEST_F(FileManager, StartsWithTheProgramFolderAndAsksForTheCustomersDrives) {
  EXPECT_EQ(ui.ClassName(), L"CZTVNCTransFileDlg");
  EXPECT_EQ(ui.Control(L"edit_local_path").Text(), L"C:\\app\\");
  std::vector<std::wstring> rows = Rows(L"list_local_file");
  // At least the up-row and the folders skin and work that SetUp made.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], L"上级目录...||-");
  // The empty path after "listDir " is the request for the drives, sent when the window opens.
  EXPECT_EQ(customer.calls, std::vector<std::wstring>{L"listDir "});
  EXPECT_EQ(Rows(L"list_remote_file").size(), 0u) << "empty until the customer answers";

  // A size of -1 marks a folder, here a drive. The reply's empty path is shown as "/".
  Reply(L"listdir", L"", L"C:\\>-1|D:\\>-1|");
  EXPECT_EQ(ui.Control(L"edit_remote_path").Text(), L"/");
  EXPECT_EQ(Rows(L"list_remote_file"),
            (std::vector<std::wstring>{L"上级目录...||-|off", L"C:\\|文件夹|f", L"D:\\|文件夹|f"}));
  Activate(L"list_remote_file", 1);
  // Going down from "/" puts the slash before the drive, "/C:\"; the path box drops it again once
  // the reply arrives.
  EXPECT_EQ(customer.calls.back(), L"listDir /C:\\");
  Reply(L"listdir", L"/C:\\", L"dir>-1|a>12|");
  EXPECT_EQ(ui.Control(L"edit_remote_path").Text(), L"C:\\");
  Activate(L"list_remote_file", 0);  // up from the drive root: the drives
  EXPECT_EQ(customer.calls.back(), L"listDir /");
}

TEST_F(FileManager, ListRepliesAreParsedIntoRows) {
  struct Case {
    const wchar_t* list;
    std::vector<std::wstring> rows;  // after the up-row
  };
  // In the fourth case "c>|d>7|" is one entry with the name "c>|d" and the size 7: the "|"
  // straight after "c>" follows an empty size and so does not end the entry.
  const Case kCases[] = {
      {L"a>12|b>-1|", {L"a|12|-", L"b|文件夹|f"}},
      {L"a>12|b>-1", {L"a|12|-"}},  // no final "|": b is not read
      {L"", {}},
      // Names may hold ">" and "|" as long as each entry still ends in ">" + a size + "|".
      {L"x>y.txt>1.50 M|a|b.doc>300 B|c>|d>7|", {L"x>y.txt|1.50 M|-", L"a|b.doc|300 B|-", L"c>|d|7|-"}},
      // Names that would climb out of the listed folder or name another place are left out.
      {L"..>-1|.>-1|sub\\x>3|C:>-1|ok>1|", {L"ok|1|-"}},
  };
  for (const Case& c : kCases) {
    Reply(L"listdir", L"C:\\dir\\", c.list);
    std::vector<std::wstring> rows = Rows(L"list_remote_file");
    // The up-row is there even when the reply lists nothing; it is checked and removed so that the
    // table holds only parsed entries.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], L"上级目录...||-");
    rows.erase(rows.begin());
    EXPECT_EQ(rows, c.rows) << Narrow(c.list);
  }
  // Other commands change nothing; "noservice" says why nothing can be listed.
  Reply(L"other", L"/", L"z>1|");
  // The path is still the one from the last "listdir" reply.
  EXPECT_EQ(ui.Control(L"edit_remote_path").Text(), L"C:\\dir\\");
  Reply(L"noservice", L"", L"");
  EXPECT_EQ(AnswerBox(true), CZTNoVNCTransFileDlg::kNoServiceText);
}

TEST_F(FileManager, ButtonsNeedAUsablePathAndARealRow) {
  Reply(L"listdir", L"/", L"C:\\>-1|");
  SetPath(L"edit_local_path", L"/");
  // Row 1 is the drive C:\, so remove and rename do have a selected row; it is the drive list
  // itself that they refuse to work on.
  Select(L"list_remote_file", 1);
  for (const wchar_t* button : {L"bt_download", L"bt_remote_remove", L"bt_remote_makedir", L"bt_remote_rename"}) {
    Click(button);
  }
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTInputFileNameDlg").Exists());
  Click(L"bt_remote_refresh");
  Click(L"bt_remote_receive");
  Click(L"bt_open_log");
  Click(L"bt_close_log");
  Click(L"bt_restart");
  // The first call dates from opening the window. None of the four buttons in the loop has added
  // one, while refresh and receive accept "/".
  EXPECT_EQ(customer.calls, (std::vector<std::wstring>{L"listDir ", L"listDir /", L"setReceivePath /", L"setLog on",
                                                       L"setLog off", L"restart"}));

  customer.calls.clear();
  // The local path is still "/", yet the download below goes through: the remote path and row
  // decide.
  Reply(L"listdir", L"D:\\files", L"sub>-1|doc.txt>1.20 K|");
  Select(L"list_remote_file", 0);
  Click(L"bt_download");  // the up-row is no file
  Select(L"list_remote_file", 1);
  Click(L"bt_download");  // a folder is not downloaded
  Click(L"bt_remote_remove");
  // The row numbers still hold after the remove, since the remote rows change only when a new
  // listing arrives.
  Select(L"list_remote_file", 2);
  Click(L"bt_download");
  Click(L"bt_remote_rename");
  EnterName(L"new.txt");
  Click(L"bt_remote_makedir");
  EnterName(L"made");
  // The folder came without a final backslash, and one is put between it and each name. The folder
  // sub is deleted without a question, unlike in the local pane.
  EXPECT_EQ(customer.calls,
            (std::vector<std::wstring>{L"deleteFile D:\\files\\sub", L"downloadFile D:\\files\\doc.txt",
                                       L"rename D:\\files\\doc.txt D:\\files\\new.txt", L"makeDir D:\\files\\made"}));
}

TEST_F(FileManager, NamesThatLeaveTheFolderAreRefusedAndTheDialogStays) {
  Reply(L"listdir", L"D:\\files", L"doc.txt>1|");
  for (const wchar_t* bad : {L"..", L".", L"a:b", L"x\\y", L"x/y", L""}) {
    Click(L"bt_remote_makedir");
    UiWindow names = UiDriver::FindWindow(L"CZTInputFileNameDlg");
    ASSERT_TRUE(names.Exists());
    // The empty name is tried by typing nothing at all.
    if (*bad) {
      ASSERT_TRUE(names.Control(L"edit_name").Type(bad));
    }
    ASSERT_TRUE(names.Control(L"bt_ok").Click());
    UiDriver::Pump();
    // A refusal opens a message box and leaves the name dialog up, so the box is answered first
    // and the dialog closed by hand before the next name.
    EXPECT_TRUE(names.Exists()) << Narrow(bad);
    EXPECT_EQ(AnswerBox(true), CZTInputFileNameDlg::kRefusedNameText);
    names.Close();
    UiDriver::Pump();
  }
  // Only the request from opening the window is there: no refused name reached the customer.
  EXPECT_EQ(customer.calls, std::vector<std::wstring>{L"listDir "});
}

TEST_F(FileManager, LocalFoldersRenameAndRemoveAskFirstAndReportFailures) {
  SetPath(L"edit_local_path", L"C:\\app\\work\\");
  Click(L"bt_local_refresh");
  EXPECT_EQ(Rows(L"list_local_file"), (std::vector<std::wstring>{L"上级目录...||-", L"sub|文件夹|f", L"a.txt|2.00 K|-"}));
  Activate(L"list_local_file", 1);
  EXPECT_EQ(ui.Control(L"edit_local_path").Text(), L"C:\\app\\work\\sub\\");
  Activate(L"list_local_file", 0);
  EXPECT_EQ(ui.Control(L"edit_local_path").Text(), L"C:\\app\\work\\");
  // Up from a drive root: the drives, the up-row disabled; a drive opens again.
  SetPath(L"edit_local_path", L"C:\\");
  // Going up starts from the text in the path box, not from the folder whose rows are shown.
  Activate(L"list_local_file", 0);
  EXPECT_EQ(ui.Control(L"edit_local_path").Text(), L"/");
  std::vector<std::wstring> drives = Rows(L"list_local_file");
  ASSERT_GE(drives.size(), 2u);
  EXPECT_EQ(drives[0], L"上级目录...||-|off");
  EXPECT_EQ(drives[1], L"C:\\|文件夹|f");
  Activate(L"list_local_file", 1);
  EXPECT_EQ(ui.Control(L"edit_local_path").Text(), L"C:\\");
  SetPath(L"edit_local_path", L"C:\\app\\work\\");
  Click(L"bt_local_refresh");

  Click(L"bt_local_makedir");
  EnterName(L"made");
  // Making a folder reads the list again without a refresh: the rows are now up, made, sub, a.txt.
  EXPECT_TRUE(fs::is_directory(AppFile("work/made")));
  Select(L"list_local_file", 3);  // a.txt after the two folders
  Click(L"bt_local_rename");
  EnterName(L"b.txt");
  EXPECT_TRUE(fs::exists(AppFile("work/b.txt")));

  // Removing asks; No keeps the file.
  Select(L"list_local_file", 3);
  Click(L"bt_local_remove");
  EXPECT_EQ(AnswerBox(false), L"确定要删除“C:\\app\\work\\b.txt”吗？");
  EXPECT_TRUE(fs::exists(AppFile("work/b.txt")));
  // The selection survives the No, so the same row is asked about again without a new Select.
  Click(L"bt_local_remove");
  AnswerBox(true);
  EXPECT_FALSE(fs::exists(AppFile("work/b.txt")));
  // A folder that is not empty stays, and the agent is told.
  testing_support::WriteFile(AppFile("work/sub/keep.txt"), "keep");
  Click(L"bt_local_refresh");
  Select(L"list_local_file", 2);  // made, sub
  Click(L"bt_local_remove");
  AnswerBox(true);
  // The second box follows the confirmed question and reports that deleting the folder failed.
  EXPECT_EQ(AnswerBox(true), L"删除“C:\\app\\work\\sub”失败。");
  EXPECT_TRUE(fs::exists(AppFile("work/sub/keep.txt")));
}

TEST_F(FileManager, ClosingWithBoxesOpenTellsTheOwnerOnce) {
  Click(L"bt_restart");
  // Opens the message box that is to be still unanswered when the window closes.
  Reply(L"noservice", L"", L"");
  Click(L"bt_remote_rename");  // the path is empty: nothing opens
  SetPath(L"edit_local_path", L"C:\\app\\work\\");
  // Needs the usable local path set just before; its name dialog is the second window left open.
  Click(L"bt_local_makedir");
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTMessageBoxDlg").Exists());
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTInputFileNameDlg").Exists());
  // Closing the file manager has to take both open windows with it and still reach the owner's
  // callback.
  ui.Close();
  UiDriver::Pump();
  EXPECT_TRUE(customer.closed);
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg").Exists());
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTInputFileNameDlg").Exists());
}

TEST(FileManagerPaths, ParentsAndLocalSizes) {
  // A final backslash is ignored, then the last part is cut off; a bare drive or a path without a
  // backslash leads to "/", the drive list.
  EXPECT_EQ(CZTNoVNCTransFileDlg::getParentPath(L"C:\\dir\\sub\\"), L"C:\\dir");
  EXPECT_EQ(CZTNoVNCTransFileDlg::getParentPath(L"C:\\dir\\"), L"C:");
  EXPECT_EQ(CZTNoVNCTransFileDlg::getParentPath(L"C:\\"), L"/");
  EXPECT_EQ(CZTNoVNCTransFileDlg::getParentPath(L"/"), L"/");
  EXPECT_EQ(CZTNoVNCTransFileDlg::getParentPath(L"nodrive"), L"/");
  EXPECT_EQ(CZTNoVNCTransFileDlg::localSizeText(1024), L"1024 B");
  EXPECT_EQ(CZTNoVNCTransFileDlg::localSizeText(1025), L"1.00 K");
  EXPECT_EQ(CZTNoVNCTransFileDlg::localSizeText(1048577), L"1.00 M");
  // 5 * 2^32 bytes divided by 1048576 is 20480. There is no unit above M, and a size cut to 32
  // bits would come out as 0.
  EXPECT_EQ(CZTNoVNCTransFileDlg::localSizeText(5ull << 32), L"20480.00 M");
  EXPECT_TRUE(CZTNoVNCTransFileDlg::listLocal(L"").empty());
}

}  // namespace
