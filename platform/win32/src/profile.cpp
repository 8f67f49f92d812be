// The ini-file calls over IniDocument: reads parse the file afresh (a write replaces the file in
// one rename, so a reader sees the old or the new text), writes read, change and replace it
// under a lock that writers in other processes take too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "files_internal.h"
#include "profile_internal.h"
#include "stored_document.h"
#include "text_internal.h"

namespace win32 {
namespace {

constexpr size_t kMaxIniBytes = 16u << 20;  // far above any settings or language file

// A bare name such as "app.ini" means C:\Windows\app.ini, not a file in the current folder. The
// name must not be null; the exported calls check that first.
std::string IniPath(LPCWSTR fileName) {
  std::wstring name = fileName;
  if (name.find_first_of(L"\\/") == std::wstring::npos) name = L"C:\\Windows\\" + name;
  return ToNativePath(name);
}

// Parse runs as a callback on the loaded bytes and fills doc. The result tells a failed read from
// a corrupt text, and callers treat the two differently.
Loaded Load(const std::string& path, IniDocument& doc, int& err) {
  return LoadDocument("ini file", path, kMaxIniBytes,
                      [&doc](const std::string& bytes, std::string& problem) { return doc.Parse(bytes, problem); }, err);
}

// The hash becomes part of a lock file's name, so each process must compute the same value;
// std::hash gives no such promise. The unsigned loop variable keeps bytes above 127 from being
// sign-extended.
uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The lock of an ini file, shared by every process of the user through the runtime folder. It
// is named after the file's canonical path, so that two spellings of one path take the same lock.
std::string IniLockPath(const std::string& path) {
  // Only the folder is resolved, because the ini file itself may not exist yet. If the folder
  // cannot be resolved either, the path is used as given.
  std::string canonical = path;
  if (char* folder = realpath(ParentFolder(path).c_str(), nullptr)) {
    canonical = std::string(folder) + "/" + path.substr(path.find_last_of('/') + 1);
    std::free(folder);
  }
  std::string locks = RuntimeFolder() + "/ini-locks";
  MakeFoldersBelow(RuntimeFolder(), locks);
  // 16 hex digits, ".lock" and the terminator take 22 characters.
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(Fnv1a(canonical)));
  return locks + "/" + name;
}

// Line breaks in a caller's text would become lines of their own: a value could add sections.
std::wstring OneLine(const wchar_t* text) {
  std::wstring line = text;
  std::replace(line.begin(), line.end(), L'\r', L' ');
  std::replace(line.begin(), line.end(), L'\n', L' ');
  return line;
}

// Runs change on a freshly loaded document and stores the result, holding the lock from before the
// load until after the store, so that another writer's change in between is not overwritten.
// change returns false when it altered nothing.
BOOL Update(LPCWSTR fileName, const std::function<bool(IniDocument&)>& change) {
  const std::string path = IniPath(fileName);
  DocumentLock lock(IniLockPath(path));
  if (!lock.held()) std::fprintf(stderr, "win32: cannot lock ini file %s; writing without the lock\n", path.c_str());
  IniDocument doc;
  int err = 0;
  Loaded loaded = Load(path, doc, err);
  // A file that could not be read is left alone: storing over it would replace contents that were
  // never seen.
  if (loaded == Loaded::kFailed) {
    SetLastError(FileError(err, path));
    return FALSE;
  }
  // A corrupt file is started anew. Parse notes the encoding before it rejects a text, so the new
  // document keeps that encoding.
  if (loaded == Loaded::kCorrupt) doc = IniDocument(doc.encoding());
  if (!change(doc)) return TRUE;  // e.g. deleting what is not there: the file stays as it is
  if (!StoreDocument("ini file", path, loaded, doc.Serialize(), err)) {
    SetLastError(FileError(err, path));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Cuts the value to fit and always ends it: "hello" into a buffer of 4 gives "hel" and returns 3,
// the count without the terminator.
DWORD CopyValue(const std::wstring& value, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  value.copy(buffer, n);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

// Writes each item with its NUL, then one more NUL to end the list. "ab" and "c" join to 5
// characters and need a buffer of 6. With a buffer of 4, "ab" and two NULs are written and 2 is
// returned, which is size - 2, the sign of a cut list.
DWORD CopyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::wstring joined;
  for (const std::wstring& item : items) {
    joined += item;
    joined += L'\0';
  }
  if (joined.size() + 1 <= size) {
    joined.copy(buffer, joined.size());
    buffer[joined.size()] = L'\0';
    // An empty list also gets its second NUL when there is room, for callers that look for the
    // double one.
    if (joined.empty() && size > 1) buffer[1] = L'\0';
    return static_cast<DWORD>(joined.size());
  }
  // Must be handled before the subtraction below, since size - 2 would wrap to a huge unsigned
  // number.
  if (size == 1) {
    buffer[0] = L'\0';
    return 0;
  }
  joined.copy(buffer, size - 2);
  buffer[size - 2] = L'\0';
  buffer[size - 1] = L'\0';
  return size - 2;
}

// Strips one matching pair only. The length test keeps a lone quote, whose first and last
// characters are the same one, from counting as a pair.
std::wstring Unquote(const std::wstring& value) {
  if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace
}  // namespace win32

// A null section asks for the section names, a null key for the key names of one section;
// otherwise the value or the default is copied. Each call parses the file again.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path = win32::IniPath(lpFileName);
  win32::IniDocument doc;
  int err = 0;
  win32::Loaded loaded = win32::Load(path, doc, err);
  // An unreadable file acts like an empty one, so the caller still gets the default or an empty
  // list.
  if (loaded == win32::Loaded::kFailed) doc = win32::IniDocument();
  SetLastError(loaded == win32::Loaded::kFine ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);

  if (!lpAppName) return win32::CopyList(doc.SectionNames(), lpReturnedString, nSize);
  if (!lpKeyName) {
    std::vector<std::wstring> keys;
    // The result is ignored: a missing section leaves keys empty, which is copied as an empty
    // list.
    doc.KeyNames(lpAppName, keys);
    return win32::CopyList(keys, lpReturnedString, nSize);
  }
  std::wstring value;
  if (doc.Value(lpAppName, lpKeyName, value)) return win32::CopyValue(win32::Unquote(value), lpReturnedString, nSize);
  std::wstring fallback = lpDefault ? lpDefault : L"";
  // For an all-blank default the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  fallback.erase(fallback.find_last_not_of(L' ') + 1);  // as Windows does with a default's trailing blanks
  SetLastError(ERROR_FILE_NOT_FOUND);
  return win32::CopyValue(fallback, lpReturnedString, nSize);
}

// A missing or empty value gives the default, but a value without leading digits gives 0: "12ab"
// is 12 and "abc" is 0. "-5" comes back as 4294967291, which is -5 once cast to INT.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  wchar_t buffer[64];
  DWORD n = GetPrivateProfileStringW(lpAppName, lpKeyName, L"", buffer, 64, lpFileName);
  if (n == 0) return static_cast<UINT>(nDefault);
  size_t i = 0;
  bool negative = false;
  if (buffer[i] == L'-' || buffer[i] == L'+') negative = buffer[i++] == L'-';
  uint64_t magnitude = 0;
  for (; i < n && buffer[i] >= L'0' && buffer[i] <= L'9'; ++i) {
    // The bound stops the growth long before 64 bits could overflow: a number below 2^40 times ten
    // still fits easily.
    if (magnitude < (1ull << 40)) magnitude = magnitude * 10 + static_cast<uint64_t>(buffer[i] - L'0');
  }
  uint32_t value = static_cast<uint32_t>(magnitude);  // wraps like the 32-bit original
  return negative ? 0u - value : value;
}

// Returns the section's entries as a double-NUL list of "key=value" items. Unlike the string call,
// it keeps quotes around values.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  win32::IniDocument doc;
  int err = 0;
  win32::Loaded loaded = win32::Load(win32::IniPath(lpFileName), doc, err);
  if (loaded == win32::Loaded::kFailed) doc = win32::IniDocument();
  std::vector<std::wstring> entries;
  bool found = doc.SectionEntries(lpAppName, entries);
  SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return win32::CopyList(entries, lpReturnedString, nSize);
}

