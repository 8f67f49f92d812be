// Accelerator tables from a compiled resource: keys with their modifiers become WM_COMMAND with 1
// in the high word; other keys, key releases and unknown tables are left alone.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/standin/resources.h"
#include "platform/win32/standin/testscreen.h"
#include "windows.h"

namespace {

// The wParam of each WM_COMMAND the target window received since the last clear. The case loop
// clears it before each translation, so its size tells how many commands that one key sent.
std::vector<WPARAM> g_commands;

LRESULT CALLBACK CommandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_commands.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// One entry as a compiled accelerator resource lays it out: four 16-bit words, 8 bytes in all. The
// padding word has to stay, or the second entry would be read from the wrong offset.
struct CompiledEntry {
  WORD flags, key, command, padding;
};

TEST(Win32Accelerators, KeysWithTheirModifiersBecomeCommands) {
  // The 0x80 flag on the Delete entry ends the table. The size handed to AddResource still covers
  // all four entries, so the 'X' case below proves that the flag stops the reading and not the
  // length.
  const CompiledEntry entries[] = {{FVIRTKEY | FNOINVERT, VK_ESCAPE, 40010, 0},
                                   {FVIRTKEY | FSHIFT | FCONTROL | FALT, 'O', 40001, 0},
                                   {0x80 | FVIRTKEY | FCONTROL, VK_DELETE, 40007, 0},
                                   {FVIRTKEY, 'X', 1, 0}};  // after the last entry: not read
  win32::AddResource(nullptr, RT_ACCELERATOR, MAKEINTRESOURCEW(301), entries, sizeof entries);
  EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(302)), nullptr);
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(301));
  ASSERT_NE(table, nullptr);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CommandProc;
  windowClass.lpszClassName = L"AcceleratorTarget";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"AcceleratorTarget", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  struct Case {
    UINT message;
    WPARAM key;
    std::vector<int> held;
    int command;  // 0: not translated
  } cases[] = {
      {WM_KEYDOWN, VK_ESCAPE, {}, 40010},
      {WM_KEYUP, VK_ESCAPE, {}, 0},
      {WM_KEYDOWN, VK_ESCAPE, {VK_SHIFT}, 0},
      {WM_KEYDOWN, 'O', {VK_SHIFT, VK_CONTROL, VK_MENU}, 40001},
      {WM_SYSKEYDOWN, 'O', {VK_SHIFT, VK_CONTROL, VK_MENU}, 40001},
      {WM_KEYDOWN, 'O', {VK_CONTROL, VK_MENU}, 0},
      {WM_KEYDOWN, VK_DELETE, {VK_CONTROL}, 40007},
      {WM_KEYDOWN, 'X', {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " " << c.key << " " << c.command);
    // The message carries only the key, so the modifiers have to come from the thread's key state.
    // They must match exactly: Escape with Shift held and 'O' without Shift both translate to
    // nothing.
    for (int key : c.held) win32::testscreen::SetKeyDown(key, true);
    g_commands.clear();
    MSG msg{};
    msg.hwnd = window;
    msg.message = c.message;
    msg.wParam = c.key;
    EXPECT_EQ(TranslateAcceleratorW(window, table, &msg), c.command ? 1 : 0);
    // Released before the checks below, because a failing ASSERT leaves the test at once and would
    // keep the keys down for later tests.
    for (int key : c.held) win32::testscreen::SetKeyDown(key, false);
    if (c.command) {
      ASSERT_EQ(g_commands.size(), 1u);
      EXPECT_EQ(LOWORD(g_commands[0]), c.command);
      EXPECT_EQ(HIWORD(g_commands[0]), 1) << "from an accelerator";
    } else {
      EXPECT_TRUE(g_commands.empty());
    }
  }

  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // The handle is kept after the first call to show that a second destroy fails and that the stale
  // table translates nothing.
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  MSG escape{};
  escape.hwnd = window;
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  EXPECT_EQ(TranslateAcceleratorW(window, table, &escape), 0) << "a destroyed table";
  DestroyWindow(window);
}

}  // namespace
