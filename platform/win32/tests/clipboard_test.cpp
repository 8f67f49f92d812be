/*
 * Exercises the clipboard through its Win32 calls and checks the bytes it leaves in a store file
 * under the runtime folder, then the system error texts. A write goes through open, empty, set and
 * close, and the tests look at the file, the sequence number and the listener messages after the
 * close. That file is shared by the tests here and by the child process that plays a second
 * program, so sequence numbers are compared with a starting value and not with fixed ones. The
 * error text tests need none of this state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "testing/support.h"
#include "platform/base/utf.h"
#include "shellapi.h"
#include "windows.h"

namespace {

// Body of the second process that the listener test starts by this name. Its exit code is the
// result: 0 for a stored text, 1 when the clipboard could not be opened, 2 when setting or closing
// failed. The four characters copied are "bye" and its terminator.
TEST_CHILD_MODE(write_clipboard_text) {
  if (!OpenClipboard(nullptr)) return 1;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4 * sizeof(wchar_t));
  std::memcpy(GlobalLock(block), L"bye", 4 * sizeof(wchar_t));
  GlobalUnlock(block);
  const bool set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  // The close comes first in the condition, so the clipboard is closed even when setting the data
  // failed.
  return CloseClipboard() && set ? 0 : 2;
}

// The file that holds the clipboard's content. AGENTDESK_RUNTIME_DIR has to be set before this is
// called, since a std::string cannot be made from a null pointer.
std::string storeFile() { return std::string(getenv("AGENTDESK_RUNTIME_DIR")) + "/clipboard"; }

TEST(Win32Clipboard, UnicodeTextIsStoredAsUtf16LeAndReadBack) {
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT)) << "not open";
  EXPECT_FALSE(EmptyClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // One character inside the 16-bit range and one outside it, so that the stored form needs a
  // surrogate pair and differs from the in-memory form wherever wchar_t has four bytes.
  const wchar_t text[] = L"中\U0001F600";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(text));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(sizeof(text), GlobalSize(block));
  void* p = GlobalLock(block);
  std::memcpy(p, text, sizeof(text));
  // GlobalUnlock returns FALSE when the last lock is released, which looks like a failure. Only
  // NO_ERROR from GetLastError tells the two apart, so it has to be read straight after.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(DWORD(NO_ERROR), GetLastError());
  // A successful SetClipboardData returns the handle it was given and takes over the block, so the
  // test neither frees nor changes it from here on.
  ASSERT_EQ(block, SetClipboardData(CF_UNICODETEXT, block));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard()) << "not open any more";

  // Format 13, 8 bytes: U+4E2D, the surrogate pair of U+1F600, the terminator.
  // The sequence number follows as the last record, of format 0.
  const std::string stored = testing_support::ReadFile(storeFile());
  // Two records, each with a head of 8 bytes (format and size): 8 + 8 for the text and 8 + 4 for
  // the sequence number make 28.
  ASSERT_EQ(stored.size(), 28u);
  EXPECT_EQ(std::string("\x0d\0\0\0\x08\0\0\0\x2d\x4e\x3d\xd8\x00\xde\0\0", 16), stored.substr(0, 16));
  // Only the head of the last record is compared. The four bytes after it hold the number itself,
  // which depends on the changes made before.
  EXPECT_EQ(std::string("\0\0\0\0\x04\0\0\0", 8), stored.substr(16, 8));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // The Unicode text is not offered as CF_TEXT as well; the read below gets null for that format
  // too.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(nullptr, data);
  EXPECT_STREQ(text, static_cast<const wchar_t*>(GlobalLock(data)));
  GlobalUnlock(data);
  EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT));
  ASSERT_TRUE(CloseClipboard());

  // GlobalFree answers null on success. The block of zero bytes is the edge case here.
  EXPECT_EQ(nullptr, GlobalFree(GlobalAlloc(GPTR, 0)));
  int notABlock = 0;
  EXPECT_EQ(nullptr, GlobalLock(&notABlock));
}

// The link sits at the store's path with ".tmp." and this process's id added, and points to a file
// outside the runtime folder. After an ordinary write that file must still read "keep me", while
// the store begins with format 13, the Unicode text.
TEST(Win32Clipboard, WritesNeverFollowALinkPlantedInTheRuntimeFolder) {
  testing_support::TempRoot scratch(false);
  const std::string victim = scratch.file("victim");
  ASSERT_TRUE(testing_support::WriteFile(victim, "keep me"));
  const std::string planted = storeFile() + ".tmp." + std::to_string(getpid());
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
  ASSERT_EQ(block, SetClipboardData(CF_UNICODETEXT, block));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(testing_support::ReadFile(victim), "keep me");
  EXPECT_EQ(testing_support::ReadFile(storeFile()).substr(0, 4), std::string("\x0d\0\0\0", 4));
  struct stat st;
  // lstat looks at the link itself. stat would follow it to the victim, which still exists, and so
  // could not show that the link was removed.
  EXPECT_NE(lstat(planted.c_str(), &st), 0) << "the link is gone";
}

// Listeners hear of every closed change, made here or by another process, once per change; the
// sequence number moves with it and not with reads or with a change still open.
TEST(Win32Clipboard, ListenersHearOfEachClosedChangeAndTheSequenceMovesWithIt) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = L"ClipboardListenerTest";
  RegisterClassW(&windowClass);
  HWND listener = CreateWindowExW(0, L"ClipboardListenerTest", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(listener, nullptr);
  EXPECT_FALSE(AddClipboardFormatListener(nullptr));
  ASSERT_TRUE(AddClipboardFormatListener(listener));
  ASSERT_TRUE(AddClipboardFormatListener(listener)) << "twice is one listener";

  // Puts one text on the clipboard as a complete change: the emptying and the setting fall between
  // one open and one close and so count once. The ASSERT macros need a function without a result,
  // and a failure leaves only this lambda, not the test.
  auto setText = [](const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    ASSERT_EQ(block, SetClipboardData(CF_UNICODETEXT, block));
    ASSERT_TRUE(CloseClipboard());
  };
  // Waits for the next WM_CLIPBOARDUPDATE of the listener; false when none came.
  auto nextUpdate = [&] {
    MSG msg;
    // Polls because an update may arrive some time after the change, above all one from another
    // process. PM_REMOVE takes one message from the queue, so the next call waits for a further
    // one.
    return testing_support::WaitFor(
        [&] { return PeekMessageW(&msg, listener, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_REMOVE) != 0; },
        std::chrono::seconds(10));
  };
  // Looks once without waiting, so it proves something only after a later update has already been
  // received.
  auto noUpdate = [&] {
    MSG msg;
    return PeekMessageW(&msg, listener, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_REMOVE) == 0;
  };

  const DWORD before = GetClipboardSequenceNumber();
  setText(L"first");
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 1) << "one change, however many writes";
  ASSERT_TRUE(nextUpdate());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_NE(GetClipboardData(CF_UNICODETEXT), nullptr);
  // Emptying alone is a change, but it is counted and announced only at the close below.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 1) << "still open";
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 2);
  ASSERT_TRUE(nextUpdate());
  // Only reading: no change, nothing heard; the next change is heard once.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 2);

  // Another process of the user writes the clipboard.
  testing_support::ChildProcess writer;
  ASSERT_TRUE(writer.startChild("write_clipboard_text"));
  // Exit code 0 shows that the child stored its text, so an update missing after this is a fault
  // of the notification and not of the writer.
  ASSERT_EQ(writer.wait(std::chrono::seconds(20)), 0);
  ASSERT_TRUE(nextUpdate());
  // The third change since the start: "first", the emptying and the child's text. The open and
  // close without a write added nothing.
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 3);
  EXPECT_TRUE(noUpdate()) << "the read in between was not heard";

  EXPECT_TRUE(RemoveClipboardFormatListener(listener));
  // The listener was added twice, yet one removal is enough and the second finds nothing to
  // remove.
  EXPECT_FALSE(RemoveClipboardFormatListener(listener));
  setText(L"third");
  EXPECT_EQ(GetClipboardSequenceNumber(), before + 4);
  DestroyWindow(listener);
}

// A file list crosses programs as Windows keeps it (UTF-16LE names after a 20-byte head) and comes
// back readable with DragQueryFileW; a named format has one number for every spelling of its name.
TEST(Win32Clipboard, FileListsAreStoredAsUtf16AndNamedFormatsAgree) {
  const std::vector<std::wstring> names = {L"C:\\pics\\一.png", L"C:\\b.gif"};
  // Head, names with their terminators, and one more character: the empty string that ends the
  // list.
  size_t bytes = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const auto& n : names) bytes += (n.size() + 1) * sizeof(wchar_t);
  HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes);
  auto* head = static_cast<DROPFILES*>(GlobalLock(list));
  head->pFiles = sizeof(DROPFILES);
  head->fWide = TRUE;
  // The names start at the offset written to pFiles, directly behind the head. Each copy takes the
  // terminator along and returns the place for the next name; the list's end is already zero from
  // GMEM_ZEROINIT.
  auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(head) + sizeof(DROPFILES));
  for (const auto& n : names) at = std::copy(n.c_str(), n.c_str() + n.size() + 1, at);
  GlobalUnlock(list);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(list, SetClipboardData(CF_HDROP, list));
  ASSERT_TRUE(CloseClipboard());
  const std::string stored = testing_support::ReadFile(storeFile());
  // The head's first four bytes are the offset of the names, 0x14 or 20, and the 1 at byte 16 is
  // the wide flag. Two zero bytes end the first name, four end the second name and the list.
  const std::string expected = std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20) +
                               utf::Utf16LeFromWide(names[0]) + std::string(2, '\0') +
                               utf::Utf16LeFromWide(names[1]) + std::string(4, '\0');
  // Between the record's head and the sequence number's record (12 bytes) at the end.
  ASSERT_GE(stored.size(), 20u);
  // Skips the 8-byte record head and leaves off the 12 bytes of the last record, hence 20 less
  // than the file's size.
  EXPECT_EQ(stored.substr(8, stored.size() - 20), expected);

  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  // The index 0xFFFFFFFF asks for the number of files. With a real index the call returns the
  // name's length without its terminator.
  ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  wchar_t name[260];
  for (UINT i = 0; i < 2; ++i) {
    ASSERT_EQ(DragQueryFileW(drop, i, name, 260), names[i].size());
    EXPECT_EQ(std::wstring(name), names[i]);
  }
  ASSERT_TRUE(CloseClipboard());

  // A head that points past the block gives nothing; a list cut short gives its whole names.
  for (const auto& [offset, cut] : {std::pair<DWORD, size_t>{4000, 0}, std::pair<DWORD, size_t>{20, 3}}) {
    // The head is built by hand: 20 zero bytes, the offset at byte 0 and the wide flag at byte 16.
    // No list terminator follows the names.
    std::string bad(20, '\0');
    const DWORD wide = 1;
    std::memcpy(bad.data(), &offset, 4);
    std::memcpy(bad.data() + 16, &wide, 4);
    for (const auto& n : names) bad.append(reinterpret_cast<const char*>(n.c_str()), (n.size() + 1) * sizeof(wchar_t));
    bad.resize(bad.size() - cut);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bad.size());
    std::memcpy(GlobalLock(block), bad.data(), bad.size());
    GlobalUnlock(block);
    // Offset 4000 lies outside the block, so no name is found. With offset 20, the missing three
    // bytes break the terminator of the second name, so only the first one counts.
    EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(block), 0xFFFFFFFFu, nullptr, 0), offset == 4000 ? 0u : 1u);
    GlobalFree(block);
  }

  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  // Registered formats get numbers from 0xC000 up, which keeps them apart from the predefined
  // ones. An empty name registers nothing and gives 0.
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(L"html format"), html);
  EXPECT_NE(RegisterClipboardFormatW(L"Rich Text Format"), html);
  EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);
}

TEST(Win32ErrorText, SystemTextsAndBufferRules) {
  wchar_t buffer[64];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 64, nullptr);
  // 17 characters of text and the line break make 19; the terminator is not counted. A buffer of 5
  // is too small for it, and the call then returns 0 instead of a shortened text.
  EXPECT_EQ(19u, n);
  EXPECT_STREQ(L"Access is denied.\r\n", buffer);
  EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 5, nullptr));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 987654, 0, buffer, 64, nullptr));
  EXPECT_EQ(DWORD(ERROR_MR_MID_NOT_FOUND), GetLastError());
}

// Socket errors come in Chinese for a Chinese language, in English for any other; a neutral
// language is the user's, and what has no Chinese text comes in English.
TEST(Win32ErrorText, NeutralLanguageIsTheUsersAndSocketErrorsSpeakChinese) {
  // The buffer starts zeroed, so a code without a text comes back as an empty string and not as
  // leftover memory.
  auto text = [](DWORD code, DWORD language) {
    wchar_t buffer[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language, buffer, 256,
                   nullptr);
    return std::wstring(buffer);
  };
  const DWORD chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  const DWORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  EXPECT_EQ(text(WSAECONNREFUSED, chinese), L"由于目标计算机积极拒绝，无法连接。\r\n");
  EXPECT_EQ(text(WSAECONNREFUSED, english), L"No connection could be made because the target machine actively refused it.\r\n");
  EXPECT_EQ(text(ERROR_ACCESS_DENIED, chinese), L"Access is denied.\r\n");
  const DWORD user = GetUserDefaultUILanguage();
  EXPECT_NE(PRIMARYLANGID(user), LANG_NEUTRAL);
  // Both neutral forms are compared with the text for the user's own language, not with a fixed
  // sentence, so the test holds whatever language the machine is set to.
  EXPECT_EQ(text(WSAECONNRESET, 0), text(WSAECONNRESET, user));
  EXPECT_EQ(text(WSAECONNRESET, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)), text(WSAECONNRESET, user));
}

}  // namespace
