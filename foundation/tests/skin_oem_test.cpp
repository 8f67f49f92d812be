/*
 * Drives the skin and branding classes against a private program folder and records what reaches
 * their registered callbacks. Both classes work from a settings object on the same config.ini
 * path, so the tests can prepare settings through the file and look there for what was saved or
 * left alone.
 */
#include "foundation/CZTOEM.h"
#include "foundation/CZTSkin.h"

#include <gtest/gtest.h>

#include "foundation/CZTConfig.h"
#include "testing/app_folder.h"

namespace {

class SkinRecorder : public CZTSkinCallback {
 public:
  // Paths are kept in order, so the test catches a missing, doubled or swapped call as well as a
  // wrong path.
  bool OnSkinChanged(const std::wstring& imagePath) override {
    paths.push_back(imagePath);
    return true;
  }
  std::vector<std::wstring> paths;
};

class OEMRecorder : public CZTOEMCallback {
 public:
  void OnOEMInfoChanged(bool fromWeb) override { infos.push_back(fromWeb); }
  void OnOEMImagesChanged() override { ++images; }
  std::vector<bool> infos;
  int images = 0;
};

using SkinOEMTest = foundation_test::AppFolderTest;

TEST_F(SkinOEMTest, BackgroundImageReachesCallbacksAsPath) {
  CZTConfig config(L"C:\\app\\config.ini");
  CZTSkin skin(config);
  SkinRecorder window, closed;
  skin.AddCallback(&window);
  skin.AddCallback(&closed);
  skin.RemoveCallback(&closed);

  EXPECT_EQ(skin.GetBkImagePath(), L"bg0.png");  // not in the skin folder: the bare name
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\skin\\"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\app\\skin\\bg3.png", "png"));
  skin.SetBkImage(L"bg3.png");
  // The callback path keeps the file name and puts it under the skin folder.
  skin.SetBkImage(L"E:\\mine\\photo.jpg");
  EXPECT_EQ(window.paths, (std::vector<std::wstring>{L"C:\\app\\skin\\bg3.png",
                                                     L"C:\\app\\skin\\photo.jpg"}));
  EXPECT_TRUE(closed.paths.empty());
  // A new CZTConfig reads the file again, which shows that the choice was saved, relative to the
  // program folder.
  EXPECT_EQ(CZTConfig(L"C:\\app\\config.ini").GetBkImage(), L"skin\\photo.jpg");
}

TEST_F(SkinOEMTest, BrandingFromConfigAndWeb) {
  CZTConfigIni ini(L"C:\\app\\config.ini");
  ini.WriteString(L"OEM", L"full_product_name", L"远程客服");
  ini.WriteString(L"OEM", L"short_product_name", L"");
  CZTOEM oem(ini);
  OEMRecorder window;
  oem.AddCallback(&window);

  EXPECT_EQ(oem.GetValue(L"full_product_name", L"x"), L"远程客服");
  // An empty setting counts as absent, so the caller's default is returned.
  EXPECT_EQ(oem.GetValue(L"short_product_name", L"客服"), L"客服");
  EXPECT_EQ(oem.GetValue(L"last_modify_time", L"2013-01-01 00:00:00"), L"2013-01-01 00:00:00");
  // With true the web items are asked, and there are none yet; the name in config.ini does not
  // stand in for them.
  EXPECT_EQ(oem.GetValue(L"full_product_name", L"none", true), L"none");
  EXPECT_EQ(ini.GetString(L"OEM", L"last_modify_time"), L"") << "a branding read writes nothing";

  oem.SetWebItems({{L"full_product_name", L"网页名称"}});
  oem.NotifyImagesChanged();
  EXPECT_EQ(oem.GetValue(L"full_product_name", L"x", true), L"网页名称");
  EXPECT_EQ(oem.GetValue(L"full_product_name", L"x"), L"远程客服");
  EXPECT_EQ(window.infos, (std::vector<bool>{true}));
  EXPECT_EQ(window.images, 1);

  oem.RemoveCallback(&window);
  oem.NotifyImagesChanged();
  EXPECT_EQ(window.images, 1);
}

}  // namespace
