/*
 * Plays short scripts of window events through RfbKeySym and compares the keysym events that come
 * out, as text, with an expected sequence. Play gives each case a fresh translator and recorder,
 * but the keyboard layout, the key state and Scroll Lock are simulated state outside them, so
 * every case names its layout and Play clears the keys and the toggle at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "viewer/ui/RfbKeySym.h"
#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/testscreen.h"
#include "windows.h"

namespace {

class Recorder : public RfbKeySymListener {
 public:
  // Appends the keysym in lower-case hex with + for down or - for up, so pressing and releasing
  // 0x78 reads "78+ 78-". The longest piece is a space, eight digits, the sign and the terminator:
  // 11 of the 16 bytes.
  void onRfbKeySymEvent(uint32_t keySym, bool down) override {
    char text[16];
    snprintf(text, sizeof(text), "%s%x%c", m_sent.empty() ? "" : " ", keySym, down ? '+' : '-');
    m_sent += text;
  }
  std::string m_sent;
};

// Plays a script of window events through a translator and returns what reached the server:
// "d10"/"u10" key down/up (hex virtual key), "D0d"/"U0d" the same with the extended bit,
// "c00e2" a character message, "cad" Ctrl+Alt+Del, "vd1b"/"vu1b" the frame's virtual keys,
// "loss"/"gain" the focus, "L10"/"l10" the local key state, "scroll" Scroll Lock on.
std::string Play(const char* layoutId, const std::string& script) {
  // Exactly eight characters are read from layoutId, so a shorter id would be read past its end.
  ActivateKeyboardLayout(LoadKeyboardLayoutW(std::wstring(layoutId, layoutId + 8).c_str(), 0), 0);
  Recorder recorder;
  LogWriter log(nullptr);
  RfbKeySym keys(&recorder, &log);
  std::istringstream steps(script);
  std::string step;
  while (steps >> step) {
    unsigned int code = 0;
    // The code follows one letter, or two for vd and vu: "vd1b" gives 0x1b. Whole words pass
    // through here too ("cad" yields 0xad), but their branches ignore the result.
    if (step.size() > 1) sscanf(step.c_str() + (step[0] == 'v' ? 2 : 1), "%x", &code);
    unsigned int data = step[0] == 'u' || step[0] == 'U' ? 1u << 31 : 0;
    // Bits 31 and 24 are the release and extended-key flags of a key message's lParam; with the
    // repeat count of 1 added below, "D0d" carries 0x01000001.
    if (step[0] == 'D' || step[0] == 'U') data |= 1u << 24;
    // Whole words must be matched before first letters, or "cad" would run as a character message
    // and "loss" as a key state change.
    if (step == "cad") {
      keys.sendCtrlAltDel();
    } else if (step == "loss") {
      keys.processFocusLoss();
    } else if (step == "gain") {
      keys.processFocusRestoration();
    } else if (step == "scroll") {
      win32::testkeyboard::SetKeyToggled(VK_SCROLL, true);
    } else if (step[0] == 'v') {
      keys.sendVirtualKey(static_cast<unsigned char>(code), step[1] == 'd');
    } else if (step[0] == 'c') {
      keys.processCharEvent(static_cast<wchar_t>(code), 1);
    } else if (step[0] == 'L' || step[0] == 'l') {
      // Changes only the simulated key state and tells the translator nothing, which is how a
      // script changes a key while the focus is away.
      win32::testscreen::SetKeyDown(static_cast<int>(code), step[0] == 'L');
    } else {
      keys.processKeyEvent(static_cast<unsigned short>(code), data | 1);
    }
  }
  for (int vk = 0; vk < 256; ++vk) win32::testscreen::SetKeyDown(vk, false);
  win32::testkeyboard::SetKeyToggled(VK_SCROLL, false);
  return recorder.m_sent;
}

TEST(ViewerKeyboard, KeysReachTheServerAsKeysyms) {
  struct Case {
    const char* name;
    const char* layout;
    const char* script;
    const char* sent;
  } cases[] = {
      {"letter", "00000409", "d58 u58", "78+ 78-"},
      {"ctrl+x is the letter", "00000409", "d11 d58 u58 u11", "ffe3+ 78+ 78- ffe3-"},
      {"ctrl+shift+x", "00000409", "d11 d10 d58 u58 u10 u11", "ffe3+ ffe1+ 58+ 58- ffe1- ffe3-"},
      {"right ctrl and shift", "00000409", "D11 d10 u10 U11", "ffe4+ ffe1+ ffe1- ffe4-"},
      {"ctrl+2 has no character: the plain one", "00000409", "d11 d32 u32 u11", "ffe3+ 32+ 32- ffe3-"},
      {"keypad enter", "00000409", "D0d U0d d0d u0d", "ff8d+ ff8d- ff0d+ ff0d-"},
      {"windows keys ignored", "00000409", "d5b u5b d5c", ""},
      {"german z and y swapped", "00000407", "d59 u59 d5a", "7a+ 7a- 79+"},
      {"altgr+q: the at sign without ctrl and alt", "00000407", "d11 D12 d51 U12 u11",
       "ffe3+ ffea+ ffe3- ffea- 40+ ffe3+ ffea+ ffea- ffe3-"},
      {"altgr+e: the euro sign", "00000407", "d11 D12 d45", "ffe3+ ffea+ ffe3- ffea- 13a4+ ffe3+ ffea+"},
      {"dead circumflex then a", "00000407", "ddc udc d41 c00e2 u41", "e2+ e2- 61-"},
      {"dead acute then space", "00000407", "ddd udd d20 c00b4 u20", "b4+ b4- 20-"},
      {"character message without a dead key", "00000409", "c0061", ""},
      {"scroll lock sends alt as meta", "00000409", "scroll d12 u12 D12", "ffe7+ ffe7- ffe8+"},
      {"ctrl+alt+del", "00000409", "cad", "ffe3+ ffe9+ ffff+ ffff- ffe9- ffe3-"},
      {"ctrl+alt+del with shift held", "00000409", "d10 cad",
       "ffe1+ ffe1- ffe3+ ffe9+ ffff+ ffff- ffe9- ffe3- ffe1+"},
      {"ctrl+alt+del with meta held", "00000409", "scroll d12 cad",
       "ffe7+ ffe7- ffe3+ ffe9+ ffff+ ffff- ffe9- ffe3- ffe7+"},
      {"ctrl+esc from the frame", "00000409", "vda2 vd1b vu1b vua2", "ffe3+ ff1b+ ff1b- ffe3-"},
      {"focus loss releases the held modifiers", "00000409", "d11 D12 d10 loss loss", "ffe3+ ffea+ ffe1+ ffe3- ffea- ffe1-"},
      {"focus back with ctrl still held presses it again", "00000409", "d11 loss L11 La2 gain", "ffe3+ ffe3- ffe3+"},
      {"focus back after alt was released there", "00000409", "d12 gain", "ffe9+ ffe9-"},
  };
  // In "d11 loss L11 La2 gain" the loss releases Ctrl, and the gain presses it again because the
  // key state shows it down; in "d12 gain" the state shows Alt up, so the gain releases it.
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.layout, c.script), c.sent) << c.name;
  }
}

}  // namespace
