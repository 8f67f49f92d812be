// The bindings of the vendor's libraries, each loaded from a private program folder that holds
// the stand-in, another build of it, or nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "foundation/CZTExtension.h"
#include "foundation/CZTQuorrel.h"
#include "foundation/string_helpers.h"
#include "foundation/updater.h"
#include "foundation/vmtbase_binding.h"
#include "testing/app_folder.h"

namespace {

namespace ts = testing_support;
using foundation_test::AppFile;

// A program loads each vendor library once, by its name, from the folder of its first use, and
// keeps it: every case runs in a test program of its own, started by RunsElsewhere, and ends
// here with its result.
class VendorBindingTest : public foundation_test::AppFolderTest {
 protected:
  static constexpr char kChild[] = "AGENTDESK_VENDOR_BINDING_CHILD";
  bool RunsElsewhere() {
    if (std::getenv(kChild)) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string output = foundation_test::NativeRoot() + "/" + test->name() + ".out";
    // With named objects of its own too: the base library's status and reports live there, and
    // a program an earlier test killed may have left its own.
    ts::TempRoot runtime(false);
    ts::ChildProcess child;
    EXPECT_TRUE(child.start(ts::SelfExe(), {"--gtest_filter=" + name},
                            {std::string(kChild) + "=1", "AGENTDESK_RUNTIME_DIR=" + runtime.path()}, output));
    EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0) << ts::ReadFile(output);
    return true;
  }
  // Puts the built library `built` into the program folder as `name`.
  void Install(const std::string& built, const std::string& name) {
    ASSERT_TRUE(ts::WriteFile(AppFile(name), ts::ReadFile(ts::BinPath(built)))) << built;
  }
};

TEST_F(VendorBindingTest, WindowExtensionBindsOnlyWithTheRightInterface) {
  if (RunsElsewhere()) return;
  {
    CZTExtension missing;
    EXPECT_FALSE(missing.Load());
    wchar_t* xml = reinterpret_cast<wchar_t*>(1);
    EXPECT_FALSE(missing.OnCreateControl(L"chatdlg.xml", L"ZTControl_x", nullptr, &xml, nullptr));
    missing.OnAfterCreateWindow(L"chatdlg.xml", nullptr);  // skipped, not called through null
    missing.FreeResult(&xml);
  }
  // A library that loads but lacks the interface version export is no window extension.
  Install("VMTBase.so", "Pellium.so");
  {
    CZTExtension wrong;
    EXPECT_FALSE(wrong.Load());
  }
}

TEST_F(VendorBindingTest, WindowExtensionStandInBindsAndDeclinesControls) {
  if (RunsElsewhere()) return;
  Install("Pellium.so", "Pellium.so");
  CZTExtension extension;
  ASSERT_TRUE(extension.Load());
  EXPECT_TRUE(extension.IsLoaded());
  wchar_t* xml = nullptr;
  int reserved = 0;
  EXPECT_FALSE(extension.OnCreateControl(L"maindlg.xml", L"ZTControl_Banner", nullptr, &xml, &reserved));
  extension.FreeResult(&xml);
  EXPECT_EQ(xml, nullptr);
  extension.OnNotify(L"maindlg.xml", L"click", L"btn_close", nullptr);
  extension.OnUserSideFunctionReturn(L"a.dll", L"f", L"in", true, L"out", nullptr);
}

TEST_F(VendorBindingTest, BaseLibraryLogsAndMissingOperationsAreSkipped) {
  if (RunsElsewhere()) return;
  Install("VMTBase.so", "VMTBase.so");
  EXPECT_TRUE(WriteVMTStatus(L"TCP_Status", L"TCP_f00000001_", L"connected"));
  EXPECT_TRUE(WriteVMTStatus(L"TCP_Status", L"TCP_f00000002_", L"refused"));
  EXPECT_TRUE(WriteVMTStatus(L"TCP_Status", L"TCP_f00000001_", L"closed"));  // replaces its line
  EXPECT_TRUE(ReportVMTStatus(L"ConnectCustomerdeskFailed", L"f00000002"));
  EXPECT_FALSE(WriteVMTStatus(L"TCP_Status", L"bad\nkey", L"x"));
  const std::wstring dump = DumpAllVMTLogs();
  EXPECT_EQ(dump,
            L"[TCP_Status]\r\nTCP_f00000002_=refused\r\nTCP_f00000001_=closed\r\n"
            L"[Report]\r\nConnectCustomerdeskFailed=f00000002\r\n");
  EXPECT_EQ(GetVMTStatusValue(dump, L"TCP_f00000001_", L"TCP_Status"), L"closed");
  EXPECT_EQ(GetVMTStatusValue(dump, L"TCP_f00000009_", L"TCP_Status"), std::nullopt);
  EXPECT_EQ(GetVMTStatusValue(dump, L"ConnectCustomerdeskFailed", L"TCP_Status"), std::nullopt);
}

