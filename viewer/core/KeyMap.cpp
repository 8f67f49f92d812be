#include "viewer/core/KeyMap.h"

namespace {

// Searched in this order; the first match wins (the "either side" modifier codes come after the
// left and right ones).
const KeyMap::VirtualKeyRow kVirtualKeys[] = {
    {0xA0, 0xFFE1}, {0xA1, 0xFFE2}, {0x10, 0xFFE1},                   // Shift left, right, either
    {0xA2, 0xFFE3}, {0xA3, 0xFFE4}, {0x11, 0xFFE3},                   // Control
    {0xA4, 0xFFE9}, {0xA5, 0xFFEA}, {0x12, 0xFFE9},                   // Alt
    {0x25, 0xFF51}, {0x26, 0xFF52}, {0x27, 0xFF53}, {0x28, 0xFF54},   // Left, Up, Right, Down
    {0x09, 0xFF09}, {0x08, 0xFF08}, {0x0D, 0xFF0D},                   // Tab, Backspace, Enter
    {0x2B, 0xFF62}, {0x13, 0xFF13}, {0x1B, 0xFF1B}, {0x0C, 0xFF0B},   // Execute, Pause, Escape, Clear
    {0x2E, 0xFFFF},                                                   // Delete
    {0x24, 0xFF50}, {0x21, 0xFF55}, {0x22, 0xFF56}, {0x23, 0xFF57},   // Home, Page Up, Page Down, End
    {0x29, 0xFF60}, {0x2C, 0xFF61}, {0x2D, 0xFF63}, {0x2F, 0xFF6A},   // Select, Print Screen, Insert, Help
    {0x03, 0xFF6B},                                                   // Cancel (Break)
    {0x6A, 0xFFAA}, {0x6B, 0xFFAB}, {0x6C, 0xFFAC}, {0x6D, 0xFFAD},   // Keypad * + separator -
    {0x6E, 0xFFAE}, {0x6F, 0xFFAF},                                   // Keypad . /
    {0x60, 0xFFB0}, {0x61, 0xFFB1}, {0x62, 0xFFB2}, {0x63, 0xFFB3},   // Keypad 0-9
    {0x64, 0xFFB4}, {0x65, 0xFFB5}, {0x66, 0xFFB6}, {0x67, 0xFFB7},
    {0x68, 0xFFB8}, {0x69, 0xFFB9},
    {0x70, 0xFFBE}, {0x71, 0xFFBF}, {0x72, 0xFFC0}, {0x73, 0xFFC1},   // F1-F24
    {0x74, 0xFFC2}, {0x75, 0xFFC3}, {0x76, 0xFFC4}, {0x77, 0xFFC5},
    {0x78, 0xFFC6}, {0x79, 0xFFC7}, {0x7A, 0xFFC8}, {0x7B, 0xFFC9},
    {0x7C, 0xFFCA}, {0x7D, 0xFFCB}, {0x7E, 0xFFCC}, {0x7F, 0xFFCD},
    {0x80, 0xFFCE}, {0x81, 0xFFCF}, {0x82, 0xFFD0}, {0x83, 0xFFD1},
    {0x84, 0xFFD2}, {0x85, 0xFFD3}, {0x86, 0xFFD4}, {0x87, 0xFFD5},
    {0x5B, 0xFFEB}, {0x5C, 0xFFEC}, {0x5D, 0xFF67},                   // Windows left, right, Applications
};

// X keysyms of characters outside Latin-1, sorted by keysym.
const KeyMap::KeySymRow kKeySyms[] = {
#include "viewer/core/keysym_table.inc"
};

const uint32_t kDirectUnicodeKeySym = 0x1000000;

}  // namespace

KeyMap::KeyMap() = default;

KeyMap::~KeyMap() = default;

bool KeyMap::virtualKeyToKeySym(unsigned int virtualKey, uint32_t* keySym) const {
  uint8_t code = static_cast<uint8_t>(virtualKey & 0xFF);
  for (const VirtualKeyRow& row : kVirtualKeys) {
    if (row.virtualKey == code) {
      *keySym = row.keySym;
      return true;
    }
  }
  return false;
}

bool KeyMap::unicodeToKeySym(uint32_t character, uint32_t* keySym) const {
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
    *keySym = character;
    return true;
  }
  for (const KeySymRow& row : kKeySyms) {
    if (row.codePoint == character) {
      *keySym = row.keySym;
      return true;
    }
  }
  *keySym = kDirectUnicodeKeySym + character;
  return true;
}

const KeyMap::VirtualKeyRow* KeyMap::virtualKeyTable(size_t* count) {
  *count = sizeof(kVirtualKeys) / sizeof(kVirtualKeys[0]);
  return kVirtualKeys;
}

const KeyMap::KeySymRow* KeyMap::keySymTable(size_t* count) {
  *count = sizeof(kKeySyms) / sizeof(kKeySyms[0]);
  return kKeySyms;
}
