/*
 * Translates Windows key events into X keysyms and hands them to the listener. processKeyEvent()
 * first records the key in the viewer and server states, then tries the fixed key map, and only
 * then asks the keyboard layout for characters. A dead key sends nothing itself: it sets
 * m_allowProcessCharEvent, and processCharEvent() later sends the composed character. Output
 * passes through sendKeySym(), which may turn Alt into Meta, or straight through sendKeySymRaw().
 * The focus handlers use the server state to find which modifiers to press or release.
 */
#include "viewer/ui/RfbKeySym.h"

#include <cstring>
#include <initializer_list>

#include "windows.h"

namespace {

// Keysym values fixed by the X11 protocol; the remote side interprets these exact numbers.
constexpr uint32_t kXkControlL = 0xFFE3;
constexpr uint32_t kXkAltL = 0xFFE9;
constexpr uint32_t kXkAltR = 0xFFEA;
constexpr uint32_t kXkMetaL = 0xFFE7;
constexpr uint32_t kXkMetaR = 0xFFE8;
constexpr uint32_t kXkDelete = 0xFFFF;
constexpr uint32_t kXkReturn = 0xFF0D;
constexpr uint32_t kXkKpEnter = 0xFF8D;

// Bits of a key message's lParam: bit 24 marks an extended key, such as right Ctrl, right Alt or
// keypad Enter, and bit 31 is set when the key goes up.
constexpr unsigned int kExtendedKeyBit = 1u << 24;
constexpr unsigned int kKeyUpBit = 1u << 31;

// The sided form of a generic modifier, by the extended-key bit.
unsigned char sidedKey(unsigned char virtKey, bool extended) {
  switch (virtKey) {
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    case VK_SHIFT:
      return extended ? VK_RSHIFT : VK_LSHIFT;
    default:
      return virtKey;
  }
}

// A generic modifier counts as its left form in the server's state.
unsigned char leftForm(unsigned char virtKey) { return sidedKey(virtKey, false); }

}  // namespace

RfbKeySym::RfbKeySym(RfbKeySymListener* listener, LogWriter* log) : m_listener(listener), m_log(log) {}

RfbKeySym::~RfbKeySym() {}

// Only records; sending is up to the caller. 0x80 is the same "down" bit that Windows uses in its
// key state arrays.
void RfbKeySym::setServerState(unsigned char virtKey, bool down) {
  m_serverKeyState[virtKey] = down ? 0x80 : 0;
}