// Run in a process of its own: a library stays loaded for the life of the process.
TEST_F(VendorBindingTest, BaseLibraryWithoutMostExportsStillDumps) {
  if (RunsElsewhere()) return;
  Install("VMTBase_dumponly.so", "VMTBase.so");
  EXPECT_FALSE(ReportVMTStatus(L"ConnectCustomerdeskFailed", L"f00000002"));
  EXPECT_FALSE(WriteVMTStatus(L"TCP_Status", L"k", L"v"));
  EXPECT_EQ(GetVMTStatusValue(L"[TCP_Status]\r\nk=v\r\n", L"k", L"TCP_Status"), std::nullopt);
  EXPECT_EQ(DumpAllVMTLogs(), L"");
}

TEST_F(VendorBindingTest, NoBaseLibraryNorUpdaterAtAll) {
  if (RunsElsewhere()) return;
  EXPECT_EQ(DumpAllVMTLogs(), L"");
  EXPECT_FALSE(ReportVMTStatus(L"x", L"y"));
  std::wstring offered;
  EXPECT_EQ(AskForUpdate(L"1.2.0.0", offered), ZTUpdateAnswer::kUnavailable);
  EXPECT_FALSE(StartUpdate(nullptr));
}

TEST_F(VendorBindingTest, ExtensionListNamesThePlugInsWithSizeAndVersion) {
  if (RunsElsewhere()) return;
  std::wstring text = L"header:ext_info";
  CZTQuorrel withoutFolder;
  EXPECT_FALSE(withoutFolder.GetExtensionList(text));
  EXPECT_EQ(text, L"header:ext_info");

  Install("Quorrel.so", "Quorrel.so");
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\user_extension\\sub\\"));
  ASSERT_TRUE(ts::WriteFile(AppFile("user_extension/notes.txt"), "not a plug-in"));
  CZTQuorrel quorrel;
  EXPECT_FALSE(quorrel.GetExtensionList(text));
  ASSERT_TRUE(ts::WriteFile(AppFile("user_extension/Report.DLL"), "12345"));
  ASSERT_TRUE(ts::WriteFile(AppFile("user_extension/Report.DLL.version"), "2.1.0.3\n"));
  ASSERT_TRUE(quorrel.GetExtensionList(text));
  std::map<std::wstring, std::wstring> items;
  ParseMessageItems(text, items);
  EXPECT_EQ(items[L"header"], L"ext_info");
  EXPECT_EQ(items[L"ext_count"], L"1");
  EXPECT_EQ(items[L"ext_name_0"], L"Report.DLL");
  EXPECT_EQ(items[L"ext_size_0"], L"5");
  EXPECT_EQ(items[L"ext_version_0"], L"2.1.0.3");
}

TEST_F(VendorBindingTest, UpdaterAnswersNoUpdateUnlessItsSettingsOfferANewerVersion) {
  if (RunsElsewhere()) return;
  std::wstring offered;
  Install("Velmora.so", "Velmora.so");
  EXPECT_EQ(AskForUpdate(L"1.2.0.0", offered), ZTUpdateAnswer::kNoUpdate);
  struct Case {
    const char* offer;
    ZTUpdateAnswer answer;
  } cases[] = {{"1.2.0.0", ZTUpdateAnswer::kNoUpdate},
               {"1.1.9.9", ZTUpdateAnswer::kNoUpdate},
               {"1.10", ZTUpdateAnswer::kUpdate},
               {"1.2.0.1", ZTUpdateAnswer::kUpdate},
               {"garbage", ZTUpdateAnswer::kUnavailable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    ASSERT_TRUE(ts::WriteFile(AppFile("Velmora.ini"), std::string("[Update]\r\nversion=") + c.offer + "\r\n"));
    offered.clear();
    EXPECT_EQ(AskForUpdate(L"1.2.0.0", offered), c.answer);
    if (c.answer == ZTUpdateAnswer::kUpdate) {
      EXPECT_EQ(offered, AnsiToWide(c.offer));
    }
  }
  EXPECT_FALSE(StartUpdate(nullptr));  // nothing sensible on offer
  ASSERT_TRUE(ts::WriteFile(AppFile("Velmora.ini"), "[Update]\r\nversion=1.2.0.1\r\n"));
  EXPECT_TRUE(StartUpdate(nullptr));
  EXPECT_EQ(ts::ReadFile(AppFile("Velmora.log")), "update to 1.2.0.1 started\r\n");
}

}  // namespace
