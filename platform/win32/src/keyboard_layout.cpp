// The keyboard layouts of the headless layer: per thread, the active layout, the toggle keys and
// the dead key waiting for the next key; per layout, a table of the characters of each key.
#include <cwchar>
#include <map>
#include <set>

#include "window_internal.h"
#include "win32/keyboard.h"
#include "platform/win32/standin/testkeyboard.h"

namespace {

// Translates virtual keys to characters for a US and a German layout. Each layout is a table built
// once, on first use, and then shared read-only by all threads; the active layout, toggled keys
// and pending dead key belong to each thread. GetKeyboardState builds the 256-byte state that
// ToUnicodeEx expects. ToUnicodeEx picks a character from the key's row by the modifiers in that
// state, then combines it with the dead key left by an earlier call.
HKL const kUsLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
HKL const kGermanLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04070407));

thread_local HKL t_layout = kUsLayout;
thread_local std::set<int> t_toggled;
thread_local wchar_t t_deadKey = 0;

// The characters of one key: plain, with Shift and with AltGr (Ctrl+Alt); 0 for none. A dead key
// is marked, and composes with the next character.
struct KeyRow {
  wchar_t plain, shifted, altGr;
  bool deadPlain = false, deadShifted = false;
};

using Layout = std::map<UINT, KeyRow>;

// Overwrites the whole row of every letter, AltGr included, so it has to run before a layout sets
// its own AltGr letters.
void AddLetters(Layout& layout, bool swapYZ) {
  for (UINT vk = 'A'; vk <= 'Z'; ++vk) {
    wchar_t upper = static_cast<wchar_t>(vk);
    if (swapYZ && vk == 'Y') upper = L'Z';
    if (swapYZ && vk == 'Z') upper = L'Y';
    // Lower-case ASCII letters lie 32 above the upper-case ones: 65 'A' gives 97 'a'.
    layout[vk] = {static_cast<wchar_t>(upper + 32), upper, 0};
  }
  layout[VK_SPACE] = {L' ', L' ', 0};
}

const Layout& UsLayout() {
  static const Layout layout = [] {
    Layout l;
    AddLetters(l, false);
    // Indexed by digit, so the string starts with the character of Shift+0.
    const wchar_t* shiftedDigits = L")!@#$%^&*(";
    for (UINT d = 0; d < 10; ++d) l['0' + d] = {static_cast<wchar_t>(L'0' + d), shiftedDigits[d], 0};
    l[VK_OEM_1] = {L';', L':', 0};
    l[VK_OEM_PLUS] = {L'=', L'+', 0};
    l[VK_OEM_COMMA] = {L',', L'<', 0};
    l[VK_OEM_MINUS] = {L'-', L'_', 0};
    l[VK_OEM_PERIOD] = {L'.', L'>', 0};
    l[VK_OEM_2] = {L'/', L'?', 0};
    l[VK_OEM_3] = {L'`', L'~', 0};
    l[VK_OEM_4] = {L'[', L'{', 0};
    l[VK_OEM_5] = {L'\\', L'|', 0};
    l[VK_OEM_6] = {L']', L'}', 0};
    l[VK_OEM_7] = {L'\'', L'"', 0};
    return l;
  }();
  return layout;
}

