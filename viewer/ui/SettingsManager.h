// A store of named settings. Every operation returns true on success; a getter that fails leaves
// its output as it was, so callers keep their defaults for missing keys.
#pragma once
#include <cstdint>

#include "viewer/core/StringStorage.h"

class SettingsManager {
 public:
  virtual ~SettingsManager() {}

  virtual bool isOk() = 0;
  virtual bool keyExists(const wchar_t* name) = 0;
  virtual bool deleteKey(const wchar_t* name) = 0;

  virtual bool getString(const wchar_t* name, StringStorage* value) = 0;
  virtual bool setString(const wchar_t* name, const wchar_t* value) = 0;
  virtual bool getLong(const wchar_t* name, int64_t* value) = 0;
  virtual bool setLong(const wchar_t* name, int64_t value) = 0;
  virtual bool getBoolean(const wchar_t* name, bool* value) = 0;
  virtual bool setBoolean(const wchar_t* name, bool value) = 0;
  virtual bool getUINT(const wchar_t* name, unsigned int* value) = 0;
  virtual bool setUINT(const wchar_t* name, unsigned int value) = 0;
  virtual bool getInt(const wchar_t* name, int* value) = 0;
  virtual bool setInt(const wchar_t* name, int value) = 0;
  virtual bool getByte(const wchar_t* name, char* value) = 0;
  virtual bool setByte(const wchar_t* name, char value) = 0;
  virtual bool getBinaryData(const wchar_t* name, void* buffer, size_t* size) = 0;
  virtual bool setBinaryData(const wchar_t* name, const void* buffer, size_t size) = 0;
};
