// A private program folder "C:\app\" with the packed skin, no language texts and the virtual
// clock, for the tests of the chat windows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "testing/app_folder.h"
#include "testing/support.h"

namespace chat_test {

using dui_testing::UiControl;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

class ChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(AppFile(""));
    std::filesystem::create_directories(AppFile("skin"));
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"skin/skin.zip"}));
    SetModuleFolderForTest(L"C:\\app\\");
    DuiLib::CResourceStore::Instance().Reset();
    CZTConfig::GetInstance().Load();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
    UiDriver::UseVirtualClock();
  }
  void TearDown() override {
    UiDriver::Pump();
    UiDriver::UseRealClock();
    SetModuleFolderForTest(L"");
  }
};

}  // namespace chat_test
