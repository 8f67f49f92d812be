// Turns the desktop window's key messages into X keysyms for the remote side. It keeps two key
// states: the viewer's (given to ToUnicodeEx) and which modifiers the server was last told are
// down, so that a modifier is never left held on the server and AltGr characters arrive without
// the Ctrl and Alt that Windows reports with them. Runs on the window's thread.
#pragma once
#include <cstdint>

#include "viewer/core/KeyMap.h"
#include "viewer/core/LogWriter.h"
#include "viewer/ui/RfbKeySymListener.h"

class RfbKeySym {
 public:
  RfbKeySym(RfbKeySymListener* listener, LogWriter* log);
  virtual ~RfbKeySym();
  RfbKeySym(const RfbKeySym&) = delete;
  RfbKeySym& operator=(const RfbKeySym&) = delete;

  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP: the virtual key and the key data (lParam).
  void processKeyEvent(unsigned short virtKey, unsigned int addKeyData);
  // WM_CHAR and WM_SYSCHAR: only the character that completes a dead key is sent from here.
  void processCharEvent(wchar_t charCode, unsigned int addKeyData);
  // WM_SETFOCUS: modifiers held or released while away are brought in line with the server.
  void processFocusRestoration();
  // WM_KILLFOCUS: every modifier the server holds is released.
  void processFocusLoss();
  void sendCtrlAltDel();
  // For the frame's Ctrl+Esc and Ctrl/Alt lock commands.
  void sendVirtualKey(unsigned char virtKey, bool down);

 protected:
  // Alt is sent as Meta while Scroll Lock is on.
  virtual void sendKeySym(uint32_t keySym, bool down);
  virtual void sendKeySymRaw(uint32_t keySym, bool down);

 private:
  bool serverHolds(unsigned char virtKey) const { return (m_serverKeyState[virtKey] & 0x80) != 0; }
  void setServerState(unsigned char virtKey, bool down);
  void sendVirtualKeySym(unsigned char virtKey, bool down);
  void sendCharacter(uint32_t character, bool down);

  RfbKeySymListener* m_listener;
  LogWriter* m_log;
  KeyMap m_keyMap;
  unsigned char m_viewerKeyState[256] = {};
  unsigned char m_serverKeyState[256] = {};
  bool m_leftMetaIsPressed = false;
  bool m_rightMetaIsPressed = false;
  bool m_allowProcessCharEvent = false;
};
