// The global atom table: a string gets a number from 0xC000 on, counted per addition, and keeps
// it until it was deleted as often as added.
#include <map>
#include <mutex>
#include <cwchar>
#include <string>

#include "text_internal.h"
#include "win32/kernel.h"

namespace {

constexpr ATOM kFirstAtom = 0xC000;

struct Entry {
  ATOM atom;
  int count;
};

struct AtomTable {
  std::mutex lock;
  std::map<std::wstring, Entry> byText;  // folded text
  std::map<ATOM, std::wstring> byAtom;
  unsigned next = kFirstAtom;
};

AtomTable& Table() {
  static AtomTable table;
  return table;
}

// A text that names an atom of its own ("#49153") or a number below 0xC000 is not stored.
bool IsUsable(LPCWSTR text) {
  return text && reinterpret_cast<uintptr_t>(text) >= 0x10000 && *text && std::wcslen(text) <= 255;
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR text) {
  if (!IsUsable(text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  AtomTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const std::wstring key = win32::FoldCase(text);
  auto it = table.byText.find(key);
  if (it != table.byText.end()) {
    ++it->second.count;
    return it->second.atom;
  }
  // Numbers of deleted atoms come back before the table is full.
  unsigned candidate = table.next;
  for (unsigned tries = 0; tries < 0x4000 && table.byAtom.count(static_cast<ATOM>(candidate)); ++tries) {
    candidate = candidate >= 0xFFFF ? kFirstAtom : candidate + 1;
  }
  if (table.byAtom.count(static_cast<ATOM>(candidate))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const ATOM atom = static_cast<ATOM>(candidate);
  table.next = candidate >= 0xFFFF ? kFirstAtom : candidate + 1;
  table.byText[key] = Entry{atom, 1};
  table.byAtom[atom] = key;
  return atom;
}

ATOM GlobalFindAtomW(LPCWSTR text) {
  if (!IsUsable(text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  AtomTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.byText.find(win32::FoldCase(text));
  if (it == table.byText.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return it->second.atom;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  AtomTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.byAtom.find(atom);
  if (it == table.byAtom.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  auto entry = table.byText.find(it->second);
  if (--entry->second.count <= 0) {
    table.byText.erase(entry);
    table.byAtom.erase(it);
  }
  return 0;
}
