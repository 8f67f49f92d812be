/*
 * Looks strings up in the string table resources of the running executable, reading the raw blocks
 * itself and holding the lock for the whole lookup.
 */
#include "viewer/core/ResourceLoader.h"

#include <string>

#include "platform/base/utf.h"
#include "viewer/core/AutoLock.h"

ResourceLoader::ResourceLoader() : m_instance(GetModuleHandleW(nullptr)) {}

ResourceLoader* ResourceLoader::getInstance() {
  static ResourceLoader* instance = new ResourceLoader;  // lives as long as the process
  return instance;
}

void ResourceLoader::loadString(UINT id, StringStorage* out) {
  AutoLock guard(&m_lock);
  out->setString(L"(Undef)");
  // String tables come in blocks of sixteen numbered from 1: id 35 is in block 35 / 16 + 1 = 3,
  // behind 35 % 16 = 3 entries to skip.
  HRSRC block = FindResourceW(m_instance, MAKEINTRESOURCEW(id / 16 + 1), RT_STRING);
  if (!block) return;
  HGLOBAL loaded = LoadResource(m_instance, block);
  const unsigned char* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  size_t size = SizeofResource(m_instance, block);
  if (!bytes) return;
  // Sixteen entries, each a 16-bit count of UTF-16 units followed by the units.
  size_t at = 0;
  for (UINT skip = id % 16; skip > 0; --skip) {
    // The checks in each round keep at from passing size, so size - at cannot wrap.
    if (size - at < 2) return;
    size_t units = bytes[at] | (bytes[at + 1] << 8);
    if ((size - at - 2) / 2 < units) return;
    at += 2 + units * 2;
  }
  if (size - at < 2) return;
  size_t units = bytes[at] | (bytes[at + 1] << 8);
  if ((size - at - 2) / 2 < units) return;
  std::wstring text = utf::WideFromUtf16Le(reinterpret_cast<const char*>(bytes + at + 2), units * 2);
  out->setString(text.c_str());
}
