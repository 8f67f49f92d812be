/*
 * Writes host, port, optional password and options through one settings manager, stopping at the
 * first write that fails.
 */
#include "viewer/ui/ConnectionFile.h"

#include "viewer/ui/IniFileSettingsManager.h"
#include "windows.h"

bool saveConnectionFile(const wchar_t* path, const ConnectionData& data, const ConnectionConfig& config,
                        bool withPassword) {
  // Without this, keys not written below, such as a password when withPassword is false, would
  // survive from the old file.
  DeleteFileW(path);
  IniFileSettingsManager sm(path, L"connection");
  StringStorage host;
  data.getVncHost(&host);
  bool ok = sm.setString(L"host", host.getString());
  ok = ok && sm.setUINT(L"port", static_cast<unsigned int>(data.getVncPort()));
  StringStorage password;
  data.getPlainPassword(&password);
  if (ok && withPassword && !password.isEmpty()) {
    StringStorage crypted;
    data.getCryptedPassword(&crypted);
    ok = sm.setString(L"password", crypted.getString());
  }
  if (!ok) return false;
  sm.setApplicationName(L"options");
  return config.saveToStorage(&sm);
}
