// The registry calls over RegistryHive. A read loads the hive file afresh; a change loads,
// changes and replaces it while holding the hive's lock file, so that writers in other
// processes wait for each other and each sees the other's last change.
#include <cstdio>
#include <cstring>
#include <functional>

#include "files_internal.h"
#include "registry_internal.h"
#include "stored_document.h"
#include "text_internal.h"

namespace win32 {
namespace {

constexpr size_t kMaxHiveBytes = 64u << 20;
constexpr size_t kMaxValueNameChars = 16383;
// Lies above the 16 bits that Rights keeps, so Rights has to test for it by itself.
constexpr REGSAM kMaximumAllowed = 0x02000000u;

enum class HiveId { kLocalMachine, kCurrentUser };

const char* HiveName(HiveId id) { return id == HiveId::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

// Hive files and lock files share this folder. It is asked for again on each call, so a read as
// well as a change can be the first use of it.
std::string HiveFolder() {
  std::string folder = StateFolder() + "/registry";
  MakeFoldersBelow(StateFolder(), folder);
  return folder;
}

std::string HivePath(HiveId id) { return HiveFolder() + "/" + HiveName(id) + ".hive"; }

// What an opened HKEY stands for: a hive, a path and rights, not a pointer to a RegistryKey. Calls
// load their own copy of the hive, so a pointer would not outlive the call that made it. A key
// deleted meanwhile shows up as a path that is no longer found.
class RegistryKeyHandle : public KernelObject {
 public:
  RegistryKeyHandle(HiveId h, std::wstring p, REGSAM a) : hive(h), path(std::move(p)), access(a) {}
  HiveId hive;
  std::wstring path;
  REGSAM access;
};

// A copy of what the handle says, so the rest of a call treats the predefined roots and opened
// keys alike. An empty path is the hive's root.
struct KeyRef {
  HiveId hive = HiveId::kLocalMachine;
  std::wstring path;
  REGSAM access = KEY_ALL_ACCESS;
};

LONG Resolve(HKEY key, KeyRef& ref) {
  // The predefined keys are constants with no RegistryKeyHandle behind them, so they are matched
  // before the handle lookup and get full access.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    ref.hive = key == HKEY_LOCAL_MACHINE ? HiveId::kLocalMachine : HiveId::kCurrentUser;
    ref.path.clear();
    ref.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto handle = HandleAs<RegistryKeyHandle>(reinterpret_cast<HANDLE>(key));
  if (!handle) return ERROR_INVALID_HANDLE;
  ref.hive = handle->hive;
  ref.path = handle->path;
  ref.access = handle->access;
  return ERROR_SUCCESS;
}

// Turns the access a caller asks for into the specific bits that ResolveFor tests. The low 16 bits
// pass as they are; generic bits lie higher and are translated. For 0x02000000 the mask leaves 0
// and the last test supplies KEY_ALL_ACCESS.
REGSAM Rights(REGSAM sam) {
  REGSAM rights = sam & 0xFFFFu;
  if (sam & (GENERIC_READ | GENERIC_EXECUTE)) rights |= KEY_READ;
  if (sam & GENERIC_WRITE) rights |= KEY_WRITE;
  if (sam & (GENERIC_ALL | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
  return rights;
}

LONG JoinPath(const KeyRef& base, LPCWSTR subKey, std::wstring& full) {
  std::wstring sub;
  if (subKey && !NormalizeKeyPath(subKey, sub)) return ERROR_BAD_PATHNAME;
  // Both parts are normalized already, so one backslash between them is enough: "Software" with
  // "A\\B\" gives "Software\A\B". A null or empty subkey gives the base path itself.
  full = base.path.empty() ? sub : (sub.empty() ? base.path : base.path + L"\\" + sub);
  return ERROR_SUCCESS;
}

Loaded Load(HiveId id, RegistryHive& hive, int& err) {
  return LoadDocument("registry hive", HivePath(id), kMaxHiveBytes,
                      [&hive](const std::string& bytes, std::string& problem) { return hive.Parse(bytes, problem); }, err);
}

// Loads the hive for reading and checks that the key still exists.
LONG ReadHive(const KeyRef& ref, RegistryHive& hive, RegistryKey*& key) {
  int err = 0;
  // Only kFailed ends a read. After kCorrupt the call goes on with the hive that Parse left empty,
  // so a path below the root is then reported as deleted.
  if (Load(ref.hive, hive, err) == Loaded::kFailed) return static_cast<LONG>(ErrorFromErrno(err));
  key = nullptr;
  // The root is not stored in the hive, so it succeeds with a null key, and callers must test key
  // before they use it.
  if (ref.path.empty()) return ERROR_SUCCESS;
  key = hive.Find(ref.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Resolves a handle and checks that it was opened with the rights the call needs.
LONG ResolveFor(HKEY hKey, REGSAM needed, KeyRef& ref) {
  LONG rc = Resolve(hKey, ref);
  if (rc != ERROR_SUCCESS) return rc;
  // One shared bit is enough to pass, so needed has to be a single right, as it is in the calls
  // here.
  return (ref.access & needed) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The same, then loads the hive for reading.
LONG ReadKey(HKEY hKey, REGSAM needed, KeyRef& ref, RegistryHive& hive, RegistryKey*& key) {
  LONG rc = ResolveFor(hKey, needed, ref);
  if (rc != ERROR_SUCCESS) return rc;
  // key points into the caller's hive and is good only as long as that object lives.
  return ReadHive(ref, hive, key);
}

// Runs change on the current hive under the lock and stores the result when it reports a change.
using Change = std::function<LONG(RegistryHive&, bool& changed)>;

LONG Modify(HiveId id, const Change& change) {
  // Taken before the load and kept to the end of the function. If the load came first, two writers
  // could start from the same text and the later store would drop the earlier change.
  DocumentLock lock(HiveFolder() + "/" + HiveName(id) + ".lock");
  if (!lock.held()) return ERROR_CANTWRITE;  // without the lock another writer's change could be lost
  RegistryHive hive;
  int err = 0;
  Loaded loaded = Load(id, hive, err);
  // Stops before anything is stored: going on would replace a hive that could not be read with one
  // holding just this change.
  if (loaded == Loaded::kFailed) return static_cast<LONG>(ErrorFromErrno(err));
  if (loaded == Loaded::kCorrupt) hive = RegistryHive();
  bool changed = false;
  LONG rc = change(hive, changed);
  // An error from change, or changed left false, leaves the file as it was, even if the hive in
  // memory was touched.
  if (rc != ERROR_SUCCESS || !changed) return rc;
  if (!StoreDocument("registry hive", HivePath(id), loaded, hive.Serialize(), err)) {
    return static_cast<LONG>(ErrorFromErrno(err));
  }
  return ERROR_SUCCESS;
}

// The key a handle names inside a hive being changed, or the error for a deleted one.
LONG KeyIn(RegistryHive& hive, const KeyRef& ref, RegistryKey*& key) {
  // Find gives null for the root, so the root would come out as deleted here; callers turn it away
  // before they get this far.
  key = hive.Find(ref.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, bool create, PHKEY phkResult, LPDWORD disposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef base;
  LONG rc = Resolve(hKey, base);
  if (rc != ERROR_SUCCESS) return rc;
  std::wstring full;
  rc = JoinPath(base, lpSubKey, full);
  if (rc != ERROR_SUCCESS) return rc;

  bool created = false;
  if (create) {
    // The right is needed only to go below the handle's key. An empty subkey names that key itself
    // and merely opens it again.
    if (full != base.path && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    rc = Modify(base.hive, [&](RegistryHive& hive, bool& changed) -> LONG {
      // Checked under the lock and before Create, which makes missing parents and would otherwise
      // bring a deleted base key back.
      if (!base.path.empty() && !hive.Find(base.path)) return ERROR_KEY_DELETED;
      if (full.empty()) return ERROR_SUCCESS;
      if (hive.Find(full)) return ERROR_SUCCESS;
      // changed makes Modify store the hive; created outlives the callback and later picks the
      // disposition.
      created = changed = hive.Create(full);
      return ERROR_SUCCESS;
    });
  } else {
    RegistryHive hive;
    RegistryKey* key = nullptr;
    // Looks for the base key first, so a deleted base gives ERROR_KEY_DELETED while a missing
    // subkey gives ERROR_FILE_NOT_FOUND.
    rc = ReadHive(base, hive, key);
    if (rc == ERROR_SUCCESS && !full.empty() && !hive.Find(full)) rc = ERROR_FILE_NOT_FOUND;
  }
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  HANDLE handle = AddHandle(std::make_shared<RegistryKeyHandle>(base.hive, full, Rights(samDesired)));
  *phkResult = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

// The buffer rule of the byte answers: the size in any case, the bytes when they fit.
LONG CopyData(const RegistryValue& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // Set before the size is looked at, so the caller learns the type even when the answer is
  // ERROR_MORE_DATA.
  if (lpType) *lpType = value.type;
  if (!lpcbData) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (!lpData) {
    *lpcbData = size;
    return ERROR_SUCCESS;
  }
  // For a value of 10 bytes and a buffer of 4, the count becomes 10 and no byte is copied, so the
  // caller can retry with the right size.
  if (*lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(lpData, value.data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// The buffer rule of the name answers: a count in characters with room for the NUL.
LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD count) {
  // "abc" needs a count of 4; with 3 it fails. The count is left alone on failure, unlike in
  // CopyData, and on success it excludes the NUL.
  if (*count <= name.size()) return ERROR_MORE_DATA;
  name.copy(buffer, name.size());
  buffer[name.size()] = L'\0';
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace win32

using win32::KeyRef;
using win32::RegistryHive;
using win32::RegistryKey;
using win32::RegistryValue;

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  return win32::OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                     REGSAM samDesired, const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  // Null is refused here, though RegOpenKeyExW takes it as the key itself. An empty string is
  // accepted and opens the key again.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return win32::OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  RegistryHive hive;
  RegistryKey* key = nullptr;
  LONG rc = win32::ReadKey(hKey, KEY_QUERY_VALUE, ref, hive, key);
  if (rc != ERROR_SUCCESS) return rc;
  // A null name and "" both mean the unnamed value. key is null for the root, which then reports
  // the value as not found.
  RegistryValue* value = key ? key->FindValue(lpValueName ? lpValueName : L"") : nullptr;
  if (!value) return ERROR_FILE_NOT_FOUND;
  return win32::CopyData(*value, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::wstring name = lpValueName ? lpValueName : L"";
  // Parse refuses a whole file over one longer name, so such a name must not get into the hive.
  if (name.size() > win32::kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = win32::ResolveFor(hKey, KEY_SET_VALUE, ref);
  if (rc != ERROR_SUCCESS) return rc;
  if (ref.path.empty()) return ERROR_ACCESS_DENIED;  // the hive's root holds no values here
  // The bytes are taken as given: no NUL is added or looked for, whatever the type. Null data with
  // a zero count stores an empty value.
  const std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return win32::Modify(ref.hive, [&](RegistryHive& hive, bool& changed) -> LONG {
    RegistryKey* key = nullptr;
    LONG found = win32::KeyIn(hive, ref, key);
    if (found != ERROR_SUCCESS) return found;
    changed = true;
    // A value that exists under another spelling keeps its name and its place, so the indexes of
    // RegEnumValueW do not shift; a new one goes to the end.
    if (RegistryValue* value = key->FindValue(name)) {
      value->type = dwType;
      value->data = data;
    } else {
      key->values.push_back(RegistryValue{name, dwType, data});
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  const std::wstring name = lpValueName ? lpValueName : L"";
  KeyRef ref;
  LONG rc = win32::ResolveFor(hKey, KEY_SET_VALUE, ref);
  if (rc != ERROR_SUCCESS) return rc;
  if (ref.path.empty()) return ERROR_FILE_NOT_FOUND;
  return win32::Modify(ref.hive, [&](RegistryHive& hive, bool& changed) -> LONG {
    RegistryKey* key = nullptr;
    LONG found = win32::KeyIn(hive, ref, key);
    if (found != ERROR_SUCCESS) return found;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (win32::EqualNoCase(it->name, name)) {
        // Names are unique without regard to case, so one removal is enough, and returning at once
        // avoids using the iterator that erase made invalid. Later values move down one index.
        key->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  LONG rc = win32::Resolve(hKey, ref);
  if (rc != ERROR_SUCCESS) return rc;
  std::wstring full;
  rc = win32::JoinPath(ref, lpSubKey, full);
  if (rc != ERROR_SUCCESS) return rc;
  // An empty subkey on an opened key deletes that key. On a root it would mean the hive itself,
  // which is refused.
  if (full.empty()) return ERROR_ACCESS_DENIED;
  return win32::Modify(ref.hive, [&](RegistryHive& hive, bool& changed) -> LONG {
    if (!hive.Find(full)) return ERROR_FILE_NOT_FOUND;
    // Delete removes a single entry, so this test keeps subkeys from being left without their
    // parent.
    if (hive.HasSubkeys(full)) return ERROR_ACCESS_DENIED;
    changed = hive.Delete(full);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY hKey) {
  // These are not in the handle table, so closing them succeeds and does nothing.
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_USERS) {
    return ERROR_SUCCESS;
  }
  HANDLE handle = reinterpret_cast<HANDLE>(hKey);
  // The type is checked first, so a handle to some other kind of object is refused rather than
  // removed.
  if (!win32::HandleAs<win32::RegistryKeyHandle>(handle) || !win32::RemoveHandle(handle)) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  RegistryHive hive;
  RegistryKey* key = nullptr;
  LONG rc = win32::ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, ref, hive, key);
  if (rc != ERROR_SUCCESS) return rc;
  // The list is built anew from the file on each call, so an index can name another key once
  // subkeys were added or deleted in between.
  std::vector<std::wstring> names = hive.Subkeys(ref.path);
  if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
  rc = win32::CopyName(names[dwIndex], lpName, lpcchName);
  if (rc != ERROR_SUCCESS) return rc;
  // The hive keeps neither a class nor a write time, so these answers are empty and zero.
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = L'\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  RegistryHive hive;
  RegistryKey* key = nullptr;
  LONG rc = win32::ReadKey(hKey, KEY_QUERY_VALUE, ref, hive, key);
  if (rc != ERROR_SUCCESS) return rc;
  if (!key || dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = key->values[dwIndex];
  // The name comes first and sets the count to its length. If CopyData then reports
  // ERROR_MORE_DATA, the caller has to put the full buffer size back into lpcchValueName before
  // trying again.
  rc = win32::CopyName(value.name, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  return win32::CopyData(value, lpType, lpData, lpcbData);
}
