#include <gtest/gtest.h>

#include <cstdlib>

#include "core.h"
#include "testing/support.h"

namespace {

struct PathCase {
  const wchar_t* windows;
  const char* native;  // relative to the drive root
};

TEST(Win32Core, PathMappingRoundTrip) {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  ASSERT_NE(root, nullptr) << "the test main sets a drive root";
  const std::string r(root);
  const PathCase cases[] = {
      {L"C:\\agentdesk\\config.ini", "/agentdesk/config.ini"},
      {L"c:\\log\\", "/log/"},
      {L"C:\\", "/"},
      {L"C:\\\x4e2d\x6587\\a.txt", "/\xe4\xb8\xad\xe6\x96\x87/a.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::ToNativePath(c.windows), r + c.native) << c.native;
    std::wstring back = win32::ToWindowsPath(r + c.native);
    std::wstring expected = c.windows;
    expected[0] = L'C';
    EXPECT_EQ(back, expected) << c.native;
  }
  EXPECT_EQ(win32::ToNativePath(L"skin\\skin.zip"), "skin/skin.zip");
}

TEST(Win32Core, Utf8ConversionReplacesInvalidBytes) {
  EXPECT_EQ(win32::WideFromUtf8("a\xe4\xb8\xad"), std::wstring(L"a\x4e2d"));
  EXPECT_EQ(win32::WideFromUtf8("\xff"), std::wstring(L"\xfffd"));
  EXPECT_EQ(win32::WideFromUtf8("\xe4\xb8"), std::wstring(L"\xfffd\xfffd"));
  EXPECT_EQ(win32::Utf8FromWide(L"\x1F600"), "\xf0\x9f\x98\x80");
}

TEST(Win32Core, CloseHandleOfUnknownHandleFails) {
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