void RfbKeySym::processKeyEvent(unsigned short virtKey, unsigned int addKeyData) {
  m_log->logDebug(L"processKeyEvent() function called: virtKey = %#4.4x, addKeyData = %#x", virtKey, addKeyData);
  // Returns before either state is touched, so a Win key pressed here is not recorded as held.
  if (virtKey == VK_LWIN || virtKey == VK_RWIN) {
    m_log->logDebug(L"Ignoring the Win key event");
    return;
  }
  unsigned char key = static_cast<unsigned char>(virtKey & 0xFF);
  bool down = (addKeyData & kKeyUpBit) == 0;
  m_log->logDebug(L"down = %u", down ? 1u : 0u);
  // Taken before this event is recorded, so for a modifier's own press these show the situation
  // just before it.
  bool ctrl = serverHolds(VK_LCONTROL) || serverHolds(VK_RCONTROL);
  bool alt = serverHolds(VK_LMENU) || serverHolds(VK_RMENU);
  bool shift = serverHolds(VK_LSHIFT) || serverHolds(VK_RSHIFT);
  bool capsToggled = (GetKeyState(VK_CAPITAL) & 1) != 0;
  m_log->logDebug(L"ctrl = %u, alt = %u, shift = %u, caps toggled = %u", ctrl ? 1u : 0u, alt ? 1u : 0u,
                  shift ? 1u : 0u, capsToggled ? 1u : 0u);

  m_viewerKeyState[key] = down ? 0x80 : 0;
  // ToUnicodeEx reads the low bit of Caps Lock as its toggle and the high bit of other keys as
  // "down", so the toggle replaces whatever was stored for the key itself.
  m_viewerKeyState[VK_CAPITAL] = capsToggled ? 1 : 0;

  bool extended = (addKeyData & kExtendedKeyBit) != 0;
  unsigned char sided = sidedKey(key, extended);
  // True only for the generic Ctrl, Alt and Shift codes. Both the generic and the sided entry are
  // kept for the viewer, while the server state gets the sided one alone.
  if (sided != key) {
    m_viewerKeyState[sided] = down ? 0x80 : 0;
    setServerState(sided, down);
  }

  uint32_t keySym = 0;
  // Keys found in the map skip the layout. Both Enter keys share one virtual key, so the extended
  // bit turns 0xFF0D into 0xFF8D for the keypad one.
  if (m_keyMap.virtualKeyToKeySym(sided, &keySym)) {
    if (keySym == kXkReturn && extended) keySym = kXkKpEnter;
    m_log->logDebug(L"The key has been mapped to the %#4.4x rfb symbol", keySym);
    sendKeySym(keySym, down);
    return;
  }

  wchar_t chars[20];
  HKL layout = GetKeyboardLayout(0);
  int count = ToUnicodeEx(key, 0, m_viewerKeyState, chars, 20, 0, layout);
  // A second call leaves the layout's dead-key state as it was before the key.
  if (count > 0) count = ToUnicodeEx(key, 0, m_viewerKeyState, chars, 20, 0, layout);
  m_log->logDebug(L"ToUnicodeEx() return %d", count);

  // -1 means a dead key. Its press waits for the character it will form, and its release sends
  // nothing.
  if (count == -1) {
    if (down) {
      m_log->logDebug(L"Dead key pressed, wait for a char event");
      m_allowProcessCharEvent = true;
    }
    return;
  }
  if (count < 0) return;

  if (count == 0) {
    m_log->logDebug(
        L"Was get a not printable symbol then try get a printable with turned off the ctrl and alt modifiers");
    // Ctrl with a digit, for example, may give no character. The retry works on a copy, so the
    // real modifier state survives, and the server still combines the plain digit with the Ctrl it
    // holds.
    unsigned char withoutCtrlAlt[256];
    memcpy(withoutCtrlAlt, m_viewerKeyState, sizeof(withoutCtrlAlt));
    for (unsigned char k : {VK_CONTROL, VK_MENU, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU}) withoutCtrlAlt[k] = 0;
    count = ToUnicodeEx(key, 0, withoutCtrlAlt, chars, 20, 0, layout);
    m_log->logDebug(L"ToUnicodeEx() without ctrl and alt return %d", count);
    if (count == 1) sendCharacter(static_cast<uint32_t>(chars[0]), down);
    return;
  }

  // After a dead key the layout's single character is left to the char event, which brings the
  // composed one: acute and then e arrive there as é. Sending here as well would type twice.
  if (count == 1 && m_allowProcessCharEvent) return;

  // Windows reports AltGr as Ctrl plus Alt. Both are lifted around the characters so the server
  // does not take them for a shortcut.
  bool altGr = ctrl && alt;
  const unsigned char heldModifiers[] = {VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};
  if (altGr) {
    m_log->logDebug(L"Release the ctrl and alt modifiers before send the key event(s)");
    for (unsigned char k : heldModifiers) {
      if (serverHolds(k)) sendVirtualKeySym(k, false);
    }
  }
  for (int i = 0; i < count && i < 20; ++i) {
    uint32_t character = static_cast<uint32_t>(chars[i]);
    // With Ctrl down the layout gives control codes, while the server, already holding Ctrl, needs
    // the plain key. Ctrl+C gives 3, sent as 99 (c), or with Shift as 67 (C); Ctrl+[ gives 27,
    // sent as 91 ([).
    if (ctrl && !alt && character < 32) {
      if (character >= 1 && character <= 26 && !shift) {
        m_log->logDebug(L"The %u char is a control symbol then it will be increased by 96 to %u", character,
                        character + 96);
        character += 96;
      } else {
        m_log->logDebug(L"The %u char is a control symbol then it will be increased by 64 to %u", character,
                        character + 64);
        character += 64;
      }
    }
    sendCharacter(character, down);
  }
  if (altGr) {
    m_log->logDebug(L"Restore the ctrl and alt modifiers after send the key event(s)");
    for (unsigned char k : heldModifiers) {
      // sendVirtualKeySym() does not change the server state, so this test still finds the
      // modifiers released above and presses just those again.
      if (serverHolds(k)) sendVirtualKeySym(k, true);
    }
  }
}

void RfbKeySym::processCharEvent(wchar_t charCode, unsigned int addKeyData) {
  if (!m_allowProcessCharEvent) return;
  m_log->logDebug(L"processCharEvent() function called with alowed processing: charCode = %#4.4x, addKeyData = %#x",
                  static_cast<unsigned int>(charCode), addKeyData);
  // One dead key allows one character. It is sent as a press and a release together, because no
  // key-up event will follow it here.
  m_allowProcessCharEvent = false;
  sendCharacter(static_cast<uint32_t>(charCode), true);
  sendCharacter(static_cast<uint32_t>(charCode), false);
}

