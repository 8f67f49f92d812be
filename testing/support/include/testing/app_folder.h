// A private program folder "C:\app\" under the test's drive root, for tests that read or write
// config.ini, language files and logs beside the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "testing/support.h"

namespace foundation_test {

inline std::string NativeRoot() {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  return root ? root : "";
}

// Native path of a file under C:\app\ ("log/x.log").
inline std::string AppFile(const std::string& relative) { return NativeRoot() + "/app/" + relative; }

inline std::string Utf16Le(const std::wstring& text) { return utf::Utf16LeFromWide(text, utf::Surrogates::kKeep); }

// A final odd byte is left out.
inline std::wstring FromUtf16Le(const std::string& bytes) {
  return utf::WideFromUtf16Le(bytes.data(), bytes.size() & ~size_t(1), utf::Surrogates::kKeep);
}

// Every log file of a folder (the program's "log" folder by default), their UTF-16 text as UTF-8.
inline std::string LogFolderText(const std::string& folder = AppFile("log")) {
  std::string all;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    all += utf::Utf8FromWide(FromUtf16Le(testing_support::ReadFile(entry.path().string())));
  return all;
}

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder lasts as long as the test program: logs, settings and language files an earlier
    // test left there are not this test's.
    ASSERT_TRUE(testing_support::EmptyFolder(AppFile("")));
    ASSERT_TRUE(CreateDirectories(L"C:\\app\\"));
    SetModuleFolderForTest(L"C:\\app\\");
  }
  void TearDown() override { SetModuleFolderForTest(L""); }
};

}  // namespace foundation_test
