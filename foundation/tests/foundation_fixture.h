// A private program folder "C:\app\" under the test's drive root, for tests that read or write
// config.ini, language files and logs beside the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/support.h"

namespace foundation_test {

inline std::string NativeRoot() {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  return root ? root : "";
}

// Native path of a file under C:\app\ ("log/x.log").
inline std::string AppFile(const std::string& relative) { return NativeRoot() + "/app/" + relative; }

inline std::string Utf16Le(const std::wstring& text) {
  std::string bytes;
  for (char16_t unit : Utf16UnitsFromWide(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::wstring FromUtf16Le(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   (static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return WideFromUtf16Units(units);
}

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectories(L"C:\\app\\"));
    SetModuleFolderForTest(L"C:\\app\\");
  }
  void TearDown() override { SetModuleFolderForTest(L""); }
};

}  // namespace foundation_test
