// The emotion picker: the built-in set in rows of 14, the own set in items of 28, a choice and
// adding own pictures through the file dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/win32/standin/testshell.h"
#include "session/CZTClient.h"
#include "ui/webchat/CZTEmotionDlg.h"
#include "webchat_fixture.h"

namespace {

using webchat_test::AppFile;
using webchat_test::UiDriver;
using webchat_test::UiWindow;

// Opens the emotion picker over picture folders made for each test and works it through its
// controls. The profile's account names the folder of the own set, and the chooser records the
// path of a picked face. One test counts rows and items and makes a choice, which closes the
// picker. The other adds files through a scripted file dialog and reads the folder and the message
// that follow. The folders must be filled before the picker is opened.
struct Chooser : CZTEmotionDlgCallback {
  std::vector<std::wstring> chosen;
  void OnEmotionChosen(const std::wstring& path) override { chosen.push_back(path); }
};

class EmotionPickerTest : public webchat_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // This name must match the emotion/agent1 folder the tests fill, or the own set would be
    // looked for elsewhere.
    m_profile.SetAccount(L"agent1");
  }
  void TearDown() override {
    win32::testshell::SetFileDialogAnswerer(nullptr);
    WindowTest::TearDown();
  }
  static void Files(const std::string& folder, int count) {
    std::filesystem::create_directories(AppFile(folder));
    // Counting from 100 gives names of equal length, so sorting by name and by number agree.
    for (int i = 0; i < count; ++i)
      testing_support::WriteFile(AppFile(folder + "/e" + std::to_string(100 + i) + ".gif"), "GIF89a");
  }
  CZTEmotionDlg* Open(bool ownSet) {
    auto* picker = new CZTEmotionDlg(400, 500, &m_profile, &m_chooser, ownSet);
    picker->CreateWithStyle(nullptr, L"");
    return picker;
  }

  CZTClient m_profile;
  Chooser m_chooser;
};

TEST_F(EmotionPickerTest, SetsFillRowsAndItemsAndAChoiceReportsThePicture) {
  Files("emotion", 28);
  Files("emotion/agent1", 29);
  CZTEmotionDlg* picker = Open(true);
  UiWindow ui(picker->GetHWND());
  auto* base = dynamic_cast<DuiLib::CContainerUI*>(picker->FindControl(L"ver_base"));
  ASSERT_NE(base, nullptr);
  // The 28 built-in pictures fill exactly two rows of 14; the own set's folder inside emotion adds
  // none.
  EXPECT_EQ(base->GetCount(), 2);
  auto* list = dynamic_cast<DuiLib::CContainerUI*>(picker->FindControl(L"list_emotion"));
  ASSERT_NE(list, nullptr);
  // With 28 to an item, the 29th own picture opens a second item.
  EXPECT_EQ(list->GetCount(), 2);
  // The add button stays hidden until the own set is shown, which is why the next test clicks
  // opt_userdefine first.
  EXPECT_FALSE(ui.Control(L"button_add").Visible());
  EXPECT_TRUE(ui.Control(L"opt_userdefine").Visible());
  ASSERT_TRUE(ui.Control(L"btn_base_3").Click());
  ASSERT_EQ(m_chooser.chosen.size(), 1u);
  // The first 15 characters are the folder part; which file comes fourth is left open.
  EXPECT_EQ(m_chooser.chosen[0].substr(0, 15), L"C:\\app\\emotion\\");
  EXPECT_FALSE(ui.Exists());
}

TEST_F(EmotionPickerTest, AddingPicturesCopiesTheNewOnesAndCountsTheOthers) {
  Files("emotion/agent1", 1);  // e100.gif is there already
  std::filesystem::create_directories(AppFile("pick"));
  testing_support::WriteFile(AppFile("pick/e100.gif"), "GIF89a-old");
  testing_support::WriteFile(AppFile("pick/new1.png"), "PNG1");
  testing_support::WriteFile(AppFile("pick/new2.png"), "PNG2");
  // The answer lists the folder first and then the bare file names, the form a Windows multiple
  // selection takes.
  win32::testshell::SetFileDialogAnswerer([](const win32::testshell::FileDialogRequest&) {
    return std::vector<std::wstring>{L"C:\\app\\pick", L"e100.gif", L"new1.png", L"new2.png"};
  });
  CZTEmotionDlg* picker = Open(true);
  UiWindow ui(picker->GetHWND());
  ASSERT_TRUE(ui.Control(L"opt_userdefine").Click());
  ASSERT_TRUE(ui.Control(L"button_add").Click());
  EXPECT_EQ(testing_support::ReadFile(AppFile("emotion/agent1/new1.png")), "PNG1");
  // The old content is still there, not GIF89a-old, so a picture counts as present by its name and
  // is not overwritten.
  EXPECT_EQ(testing_support::ReadFile(AppFile("emotion/agent1/e100.gif")), "GIF89a");
  UiWindow message = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(message.Exists());
  // The message may be split over two controls, so the parts are joined before the search.
  const std::wstring text = message.Control(L"text_message1").RawText() + message.Control(L"text_message2").RawText();
  EXPECT_NE(text.find(L"您已成功加入了2个表情，有1个表情已经存在。"), std::wstring::npos);
  message.Close();
  EXPECT_TRUE(ui.Exists());
  ui.Close();
}

}  // namespace