const Layout& GermanLayout() {
  static const Layout layout = [] {
    Layout l;
    AddLetters(l, true);
    const wchar_t* shiftedDigits = L"=!\"\x00a7$%&/()";
    // Holds embedded zeros for digits without an AltGr character, so it can be indexed but not
    // measured or searched as a string. Digit 7 gives '{', digit 1 nothing.
    const wchar_t* altGrDigits = L"}\0\x00b2\x00b3\0\0\0{[]";
    for (UINT d = 0; d < 10; ++d) {
      l['0' + d] = {static_cast<wchar_t>(L'0' + d), shiftedDigits[d], altGrDigits[d]};
    }
    l['Q'].altGr = L'@';
    l['E'].altGr = L'\x20ac';
    l['M'].altGr = L'\x00b5';
    l[VK_OEM_1] = {L'\x00fc', L'\x00dc', 0};
    l[VK_OEM_PLUS] = {L'+', L'*', L'~'};
    l[VK_OEM_COMMA] = {L',', L';', 0};
    l[VK_OEM_MINUS] = {L'-', L'_', 0};
    l[VK_OEM_PERIOD] = {L'.', L':', 0};
    l[VK_OEM_2] = {L'#', L'\'', 0};
    l[VK_OEM_3] = {L'\x00f6', L'\x00d6', 0};
    l[VK_OEM_4] = {L'\x00df', L'?', L'\\'};
    // The two flags mark the plain and the shifted character as dead: here ^ waits for the next
    // key, while the degree sign is typed at once.
    l[VK_OEM_5] = {L'^', L'\x00b0', 0, true, false};
    l[VK_OEM_6] = {L'\x00b4', L'`', 0, true, true};
    l[VK_OEM_7] = {L'\x00e4', L'\x00c4', 0};
    l[VK_OEM_102] = {L'<', L'>', L'|'};
    return l;
  }();
  return layout;
}

// Null for a handle that is neither layout; callers use this as their validity check.
const Layout* LayoutOf(HKL layout) {
  if (layout == kUsLayout) return &UsLayout();
  if (layout == kGermanLayout) return &GermanLayout();
  return nullptr;
}

// The character a dead key and the next character make; 0 when they make none.
wchar_t Compose(wchar_t dead, wchar_t next) {
  struct Row {
    wchar_t dead;
    const wchar_t* bases;
    const wchar_t* composed;
  } static const rows[] = {
      {L'^', L"aeiouAEIOU", L"\x00e2\x00ea\x00ee\x00f4\x00fb\x00c2\x00ca\x00ce\x00d4\x00db"},
      {L'\x00b4', L"aeiouyAEIOUY", L"\x00e1\x00e9\x00ed\x00f3\x00fa\x00fd\x00c1\x00c9\x00cd\x00d3\x00da\x00dd"},
      {L'`', L"aeiouAEIOU", L"\x00e0\x00e8\x00ec\x00f2\x00f9\x00c0\x00c8\x00cc\x00d2\x00d9"},
  };
  // A dead key followed by a space gives the accent itself.
  if (next == L' ') return dead;
  for (const Row& row : rows) {
    if (row.dead != dead) continue;
    const wchar_t* at = wcschr(row.bases, next);
    // bases and composed run in parallel and must keep the same length and order: ^ with e finds
    // index 1, which is ê.
    if (at != nullptr) return row.composed[at - row.bases];
  }
  return 0;
}

bool Down(const BYTE* state, int vk) { return (state[vk] & 0x80) != 0; }

// The terminator is written only when there is room: one character fills a buffer of size 1 and
// gets none.
int Put(LPWSTR buffer, int size, const wchar_t* chars, int count) {
  for (int i = 0; i < count && i < size; ++i) buffer[i] = chars[i];
  if (count < size) buffer[count] = L'\0';
  return count;
}

}  // namespace

namespace win32::testkeyboard {

void SetKeyToggled(int virtualKey, bool on) {
  if (on) {
    // Masked to 0-255, the range of indices that GetKeyboardState asks about.
    t_toggled.insert(virtualKey & 0xFF);
  } else {
    t_toggled.erase(virtualKey & 0xFF);
  }
}

bool IsKeyToggled(int virtualKey) { return t_toggled.count(virtualKey & 0xFF) != 0; }

}  // namespace win32::testkeyboard

HKL LoadKeyboardLayoutW(LPCWSTR id, UINT flags) {
  HKL layout = nullptr;
  if (id != nullptr && wcscmp(id, L"00000409") == 0) layout = kUsLayout;
  if (id != nullptr && wcscmp(id, L"00000407") == 0) layout = kGermanLayout;
  if (layout == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & KLF_ACTIVATE) t_layout = layout;
  return layout;
}

