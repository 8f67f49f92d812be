// Dropped and copied file lists, the recording-file dialog, shaking windows and their icons.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "foundation/window_helpers.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/drop_list.h"
#include "platform/win32/standin/testclock.h"
#include "platform/win32/standin/testshell.h"

namespace {

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Both tests that need a window call this. The second RegisterClassW fails because the class
// exists, which does no harm: the window is created by class name. The shake test relies on the
// position 100, 200.
HWND PlainWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"HelperTestWnd";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"HelperTestWnd", L"", WS_VISIBLE, 100, 200, 300, 200, nullptr, nullptr, nullptr, nullptr);
}

TEST(WindowHelpers, DroppedAndCopiedFileLists) {
  std::vector<std::wstring> dropped;
  GetDroppedFiles(win32::MakeDropList({L"C:\\a.txt", L"C:\\文件夹\\"}, POINT{0, 0}), dropped);
  EXPECT_EQ(dropped, (std::vector<std::wstring>{L"C:\\a.txt", L"C:\\文件夹\\"}));

  // A DROPFILES record with wide names, as the shell puts a copy of files on the clipboard.
  std::string record(20, '\0');
  // The header takes 20 bytes. Its first four give the offset of the names, and the four at byte
  // 16 say that the names are wide.
  uint32_t offset = 20, wide = 1;
  std::memcpy(record.data(), &offset, 4);
  std::memcpy(record.data() + 16, &wide, 4);
  // Each name is copied with its terminator; the empty last one adds the lone NUL that ends the
  // list.
  for (const wchar_t* name : {L"C:\\x.png", L"C:\\y z.doc", L""})
    record.append(reinterpret_cast<const char*>(name), (std::wcslen(name) + 1) * sizeof(wchar_t));
  HWND window = PlainWindow();
  ASSERT_TRUE(OpenClipboard(window));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, record.size());
  std::memcpy(GlobalLock(memory), record.data(), record.size());
  GlobalUnlock(memory);
  // On success the clipboard owns the memory, so the test must not free it.
  SetClipboardData(15, memory);
  CloseClipboard();
  std::vector<std::wstring> copied;
  GetClipboardFiles(window, copied);
  EXPECT_EQ(copied, (std::vector<std::wstring>{L"C:\\x.png", L"C:\\y z.doc"}));

  // A record whose offset points past its end lists nothing.
  offset = 4000;
  // The record is 20 bytes and 21 characters long, far short of 4000. The names stay intact, so
  // the empty result comes from the offset alone.
  std::memcpy(record.data(), &offset, 4);
  ASSERT_TRUE(OpenClipboard(window));
  EmptyClipboard();
  memory = GlobalAlloc(GMEM_MOVEABLE, record.size());
  std::memcpy(GlobalLock(memory), record.data(), record.size());
  GlobalUnlock(memory);
  SetClipboardData(15, memory);
  CloseClipboard();
  copied.clear();
  GetClipboardFiles(window, copied);
  EXPECT_TRUE(copied.empty());
  DestroyWindow(window);
}

TEST(WindowHelpers, TheRecordingDialogProposesAndCompletesTheName) {
  struct Case {
    bool open;
    std::vector<std::wstring> answer;
    bool chosen;
    const wchar_t* path;
  };
  // Saving adds ".fbs" when the answer lacks it and accepts the ending in either case. An empty
  // answer stands for a cancelled dialog.
  const Case cases[] = {
      {false, {L"C:\\rec\\session"}, true, L"C:\\rec\\session.fbs"},
      {false, {L"C:\\rec\\s.FBS"}, true, L"C:\\rec\\s.FBS"},
      {true, {L"C:\\rec\\old.fbs"}, true, L"C:\\rec\\old.fbs"},
      {true, {}, false, L""},
  };
  for (const Case& c : cases) {
    win32::testshell::FileDialogRequest seen;
    win32::testshell::SetFileDialogAnswerer([&](const win32::testshell::FileDialogRequest& request) {
      seen = request;
      return c.answer;
    });
    std::wstring path;
    EXPECT_EQ(SelectRecordFile(c.open, nullptr, path), c.chosen);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(seen.save, !c.open);
    EXPECT_EQ(seen.filter, L"录像文件 (*.fbs)|*.fbs");
    EXPECT_EQ(seen.initialFile, c.open ? L"" : L"录像文件.fbs");
  }
  // The last answerer refers to variables of the finished loop, so it must not stay installed.
  win32::testshell::SetFileDialogAnswerer(nullptr);
}

TEST(WindowHelpers, AShakeMovesTwentyTimesAndComesBack) {
  // The virtual clock has to be in place before the shake starts, so that Advance drives its
  // timing.
  win32::testclock::UseVirtualClock();
  HWND window = PlainWindow();
  ShakeWindow(window);
  std::vector<POINT> places;
  // Entry i is read after i + 1 steps of 30 ms. The twentieth move ends at index 19, and index 20
  // shows that the window then stays put.
  for (int i = 0; i < 21; ++i) {
    win32::testclock::Advance(30);
    RECT rc;
    GetWindowRect(window, &rc);
    places.push_back(POINT{rc.left, rc.top});
  }
  // From 100, 200 the first move goes 2 to the right and the second 2 down.
  EXPECT_EQ(places[0].x, 102);
  EXPECT_EQ(places[1].y, 202);
  EXPECT_EQ(places[3].x, 100);
  EXPECT_EQ(places[19].x, 100);
  EXPECT_EQ(places[20].x, 100);
  EXPECT_EQ(places[20].y, 200);
  win32::testclock::UseRealClock();
  DestroyWindow(window);
}

}  // namespace
