/*
 * Serves resources from a table in memory that the program fills itself. AddResource and
 * AddStringResource store bytes under module, type and name; FindResourceW looks them up, and its
 * result passes through LoadResource to LockResource, which gives the bytes. The HRSRC and the
 * HGLOBAL are the same pointer to a Resource. One mutex guards the map.
 */
#include "platform/win32/standin/resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/utf.h"
#include "win32/errors.h"
#include "win32/process.h"

namespace {

struct Resource {
  std::vector<unsigned char> bytes;
};

// A resource's type or name: "#<number>" for an integer id, else the text itself.
std::wstring keyOf(LPCWSTR id) {
  // An integer id is a number in pointer form and must not be read as a string. Id 5 becomes "#5",
  // so the text "#5" finds the same resource.
  if (IS_INTRESOURCE(id)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id));
  return std::wstring(id);
}

struct Table {
  std::mutex lock;
  // (module, type, name) -> resource; entries are never removed, so their bytes stay valid.
  std::map<std::pair<HMODULE, std::pair<std::wstring, std::wstring>>, std::unique_ptr<Resource>> resources;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: resources stay valid during exit
  return *t;
}

// Adding and finding both go through here, so a null module and the program's own handle lead to
// the same entries.
HMODULE moduleOf(HMODULE module) { return module ? module : GetModuleHandleW(nullptr); }

// The caller must hold the table's lock; std::mutex cannot be taken twice by one thread, so it is
// not taken here.
Resource* findLocked(HMODULE module, LPCWSTR type, LPCWSTR name) {
  auto it = table().resources.find({moduleOf(module), {keyOf(type), keyOf(name)}});
  return it == table().resources.end() ? nullptr : it->second.get();
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(table().lock);
  // Type comes before name here, the reverse of this function's own parameters.
  Resource* found = findLocked(module, type, name);
  if (!found) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(found);
}

// Nothing is left to load, so the module is ignored and the handle is passed on as another type.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(resource);
}

LPVOID LockResource(HGLOBAL data) {
  if (!data) return nullptr;
  return reinterpret_cast<Resource*>(data)->bytes.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) return 0;
  return static_cast<DWORD>(reinterpret_cast<Resource*>(resource)->bytes.size());
}

namespace win32 {

void AddResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, DWORD size) {
  std::lock_guard<std::mutex> guard(table().lock);
  auto& slot = table().resources[{moduleOf(module), {keyOf(type), keyOf(name)}}];
  // Adding under an existing key refills the same Resource, so an HRSRC already handed out now
  // leads to the new bytes.
  if (!slot) slot.reset(new Resource);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  slot->bytes.assign(p, p + size);
}

void AddStringResource(HMODULE module, UINT id, LPCWSTR text) {
  // Strings are stored in blocks of 16, with block numbers starting at 1: id 37 goes to block 3,
  // entry 5.
  LPCWSTR blockName = MAKEINTRESOURCEW(id / 16 + 1);
  std::vector<std::u16string> entries(16);
  {
    // This scope gives the lock back before AddResource takes it again below.
    std::lock_guard<std::mutex> guard(table().lock);
    if (Resource* block = findLocked(module, RT_STRING, blockName)) {
      // Read the block back into its entries; a block made here is always well formed.
      const std::vector<unsigned char>& b = block->bytes;
      size_t at = 0;
      for (size_t i = 0; i < 16 && at + 2 <= b.size(); ++i) {
        size_t count = byte_order::LoadLe16(&b[at]);
        at += 2;
        for (size_t k = 0; k < count && at + 2 <= b.size(); ++k, at += 2) {
          entries[i].push_back(static_cast<char16_t>(byte_order::LoadLe16(&b[at])));
        }
      }
    }
  }
  std::u16string units = utf::Utf16FromWide(text ? std::wstring(text) : std::wstring());
  // The length is stored in 16 bits, so longer text is cut to 65535 units.
  if (units.size() > 0xFFFF) units.resize(0xFFFF);
  entries[id % 16] = units;
  std::vector<unsigned char> bytes;
  for (const std::u16string& e : entries) {
    // All 16 entries are written, an unused one as a zero length, since an entry is found by its
    // position. "Hi" takes 6 bytes: 2 for the length and 4 for its units.
    byte_order::AppendLe16(bytes, static_cast<uint16_t>(e.size()));
    for (char16_t u : e) byte_order::AppendLe16(bytes, u);
  }
  AddResource(module, RT_STRING, blockName, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace win32
