// The installation's settings of cloudcourier, read once at start from the registry key
// HKEY_LOCAL_MACHINE\Software\zanthe\vmt\cloudcourier (string values):
//   KeyId, KeySecret      the storage account's key pair; when KeyId is missing the pair a job
//                         carries is used
//   ReceiveFolder         the folder downloads must land in (default: "UserData\Download\" in
//                         agentdesk's folder)
//   ObjectAddressPrefix   the bucket address the download log lines put before the object key
//                         (default: https://<bucket>.<endpoint>/ of the job)
//   StallTimeoutSeconds   a transfer that moves no byte for this long fails (default 30)
// The secret is never logged.
#pragma once

#include <string>

struct CourierSettings {
  std::string keyId;
  std::string keySecret;
  std::wstring receiveFolder;  // Windows path with a trailing backslash
  std::string objectAddressPrefix;
  long stallTimeoutSeconds = 30;

  static constexpr const wchar_t* kKeyPath = L"Software\\zanthe\\vmt\\cloudcourier";

  // agentdeskFolder: the folder above cloudcourier's own, without a trailing backslash.
  static CourierSettings Read(const std::wstring& agentdeskFolder);
};
