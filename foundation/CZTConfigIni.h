// Access to one ini file, "config.ini" in the program folder unless another path is given.
//
// A read with a default writes that default into the file when the key is absent and returns it;
// a read without a default returns an empty text and writes nothing.
#pragma once

#include <optional>
#include <string>

class CZTConfigIni {
 public:
  CZTConfigIni();
  explicit CZTConfigIni(const std::wstring& path);

  const std::wstring& GetPath() const { return m_path; }

  std::wstring GetString(const std::wstring& section, const std::wstring& key) const;
  std::wstring GetString(const std::wstring& section, const std::wstring& key,
                         const std::wstring& defaultValue) const;
  // Whether the key is present at all (an empty value counts as present).
  bool HasKey(const std::wstring& section, const std::wstring& key) const;
  int GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const;
  bool WriteString(const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) const;
  bool WriteInt(const std::wstring& section, const std::wstring& key, int value) const;

  // A value kept enciphered: hex text of the string cipher's output. Reading deciphers it and
  // drops the trailing blanks of the padding; empty when missing or not in that form.
  std::wstring GetEncryptedString(const std::wstring& section, const std::wstring& key) const;
  bool WriteEncryptedString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& value) const;

  // The enciphered form of a value and back, as stored by the two calls above.
  static std::wstring Encipher(const std::wstring& value);
  static std::optional<std::wstring> Decipher(const std::wstring& hex);

 private:
  std::optional<std::wstring> Read(const std::wstring& section, const std::wstring& key) const;

  std::wstring m_path;
};