HKL ActivateKeyboardLayout(HKL layout, UINT) {
  if (LayoutOf(layout) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HKL previous = t_layout;
  t_layout = layout;
  // Otherwise an accent begun in the old layout would combine with the first key of the new one.
  t_deadKey = 0;
  return previous;
}

HKL GetKeyboardLayout(DWORD) { return t_layout; }

BOOL GetKeyboardLayoutNameW(LPWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const wchar_t* id = t_layout == kGermanLayout ? L"00000407" : L"00000409";
  // The name takes nine wide characters with its terminator, and the caller's buffer must hold
  // them.
  wcscpy(name, id);
  return TRUE;
}

BOOL GetKeyboardState(PBYTE state) {
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int vk = 0; vk < 256; ++vk) {
    // Bit 0x80 means the key is down and bit 0x01 that it is toggled, the two bits ToUnicodeEx
    // tests.
    BYTE value = (GetKeyState(vk) & 0x8000) ? 0x80 : 0;
    if (win32::testkeyboard::IsKeyToggled(vk)) value |= 0x01;
    state[vk] = value;
  }
  return TRUE;
}

// Returns 0 for no character, 1 for one, 2 when a dead key and the next character did not combine,
// and -1 for a dead key, whose accent is still put in the buffer.
int ToUnicodeEx(UINT virtualKey, UINT, const BYTE* keyState, LPWSTR buffer, int bufferSize, UINT, HKL layout) {
  const Layout* table = LayoutOf(layout);
  if (table == nullptr || keyState == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
  auto row = table->find(virtualKey & 0xFF);
  // Keys without a row, such as Shift, leave before the pending dead key is touched. So ^ followed
  // by Shift+E still gives Ê.
  if (row == table->end()) return 0;

  bool shift = Down(keyState, VK_SHIFT) || Down(keyState, VK_LSHIFT) || Down(keyState, VK_RSHIFT);
  bool ctrl = Down(keyState, VK_CONTROL) || Down(keyState, VK_LCONTROL) || Down(keyState, VK_RCONTROL);
  bool alt = Down(keyState, VK_MENU) || Down(keyState, VK_LMENU) || Down(keyState, VK_RMENU);
  bool caps = (keyState[VK_CAPITAL] & 0x01) != 0;
  bool letter = virtualKey >= 'A' && virtualKey <= 'Z';

  wchar_t ch = 0;
  bool dead = false;
  // Ctrl and Alt together count as AltGr, so this has to be tested before Ctrl alone.
  if (ctrl && alt) {
    ch = row->second.altGr;
  } else if (ctrl) {
    // Ctrl makes control characters of the letters and of the bracket keys; nothing of the rest.
    if (letter) ch = static_cast<wchar_t>(row->second.shifted - L'A' + 1);
    if (row->second.plain == L'[' || row->second.plain == L'\\' || row->second.plain == L']') {
      // Control codes lie 0x40 below their characters: '[' is 0x5B and gives 0x1B. In the same way
      // Ctrl+C gives 3.
      ch = static_cast<wchar_t>(row->second.plain - 0x40);
    }
    if (virtualKey == VK_SPACE) ch = L' ';
  } else {
    // Shift and Caps Lock cancel each other on a letter; other keys follow Shift alone.
    bool upper = letter ? (shift != caps) : shift;
    ch = upper ? row->second.shifted : row->second.plain;
    dead = upper ? row->second.deadShifted : row->second.deadPlain;
  }
  if (ch == 0) return 0;

  // A released key is translated but neither starts nor ends a dead-key sequence.
  if (!Down(keyState, static_cast<int>(virtualKey & 0xFF))) {
    Put(buffer, bufferSize, &ch, 1);
    return dead ? -1 : 1;
  }
  if (t_deadKey != 0) {
    wchar_t pending = t_deadKey;
    // Cleared before composing, so a second dead key ends the sequence instead of starting
    // another: ^ twice gives "^^" and returns 2, as ^ then x gives "^x".
    t_deadKey = 0;
    wchar_t composed = dead ? 0 : Compose(pending, ch);
    if (composed != 0) return Put(buffer, bufferSize, &composed, 1);
    const wchar_t both[2] = {pending, ch};
    return Put(buffer, bufferSize, both, 2);
  }
  if (dead) {
    t_deadKey = ch;
    Put(buffer, bufferSize, &ch, 1);
    return -1;
  }
  return Put(buffer, bufferSize, &ch, 1);
}