// What is null selects the action: no key deletes the section, no string deletes the key,
// otherwise the value is set. The lambdas may hold references to the locals because Update runs
// them before it returns.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return TRUE;  // "flush the cache": there is none
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring section = win32::OneLine(lpAppName);
  if (!lpKeyName) return win32::Update(lpFileName, [&](win32::IniDocument& doc) { return doc.DeleteSection(section); });
  const std::wstring key = win32::OneLine(lpKeyName);
  if (!lpString) return win32::Update(lpFileName, [&](win32::IniDocument& doc) { return doc.DeleteKey(section, key); });
  const std::wstring value = win32::OneLine(lpString);
  return win32::Update(lpFileName, [&](win32::IniDocument& doc) { return doc.SetValue(section, key, value); });
}

BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring section = win32::OneLine(lpAppName);
  if (!lpString) return win32::Update(lpFileName, [&](win32::IniDocument& doc) { return doc.DeleteSection(section); });
  std::vector<std::wstring> entries;
  // The list ends at its first empty string, so "a=1", "b=2" and an empty one give two entries.
  // The input must end in a double NUL, or the walk runs past it.
  for (const wchar_t* p = lpString; *p; p += wcslen(p) + 1) entries.push_back(win32::OneLine(p));
  // Returns true without comparing, so the file is stored even when the entries are the same as
  // before.
  return win32::Update(lpFileName, [&](win32::IniDocument& doc) {
    doc.ReplaceSection(section, entries);
    return true;
  });
}
