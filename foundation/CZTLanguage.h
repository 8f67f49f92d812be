// The user-visible texts, looked up by (section, key, default) in the loaded language file
// "language\L_<name>.ini" of the program folder (UTF-16LE). Sections are named after the windows
// and their skin files; names compare without regard to case, as in any ini file.
//
// Safe to use from any thread; callbacks run on the thread that loads a language.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/observer_list.h"

class CZTLanguageCallback {
 public:
  virtual ~CZTLanguageCallback() = default;
  virtual void OnLanguageChanged() = 0;
};

class CZTLanguage {
 public:
  static constexpr const wchar_t* kDefaultLanguage = L"Simplified";

  static CZTLanguage& GetInstance();

  CZTLanguage() = default;
  CZTLanguage(const CZTLanguage&) = delete;
  CZTLanguage& operator=(const CZTLanguage&) = delete;

  // Loads "language\L_<name>.ini" into the text table and tells every registered callback. A
  // missing or unreadable file leaves the table empty (every look-up gives its default) and
  // returns false.
  bool LoadLanguage(const std::wstring& name);
  std::wstring GetLanguageName();

  // The key's text in the section; the default when the file, section or key is missing, the
  // value is empty or the key is empty.
  std::wstring GetText(const std::wstring& section, const std::wstring& key,
                       const std::wstring& defaultText);
  // Every key of the section with its text, or none when the section is absent.
  std::optional<std::map<std::wstring, std::wstring>> GetSection(const std::wstring& section);

  // The names of the language files found in "language" (L_<name>.ini), read at each call: the
  // user interface reads it once and keeps it; the process-wide object, which outlives a change
  // of the program folder, keeps nothing of one folder for another.
  std::vector<std::wstring> GetLanguageList();

  void AddCallback(CZTLanguageCallback* callback);
  // Removing a callback that was never added does nothing.
  void RemoveCallback(CZTLanguageCallback* callback);

 private:
  struct Section {
    std::map<std::wstring, std::wstring> texts;   // keys as written in the file
    std::map<std::wstring, std::wstring> folded;  // keys in lower case
  };

  std::mutex m_lock;
  std::wstring m_name;
  std::map<std::wstring, Section> m_sections;  // by lower-case name
  ObserverList<CZTLanguageCallback> m_callbacks;
};
