/*
 * Translates virtual keys to characters under the US and German layouts and checks the layout and
 * key state calls. Type builds a key state array and feeds it to ToUnicodeEx; a dead key stays
 * pending from one call to the next, so the order of Type calls is part of each check. The active
 * layout and the simulated keys outlive a single call, so the second test puts them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/testscreen.h"
#include "windows.h"

namespace {

// The characters ToUnicodeEx gives for one key under the modifiers held (S shift, C ctrl, A alt,
// L caps lock on); "dead:<c>" for a dead key.
std::wstring Type(HKL layout, UINT vk, const char* modifiers) {
  // In each entry 0x80 means held down and 0x01 toggled on. A sets the right Alt key, so CA stands
  // for AltGr.
  BYTE state[256] = {};
  for (const char* m = modifiers; *m; ++m) {
    if (*m == 'S') state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    if (*m == 'C') state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    if (*m == 'A') state[VK_MENU] = state[VK_RMENU] = 0x80;
    if (*m == 'L') state[VK_CAPITAL] = 0x01;
  }
  state[vk] = 0x80;
  wchar_t buffer[20];
  int n = ToUnicodeEx(vk, 0, state, buffer, 20, 0, layout);
  // A negative result means a dead key, with its spacing form in the buffer; 0 gives an empty
  // string.
  if (n < 0) return L"dead:" + std::wstring(1, buffer[0]);
  return std::wstring(buffer, static_cast<size_t>(n));
}

TEST(Win32Keyboard, LayoutsTranslateKeysAndComposeDeadKeys) {
  EXPECT_EQ(GetKeyboardLayout(0), LoadKeyboardLayoutW(L"00000409", 0));  // US until changed
  HKL us = LoadKeyboardLayoutW(L"00000409", 0);
  HKL de = LoadKeyboardLayoutW(L"00000407", 0);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(LoadKeyboardLayoutW(L"0000041f", 0), nullptr);
  // Ctrl with a letter gives its control code: X is 0x58, less 0x40 is 0x18. Caps lock and Shift
  // cancel each other out.
  struct Case {
    HKL layout;
    UINT vk;
    const char* modifiers;
    std::wstring chars;
  } cases[] = {
      {us, 'X', "", L"x"},          {us, 'X', "S", L"X"},         {us, 'X', "L", L"X"},
      {us, 'X', "SL", L"x"},        {us, 'X', "C", L"\x18"},      {us, 'X', "CS", L"\x18"},
      {us, '2', "S", L"@"},         {us, '2', "C", L""},          {us, VK_F1, "", L""},
      {us, VK_OEM_4, "C", L"\x1b"}, {us, 'Q', "CA", L""},         {us, 'Q', "A", L"q"},
      {de, 'Z', "", L"y"},          {de, 'Y', "S", L"Z"},         {de, 'Q', "CA", L"@"},
      {de, '7', "CA", L"{"},        {de, 'E', "CA", L"\x20ac"},   {de, VK_OEM_4, "", L"\x00df"},
      {de, '3', "S", L"\x00a7"},    {de, VK_OEM_5, "", L"dead:^"}, {de, VK_OEM_6, "S", L"dead:`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Type(c.layout, c.vk, c.modifiers), c.chars) << c.vk << " " << c.modifiers;
    // The next key ends with its own character, after the spacing form of a dead key left pending.
    std::wstring next = Type(c.layout, 'B', "");
    // After dead:^ the B key gives ^b. This also uses up the pending accent, so the next row
    // starts fresh.
    EXPECT_EQ(next, c.chars.starts_with(L"dead:") ? c.chars.substr(5) + L"b" : L"b");
  }

  // Pairs of keys: ^ then A compose to one character, ^ then B do not and give both, and space
  // gives the accent alone.
  struct Dead {
    UINT dead;
    const char* deadModifiers;
    UINT next;
    const char* nextModifiers;
    std::wstring chars;
  } dead[] = {
      {VK_OEM_5, "", 'A', "", L"\x00e2"},   {VK_OEM_6, "", 'E', "S", L"\x00c9"}, {VK_OEM_6, "S", 'A', "", L"\x00e0"},
      {VK_OEM_5, "", VK_SPACE, "", L"^"},   {VK_OEM_5, "", 'B', "", L"^b"},       {VK_OEM_5, "", VK_OEM_5, "", L"^^"},
  };
  for (const Dead& d : dead) {
    EXPECT_EQ(Type(de, d.dead, d.deadModifiers), L"dead:" + std::wstring(1, d.dead == VK_OEM_5 ? L'^' : (*d.deadModifiers ? L'`' : L'\x00b4')));
    EXPECT_EQ(Type(de, d.next, d.nextModifiers), d.chars);
  }
}

TEST(Win32Keyboard, ThreadLayoutAndKeyboardState) {
  HKL de = LoadKeyboardLayoutW(L"00000407", KLF_ACTIVATE);
  EXPECT_EQ(GetKeyboardLayout(0), de);
  // Activating a layout returns the one it replaces. This also restores US, which the other test
  // expects to find.
  HKL previous = ActivateKeyboardLayout(LoadKeyboardLayoutW(L"00000409", 0), 0);
  EXPECT_EQ(previous, de);
  // A handle that no layout has is refused.
  EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(7), 0), nullptr);

  win32::testscreen::SetKeyDown(VK_LCONTROL, true);
  win32::testkeyboard::SetKeyToggled(VK_SCROLL, true);
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_LCONTROL], 0x80);
  EXPECT_EQ(state[VK_SCROLL], 0x01);
  EXPECT_EQ(state[VK_RCONTROL], 0);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
  EXPECT_FALSE(GetKeyboardState(nullptr));
  // The simulated keys stay as they were set, so they are released for whatever runs next.
  win32::testscreen::SetKeyDown(VK_LCONTROL, false);
  win32::testkeyboard::SetKeyToggled(VK_SCROLL, false);
}

}  // namespace
