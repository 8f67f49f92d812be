/*
 * Reads a language ini file through the Windows profile API into a table in memory and answers
 * text look-ups from it. LoadLanguage fills a local table without the lock, swaps it in under the
 * lock and tells the callbacks after releasing it. Look-ups fold section and key to lower case and
 * return copies, so nothing a caller holds points into a table that a later load replaces.
 */
#include "foundation/CZTLanguage.h"

#include <algorithm>
#include <cwctype>

#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "windows.h"

namespace {

std::wstring Fold(const std::wstring& text) {
  std::wstring folded = text;
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

std::wstring Trim(const std::wstring& text) {
  const size_t begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return std::wstring();
  const size_t end = text.find_last_not_of(L" \t");
  return text.substr(begin, end - begin + 1);
}

// A double-NUL list from the profile API, grown until it fits.
std::vector<std::wstring> ReadList(const wchar_t* section, const std::wstring& path) {
  std::vector<wchar_t> buffer(4096);
  DWORD size = 0;
  for (;;) {
    size = section ? GetPrivateProfileSectionW(section, buffer.data(),
                                               static_cast<DWORD>(buffer.size()), path.c_str())
                   : GetPrivateProfileStringW(nullptr, nullptr, L"", buffer.data(),
                                              static_cast<DWORD>(buffer.size()), path.c_str());
    // On truncation both calls return the buffer size less 2, so 4094 from a buffer of 4096 means
    // "try larger" and 4093 means the list is complete. The buffer grows fourfold up to 1 << 24
    // characters; a list longer than that is cut.
    if (size + 2 < buffer.size() || buffer.size() >= (1u << 24)) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::wstring> items;
  // Each item ends with a NUL and an empty item ends the list; size bounds the walk as well.
  for (size_t pos = 0; pos < size && buffer[pos];) {
    const std::wstring item(buffer.data() + pos);
    items.push_back(item);
    pos += item.size() + 1;
  }
  return items;
}

// A language name becomes part of a path: it must stay a plain name.
bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos &&
         name.find(L"..") == std::wstring::npos;
}

}  // namespace

CZTLanguage& CZTLanguage::GetInstance() {
  static CZTLanguage instance;
  return instance;
}

bool CZTLanguage::LoadLanguage(const std::wstring& name) {
  std::map<std::wstring, Section> sections;
  bool loaded = false;
  if (IsPlainName(name)) {
    const std::wstring path = GetModuleFolder() + L"language\\L_" + name + L".ini";
    loaded = FileExists(path);
    for (const std::wstring& sectionName : loaded ? ReadList(nullptr, path) : std::vector<std::wstring>()) {
      // Section names that differ only in case share one entry.
      Section& section = sections[Fold(sectionName)];
      for (const std::wstring& entry : ReadList(sectionName.c_str(), path)) {
        // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c". A line without one
        // is skipped.
        const size_t equals = entry.find(L'=');
        if (equals == std::wstring::npos) continue;
        const std::wstring key = Trim(entry.substr(0, equals));
        std::wstring value = Trim(entry.substr(equals + 1));
        // Quotes let a text keep its outer blanks: the line Title = " Hi " gives the value " Hi "
        // with both blanks. The size check leaves a value that is a single quote mark alone.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
          value = value.substr(1, value.size() - 2);
        }
        if (key.empty()) continue;
        // The first line of a key counts, as for the profile API.
        section.texts.emplace(key, value);
        // Keys "OK" and "ok" both stay in texts, but only the first of them reaches folded and so
        // GetText.
        section.folded.emplace(Fold(key), value);
      }
    }
  }
  if (!loaded) WriteLog(L"language file of \"" + name + L"\" not found");
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The name is taken over even when the file was not found, so GetLanguageName reports the
    // language asked for, not proof of a loaded one.
    m_name = name;
    m_sections.swap(sections);
  }
  // Must stay outside the lock: a callback will typically call GetText, which takes the same
  // non-recursive mutex and would deadlock.
  m_callbacks.Notify([](CZTLanguageCallback* callback) { callback->OnLanguageChanged(); });
  return loaded;
}

std::wstring CZTLanguage::GetLanguageName() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_name;
}

std::wstring CZTLanguage::GetText(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultText) {
  if (key.empty()) return defaultText;
  std::lock_guard<std::mutex> guard(m_lock);
  const auto s = m_sections.find(Fold(section));
  if (s == m_sections.end()) return defaultText;
  const auto k = s->second.folded.find(Fold(key));
  if (k == s->second.folded.end() || k->second.empty()) return defaultText;
  return k->second;
}

std::optional<std::map<std::wstring, std::wstring>> CZTLanguage::GetSection(
    const std::wstring& section) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto s = m_sections.find(Fold(section));
  // An absent section gives nullopt, a section without keys an empty map. Unlike GetText, this
  // also hands out keys whose value is empty.
  if (s == m_sections.end()) return std::nullopt;
  return s->second.texts;
}

std::vector<std::wstring> CZTLanguage::GetLanguageList() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((GetModuleFolder() + L"language\\L_*.ini").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring file = data.cFileName;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // Cuts "L_" and ".ini", 6 characters together: "L_Simplified.ini" has 16, which leaves the
      // 10 of "Simplified". A bare "L_.ini" has no name and is left out.
      if (file.size() > 6) names.push_back(file.substr(2, file.size() - 6));
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return names;
}

void CZTLanguage::AddCallback(CZTLanguageCallback* callback) { m_callbacks.Add(callback); }

void CZTLanguage::RemoveCallback(CZTLanguageCallback* callback) { m_callbacks.Remove(callback); }
