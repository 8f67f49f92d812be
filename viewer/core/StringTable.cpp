/*
 * Looks texts up in a process-wide map under one lock, loading each on its first request.
 */
#include "viewer/core/StringTable.h"

#include <map>
#include <mutex>

#include "viewer/core/ResourceLoader.h"

namespace {

std::mutex g_lock;

std::map<UINT, StringStorage>& strings() {
  static std::map<UINT, StringStorage>* table = new std::map<UINT, StringStorage>;  // never destroyed
  return *table;
}

}  // namespace

const wchar_t* StringTable::getString(UINT id) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = strings().find(id);
  if (it == strings().end()) {
    StringStorage text;
    ResourceLoader::getInstance()->loadString(id, &text);
    // Later insertions do not move a std::map's entries, and none is changed or erased here, so
    // the pointer outlives the lock.
    it = strings().emplace(id, text).first;
  }
  return it->second.getString();
}
