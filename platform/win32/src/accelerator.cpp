/*
 * Turns key presses into WM_COMMAND messages by way of accelerator tables. A table is built either
 * from a caller's array or from a resource, and both ways end in Keep, which enters the handle in
 * one process-wide set guarded by a mutex. Translation and destruction look the handle up in that
 * set before they touch the table.
 */
#include "win32/accelerator.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "win32/errors.h"
#include "win32/input.h"
#include "win32/windowpos.h"

struct HACCEL__ {
  std::vector<ACCEL> entries;
};

namespace {

// One entry of the resource compiler's table: flags (0x80 marks the last), key, command, padding.
struct ResourceEntry {
  WORD flags;
  WORD key;
  WORD cmd;
  WORD padding;
};
constexpr WORD kLastEntry = 0x80;
constexpr WPARAM kAcceleratorSource = 1;

std::mutex g_tablesLock;
std::set<HACCEL>& Tables() {
  static std::set<HACCEL> tables;
  return tables;
}

// Ownership passes from the unique_ptr to the set of raw handles; from here on
// DestroyAcceleratorTable is what frees the table.
HACCEL Keep(std::unique_ptr<HACCEL__> table) {
  std::lock_guard<std::mutex> guard(g_tablesLock);
  HACCEL handle = table.release();
  Tables().insert(handle);
  return handle;
}

bool Known(HACCEL table) {
  std::lock_guard<std::mutex> guard(g_tablesLock);
  return Tables().count(table) != 0;
}

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool Matches(const ACCEL& entry, const MSG& message) {
  if (entry.fVirt & FVIRTKEY) {
    if (message.wParam != entry.key) return false;
    // Modifiers must match exactly, both ways: an entry for Ctrl+S does not fire while Shift is
    // also down.
    return Down(VK_SHIFT) == ((entry.fVirt & FSHIFT) != 0) && Down(VK_CONTROL) == ((entry.fVirt & FCONTROL) != 0) &&
           Down(VK_MENU) == ((entry.fVirt & FALT) != 0);
  }
  return false;  // character accelerators would match WM_CHAR, which no table here uses
}

}  // namespace

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto table = std::make_unique<HACCEL__>();
  table->entries.assign(entries, entries + count);
  return Keep(std::move(table));
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, RT_ACCELERATOR);
  if (!found) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(instance, found)));
  const DWORD size = SizeofResource(instance, found);
  auto table = std::make_unique<HACCEL__>();
  // Stops at the marked last entry or where a whole 8-byte entry no longer fits: 20 bytes without
  // a mark yield two entries. A null pointer yields none and ends in the error below.
  for (DWORD at = 0; bytes && at + sizeof(ResourceEntry) <= size; at += sizeof(ResourceEntry)) {
    ResourceEntry entry;
    std::copy(bytes + at, bytes + at + sizeof entry, reinterpret_cast<unsigned char*>(&entry));
    // The mask drops the end mark, which belongs to the resource format and not to the modifier
    // flags.
    table->entries.push_back({static_cast<BYTE>(entry.flags & 0x7F), entry.key, entry.cmd});
    if (entry.flags & kLastEntry) break;
  }
  if (table->entries.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return Keep(std::move(table));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::mutex> guard(g_tablesLock);
  // Erasing comes before the delete, so a null or unregistered handle returns FALSE without being
  // freed.
  if (Tables().erase(table) == 0) return FALSE;
  delete table;
  return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message) {
  if (!window || !message || !Known(table)) return 0;
  if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return 0;
  for (const ACCEL& entry : table->entries) {
    if (!Matches(entry, *message)) continue;
    // The first matching entry wins, and the command is handled before this returns. The 1 tells
    // the message loop that the key is used up.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, kAcceleratorSource), 0);
    return 1;
  }
  return 0;
}
