// Main of every test program: runs a registered child mode when asked to, else the tests, each
// test program run inside a private temporary drive root (children inherit it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/support.h"

// foundation/file_helpers.h. Referenced weakly: the test programs of the layers below foundation
// link without it, and the others get it with the first foundation file that needs the program
// folder.
void UsePrivateModuleFolderForTest(const std::wstring& folder) __attribute__((weak));

namespace {

// Settings, logs and language files live in the program folder, and the folder beside the test
// binary is shared by every test process ctest runs at once; the process-wide settings moreover
// bind to the folder at their first use, before a fixture could point it elsewhere. So each
// process gets the folder C:\app\ of its own drive root before anything runs (a child mode
// shares its parent's). Never without a private root: C: would be the machine's own root then.
void UsePrivateProgramFolder() {
  if (!UsePrivateModuleFolderForTest) return;
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  if (!root || !*root || std::strcmp(root, "/") == 0) return;
  UsePrivateModuleFolderForTest(L"C:\\app\\");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) UsePrivateProgramFolder();
  int child = testing_support::RunChildModeIfAsked(argc, argv);
  if (child >= 0) return child;
  testing_support::TempRoot root;
  UsePrivateProgramFolder();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