void RfbKeySym::sendCharacter(uint32_t character, bool down) {
  uint32_t keySym = 0;
  m_keyMap.unicodeToKeySym(character, &keySym);
  m_log->logDebug(L"Sending the %#4.4x rfb symbol", keySym);
  sendKeySym(keySym, down);
}

void RfbKeySym::sendVirtualKeySym(unsigned char virtKey, bool down) {
  uint32_t keySym = virtKey;
  m_keyMap.virtualKeyToKeySym(virtKey, &keySym);
  sendKeySym(keySym, down);
}

void RfbKeySym::processFocusRestoration() {
  m_log->logDebug(L"Process focus restoration in the RfbKeySym class");
  unsigned char local[256];
  if (!GetKeyboardState(local)) return;
  const unsigned char keys[] = {VK_CONTROL, VK_RCONTROL, VK_LCONTROL, VK_MENU,  VK_LMENU,
                                VK_RMENU,   VK_SHIFT,    VK_RSHIFT,   VK_LSHIFT};
  // Each generic key stands before its left form for a reason. With only right Ctrl held,
  // VK_CONTROL first marks left Ctrl as down, and the later VK_LCONTROL entry releases it again.
  for (unsigned char key : keys) {
    bool down = (local[key] & 0x80) != 0;
    m_viewerKeyState[key] = down ? 0x80 : 0;
    unsigned char sided = leftForm(key);
    if (serverHolds(sided) != down) {
      sendVirtualKeySym(sided, down);
      setServerState(sided, down);
    }
  }
}

void RfbKeySym::processFocusLoss() {
  m_log->logDebug(L"Process focus loss in the RfbKeySym class");
  // The release goes out at once: waiting here would stall the window's thread, and the keys
  // pressed meanwhile go to the other window, not to this one.
  for (unsigned char key : {VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LSHIFT, VK_RSHIFT}) {
    if (serverHolds(key)) sendVirtualKeySym(key, false);
    m_serverKeyState[key] = 0;
    m_viewerKeyState[key] = 0;
  }
  // The generic codes are stored only in the viewer state, so there is nothing to release on the
  // server for them.
  for (unsigned char key : {VK_SHIFT, VK_CONTROL, VK_MENU}) m_viewerKeyState[key] = 0;
}

void RfbKeySym::sendCtrlAltDel() {
  // Modifiers the server holds are lifted so that they do not alter the combination. The server
  // state stays as it is, which lets the last loop press the same keys again.
  const unsigned char released[] = {VK_RWIN, VK_LWIN, VK_LSHIFT, VK_RSHIFT};
  for (unsigned char key : released) {
    if (serverHolds(key)) sendVirtualKeySym(key, false);
  }
  if (m_leftMetaIsPressed) sendKeySymRaw(kXkMetaL, false);
  if (m_rightMetaIsPressed) sendKeySymRaw(kXkMetaR, false);

  // Sent raw, since sendKeySym() would turn Alt into Meta while Scroll Lock is on.
  sendKeySymRaw(kXkControlL, true);
  sendKeySymRaw(kXkAltL, true);
  sendKeySymRaw(kXkDelete, true);
  sendKeySymRaw(kXkDelete, false);
  sendKeySymRaw(kXkAltL, false);
  sendKeySymRaw(kXkControlL, false);

  if (m_leftMetaIsPressed) sendKeySymRaw(kXkMetaL, true);
  if (m_rightMetaIsPressed) sendKeySymRaw(kXkMetaR, true);
  const unsigned char pressed[] = {VK_RSHIFT, VK_LSHIFT, VK_LWIN, VK_RWIN};
  for (unsigned char key : pressed) {
    if (serverHolds(key)) sendVirtualKeySym(key, true);
  }
}

void RfbKeySym::sendVirtualKey(unsigned char virtKey, bool down) {
  sendVirtualKeySym(virtKey, down);
  m_viewerKeyState[virtKey] = down ? 0x80 : 0;
  // The keysym sent is that of the given key, but a generic modifier is recorded as its left form,
  // the one serverHolds() is asked about.
  setServerState(leftForm(virtKey), down);
}

void RfbKeySym::sendKeySym(uint32_t keySym, bool down) {
  bool scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
  if (scrollLock && keySym == kXkAltL) {
    keySym = kXkMetaL;
    // The server state records Alt, not what it was sent as; this flag tells sendCtrlAltDel() that
    // Meta has to be lifted.
    m_leftMetaIsPressed = down;
  } else if (scrollLock && keySym == kXkAltR) {
    keySym = kXkMetaR;
    m_rightMetaIsPressed = down;
  }
  sendKeySymRaw(keySym, down);
}

void RfbKeySym::sendKeySymRaw(uint32_t keySym, bool down) { m_listener->onRfbKeySymEvent(keySym, down); }
