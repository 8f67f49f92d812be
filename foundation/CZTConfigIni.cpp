#include "foundation/CZTConfigIni.h"

#include <vector>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "windows.h"

namespace {

// A default no file can hold (a line break never survives in an ini value): tells an absent
// key from an empty one.
const wchar_t kAbsent[] = L"\n<absent>\n";

}  // namespace

CZTConfigIni::CZTConfigIni() : m_path(GetModuleFolder() + L"config.ini") {}

CZTConfigIni::CZTConfigIni(const std::wstring& path) : m_path(path) {}

std::optional<std::wstring> CZTConfigIni::Read(const std::wstring& section,
                                               const std::wstring& key) const {
  // Values are read through a 512-character buffer; a longer one gets a bigger buffer instead of
  // being cut (a cut enciphered value would decipher to garbage).
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD size = GetPrivateProfileStringW(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                                                static_cast<DWORD>(buffer.size()), m_path.c_str());
    if (size + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
      std::wstring value(buffer.data(), size);
      if (value == kAbsent) return std::nullopt;
      return value;
    }
    buffer.resize(buffer.size() * 4);
  }
}

std::wstring CZTConfigIni::GetString(const std::wstring& section, const std::wstring& key) const {
  return Read(section, key).value_or(std::wstring());
}

std::wstring CZTConfigIni::GetString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& defaultValue) const {
  std::optional<std::wstring> value = Read(section, key);
  if (value) return *value;
  WriteString(section, key, defaultValue);
  return defaultValue;
}

bool CZTConfigIni::HasKey(const std::wstring& section, const std::wstring& key) const {
  return Read(section, key).has_value();
}

int CZTConfigIni::GetInt(const std::wstring& section, const std::wstring& key,
                         int defaultValue) const {
  std::optional<std::wstring> value = Read(section, key);
  // A setting may be negative ([Main] IdleTime is then read as unsigned by its caller).
  if (value) return WStrToSignedInt(*value);
  WriteInt(section, key, defaultValue);
  return defaultValue;
}

bool CZTConfigIni::WriteString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& value) const {
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), m_path.c_str()) != 0;
}

bool CZTConfigIni::WriteInt(const std::wstring& section, const std::wstring& key, int value) const {
  return WriteString(section, key, IntToWStr(value));
}

std::wstring CZTConfigIni::Encipher(const std::wstring& value) {
  std::wstring text = value;
  if (!CBlowFishWrapper::GetInstance().EncryptWString(text)) return std::wstring();
  return WStrToHex(text);
}

std::optional<std::wstring> CZTConfigIni::Decipher(const std::wstring& hex) {
  // Whole cipher blocks of blank-padded text: 8 UTF-16 units, 32 hex digits.
  if (hex.empty() || hex.size() % 32 != 0) return std::nullopt;
  std::wstring text = HexToWStr(hex);
  if (text.empty() || !CBlowFishWrapper::GetInstance().DecryptWString(text)) return std::nullopt;
  const size_t end = text.find_last_not_of(L' ');
  text.erase(end == std::wstring::npos ? 0 : end + 1);
  return text;
}

std::wstring CZTConfigIni::GetEncryptedString(const std::wstring& section,
                                              const std::wstring& key) const {
  return Decipher(GetString(section, key)).value_or(std::wstring());
}

bool CZTConfigIni::WriteEncryptedString(const std::wstring& section, const std::wstring& key,
                                        const std::wstring& value) const {
  const std::wstring hex = Encipher(value);
  if (hex.empty() && !value.empty()) return false;
  return WriteString(section, key, hex);
}
