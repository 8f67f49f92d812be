// Settings in one section of one ini file, through the profile functions. Integers are written
// in decimal and booleans as 1 or 0 (only 1 reads as true); 64-bit and binary values are not
// supported by this store.
#pragma once
#include "viewer/ui/SettingsManager.h"

class IniFileSettingsManager : public SettingsManager {
 public:
  IniFileSettingsManager();
  IniFileSettingsManager(const wchar_t* pathToFile, const wchar_t* appName);
  ~IniFileSettingsManager() override;

  void setApplicationName(const wchar_t* appName) { m_appName.setString(appName); }
  void setPathToFile(const wchar_t* pathToFile) { m_pathToFile.setString(pathToFile); }
  const wchar_t* getPathToFile() const { return m_pathToFile.getString(); }

  bool isOk() override;
  bool keyExists(const wchar_t* name) override;
  bool deleteKey(const wchar_t* name) override;
  bool getString(const wchar_t* name, StringStorage* value) override;
  bool setString(const wchar_t* name, const wchar_t* value) override;
  bool getLong(const wchar_t* name, int64_t* value) override;
  bool setLong(const wchar_t* name, int64_t value) override;
  bool getBoolean(const wchar_t* name, bool* value) override;
  bool setBoolean(const wchar_t* name, bool value) override;
  bool getUINT(const wchar_t* name, unsigned int* value) override;
  bool setUINT(const wchar_t* name, unsigned int value) override;
  bool getInt(const wchar_t* name, int* value) override;
  bool setInt(const wchar_t* name, int value) override;
  bool getByte(const wchar_t* name, char* value) override;
  bool setByte(const wchar_t* name, char value) override;
  bool getBinaryData(const wchar_t* name, void* buffer, size_t* size) override;
  bool setBinaryData(const wchar_t* name, const void* buffer, size_t size) override;

 private:
  StringStorage m_appName;
  StringStorage m_pathToFile;
};
