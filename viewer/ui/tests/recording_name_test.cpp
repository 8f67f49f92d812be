/*
 * Checks that a recording's path is built from folder, time and title, with a display name unable
 * to add path parts of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/ui/recording_name.h"

namespace {

TEST(ViewerRecordingName, HostileDisplayNamesStayInTheFolder) {
  // Single-digit fields show the zero padding: minute 5 and second 9 end the stamp in 0509.
  SYSTEMTIME t = {};
  t.wYear = 2018;
  t.wMonth = 12;
  t.wDay = 31;
  t.wHour = 23;
  t.wMinute = 5;
  t.wSecond = 9;
  // Three dots split by separators must leave one, since removing only the separators would join
  // them into a new "..". The \x7f literal is split because the escape would otherwise take in the
  // d.
  struct Case {
    const wchar_t* folder;
    const wchar_t* title;
    const wchar_t* path;
  } cases[] = {
      {L"C:\\rec", L"A", L"C:\\rec\\20181231230509-A.fbs"},
      {L"C:\\rec\\", L"A", L"C:\\rec\\20181231230509-A.fbs"},
      {L"C:\\rec", L"..\\..\\Windows\\evil", L"C:\\rec\\20181231230509-Windowsevil.fbs"},
      {L"C:\\rec", L"../../etc/passwd", L"C:\\rec\\20181231230509-etcpasswd.fbs"},
      {L"C:\\rec", L"C:\\x", L"C:\\rec\\20181231230509-Cx.fbs"},
      {L"C:\\rec", L".\\./.", L"C:\\rec\\20181231230509-..fbs"},
      {L"C:\\rec", L"a\r\nb\tc\x7f" L"d", L"C:\\rec\\20181231230509-abcd.fbs"},
      {L"C:\\rec", L"Zhang San 张三", L"C:\\rec\\20181231230509-Zhang San 张三.fbs"},
      {L"C:\\rec", L"\\\\server\\share", L"C:\\rec\\20181231230509-servershare.fbs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(autoRecordingPath(c.folder, c.title, t).getString()), std::wstring(c.path));
  }
  EXPECT_EQ(std::wstring(safeRecordingTitle(nullptr).getString()), L"");
}

}  // namespace
