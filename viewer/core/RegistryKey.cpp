/*
 * Wraps one Windows registry key handle and reads or writes the values below it. open() gets the
 * handle, and the value methods work on it, returning false when no key is open or the registry
 * call fails. A getter fills its output only on success, so a caller can preset a default.
 */
#include "viewer/core/RegistryKey.h"

#include <cstring>
#include <vector>

namespace {

// The registry hands string sizes in bytes; more than this is not a value the viewer wrote.
const DWORD kMaxStringBytes = 1u << 20;

}  // namespace

RegistryKey::RegistryKey() = default;

RegistryKey::RegistryKey(HKEY root, const wchar_t* path, bool createIfMissing, REGSAM access) {
  open(root, path, createIfMissing, access);
}

// With a null or closed parent nothing is opened, and isOpened() stays false.
RegistryKey::RegistryKey(const RegistryKey* parent, const wchar_t* path, bool createIfMissing, REGSAM access) {
  if (parent && parent->isOpened()) open(parent->getHKEY(), path, createIfMissing, access);
}

RegistryKey::~RegistryKey() { close(); }

bool RegistryKey::open(HKEY root, const wchar_t* path, bool createIfMissing, REGSAM access) {
  // Has to run before m_root changes, because close() compares the old handle with the old root.
  close();
  m_root = root;
  m_path.setString(path);
  HKEY key = nullptr;
  LONG result = createIfMissing ? RegCreateKeyExW(root, m_path.getString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  access, nullptr, &key, nullptr)
                                : RegOpenKeyExW(root, m_path.getString(), 0, access, &key);
  if (result != ERROR_SUCCESS) return false;
  m_key = key;
  return true;
}

void RegistryKey::close() {
  // An empty path below a predefined root can yield the root's own handle, which is not this
  // object's to close.
  if (m_key && m_key != m_root) RegCloseKey(m_key);
  m_key = nullptr;
}

bool RegistryKey::getValueAsString(const wchar_t* name, StringStorage* out) const {
  if (!m_key) return false;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // Checked before the buffer is allocated, so a huge stored size costs no memory.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxStringBytes) return false;
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  // The last element is kept out of the size offered, so the text ends in a zero even if the
  // stored value has none. A 10-byte value gives 6 elements and a room of 10 bytes.
  DWORD room = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &room) != ERROR_SUCCESS) {
    return false;
  }
  out->setString(text.data());
  return true;
}

bool RegistryKey::getValueAsInt32(const wchar_t* name, int32_t* out) const {
  if (!m_key) return false;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_DWORD || size != sizeof(value)) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool RegistryKey::getValueAsBinary(const wchar_t* name, void* buffer, size_t* size) const {
  if (!m_key) return false;
  DWORD type = 0;
  // On entry *size is the room in buffer, and on success it becomes the bytes read.
  DWORD room = static_cast<DWORD>(*size);
  if (RegQueryValueExW(m_key, name, nullptr, &type, static_cast<LPBYTE>(buffer), &room) != ERROR_SUCCESS) return false;
  *size = room;
  return true;
}

bool RegistryKey::setValueAsString(const wchar_t* name, const wchar_t* value) {
  if (!m_key) return false;
  if (!value) value = L"";
  // The size is in bytes and counts the closing zero: "abc" is stored as 8 bytes.
  DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
  return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes) == ERROR_SUCCESS;
}

bool RegistryKey::setValueAsInt32(const wchar_t* name, int32_t value) {
  if (!m_key) return false;
  DWORD v = static_cast<DWORD>(value);
  return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS;
}

bool RegistryKey::setValueAsBinary(const wchar_t* name, const void* buffer, size_t size) {
  if (!m_key) return false;
  return RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(buffer), static_cast<DWORD>(size)) ==
         ERROR_SUCCESS;
}

bool RegistryKey::deleteValue(const wchar_t* name) {
  return m_key && RegDeleteValueW(m_key, name) == ERROR_SUCCESS;
}

bool RegistryKey::deleteSubKey(const wchar_t* name) {
  return m_key && RegDeleteKeyW(m_key, name) == ERROR_SUCCESS;
}
