/*
 * Keeps settings in one section of an ini file. Reads and writes go straight to the file through
 * the Windows profile functions, so the object holds nothing but the path and the section name,
 * and both must be set before the first access. Text and integers are the basic forms, and the
 * boolean, unsigned and byte methods convert to or from them. A reader that finds no key returns
 * false and leaves the caller's value untouched.
 */
#include "viewer/ui/IniFileSettingsManager.h"

#include <vector>

#include "windows.h"

namespace {

// A value no real key carries: reading it back means the key is not there.
const wchar_t kMissingMarker[] = L"_Ini_File_Key_Does_Not_Exist_Test";
constexpr int kMissingInt = 11259375;  // 0xABCDEF
constexpr DWORD kBufferStep = 1024;

}  // namespace

IniFileSettingsManager::IniFileSettingsManager() {}

IniFileSettingsManager::IniFileSettingsManager(const wchar_t* pathToFile, const wchar_t* appName)
    : m_appName(appName), m_pathToFile(pathToFile) {}

IniFileSettingsManager::~IniFileSettingsManager() {}

// Tells only that a path was given; the file itself is not looked at.
bool IniFileSettingsManager::isOk() { return !m_pathToFile.isEmpty(); }

// A key with an empty value exists, since empty text differs from the marker. One buffer step is
// enough: a longer value comes back cut and still differs.
bool IniFileSettingsManager::keyExists(const wchar_t* name) {
  std::vector<wchar_t> buffer(kBufferStep);
  GetPrivateProfileStringW(m_appName.getString(), name, kMissingMarker, buffer.data(), kBufferStep,
                           m_pathToFile.getString());
  return wcscmp(buffer.data(), kMissingMarker) != 0;
}

// A null value makes the profile function remove the key instead of writing it.
bool IniFileSettingsManager::deleteKey(const wchar_t* name) {
  return WritePrivateProfileStringW(m_appName.getString(), name, nullptr, m_pathToFile.getString()) == 1;
}

bool IniFileSettingsManager::getString(const wchar_t* name, StringStorage* value) {
  // The read below gives empty text both for a missing key and for an empty one, so the two are
  // told apart here.
  if (!keyExists(name)) return false;
  DWORD size = kBufferStep;
  std::vector<wchar_t> buffer;
  for (;;) {
    buffer.assign(size, L'\0');
    // A cut value returns size - 1: with 1024, a length of 1023 fails the test below and the next
    // round reads with 2048.
    DWORD length = GetPrivateProfileStringW(m_appName.getString(), name, L"", buffer.data(), size,
                                            m_pathToFile.getString());
    // A value that fills the buffer may have been cut: try again with more room.
    if (length + 1 < size) break;
    size += kBufferStep;
  }
  value->setString(buffer.data());
  return true;
}

bool IniFileSettingsManager::setString(const wchar_t* name, const wchar_t* value) {
  // Passed on, a null would delete the key.
  if (value == nullptr) return false;
  return WritePrivateProfileStringW(m_appName.getString(), name, value, m_pathToFile.getString()) == 1;
}

bool IniFileSettingsManager::getLong(const wchar_t*, int64_t*) { return false; }
bool IniFileSettingsManager::setLong(const wchar_t*, int64_t) { return false; }

bool IniFileSettingsManager::getBoolean(const wchar_t* name, bool* value) {
  int number = 0;
  if (!getInt(name, &number)) return false;
  *value = number == 1;
  return true;
}

bool IniFileSettingsManager::setBoolean(const wchar_t* name, bool value) { return setInt(name, value ? 1 : 0); }

bool IniFileSettingsManager::getUINT(const wchar_t* name, unsigned int* value) {
  int number = 0;
  if (!getInt(name, &number)) return false;
  *value = static_cast<unsigned int>(number);
  return true;
}

bool IniFileSettingsManager::setUINT(const wchar_t* name, unsigned int value) {
  StringStorage text;
  text.format(L"%u", value);
  return setString(name, text.getString());
}

bool IniFileSettingsManager::getInt(const wchar_t* name, int* value) {
  int number = static_cast<int>(
      GetPrivateProfileIntW(m_appName.getString(), name, kMissingInt, m_pathToFile.getString()));
  // The marker is also a value a key may really hold; only a key that is not there is missing.
  if (number == kMissingInt && !keyExists(name)) return false;
  *value = number;
  return true;
}

bool IniFileSettingsManager::setInt(const wchar_t* name, int value) {
  StringStorage text;
  text.format(L"%d", value);
  return setString(name, text.getString());
}

// Only the low eight bits are kept: a stored 300 reads as 44.
bool IniFileSettingsManager::getByte(const wchar_t* name, char* value) {
  int number = 0;
  if (!getInt(name, &number)) return false;
  *value = static_cast<char>(number & 0xff);
  return true;
}

// Going through signed char makes the text independent of the signedness of plain char: byte 0xFF
// is written as -1.
bool IniFileSettingsManager::setByte(const wchar_t* name, char value) {
  return setInt(name, static_cast<int>(static_cast<signed char>(value)));
}

bool IniFileSettingsManager::getBinaryData(const wchar_t*, void*, size_t*) { return false; }
bool IniFileSettingsManager::setBinaryData(const wchar_t*, const void*, size_t) { return false; }
