// Windows keys and characters to X keysyms for RFB key events.
#pragma once

#include <cstddef>
#include <cstdint>

class KeyMap {
 public:
  struct VirtualKeyRow {
    uint8_t virtualKey;
    uint32_t keySym;
  };
  struct KeySymRow {
    uint32_t keySym;
    uint32_t codePoint;
  };

  KeyMap();
  virtual ~KeyMap();

  // Keys without a character (modifiers, arrows, function keys, keypad); looks up the low byte of
  // the code. False when the key is not one of them: the caller translates its character instead.
  bool virtualKeyToKeySym(unsigned int virtualKey, uint32_t* keySym) const;
  // Latin-1 characters are their own keysyms; others come from the table (the lowest keysym of a
  // character listed more than once), or else 0x1000000 + the code point. Always true.
  bool unicodeToKeySym(uint32_t character, uint32_t* keySym) const;

  static const VirtualKeyRow* virtualKeyTable(size_t* count);
  static const KeySymRow* keySymTable(size_t* count);
};
