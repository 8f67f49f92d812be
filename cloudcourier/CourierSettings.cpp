/*
 * Builds the settings from registry strings and gives each missing one its fallback.
 */
#include "cloudcourier/CourierSettings.h"

#include <cwchar>

#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "windows.h"

namespace {

std::string ReadUtf8(const wchar_t* name) {
  std::wstring text;
  if (!RegReadString(HKEY_LOCAL_MACHINE, CourierSettings::kKeyPath, name, text)) return "";
  return WideToUtf8(text);
}

}  // namespace

CourierSettings CourierSettings::Read(const std::wstring& agentdeskFolder) {
  CourierSettings settings;
  settings.keyId = ReadUtf8(L"KeyId");
  // A secret stored without a key id is ignored, so the two are used only as a pair.
  settings.keySecret = settings.keyId.empty() ? "" : ReadUtf8(L"KeySecret");
  settings.objectAddressPrefix = ReadUtf8(L"ObjectAddressPrefix");
  std::wstring folder;
  if (!RegReadString(HKEY_LOCAL_MACHINE, kKeyPath, L"ReceiveFolder", folder) || folder.empty()) {
    folder = agentdeskFolder + L"\\UserData\\Download\\";
  }
  // The folder cannot be empty here, so back() is valid.
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  settings.receiveFolder = folder;
  std::wstring stall;
  if (RegReadString(HKEY_LOCAL_MACHINE, kKeyPath, L"StallTimeoutSeconds", stall)) {
    // Text without a leading number gives 0, so "abc", "0" and "-5" keep the default, while "45s"
    // gives 45.
    long seconds = std::wcstol(stall.c_str(), nullptr, 10);
    if (seconds > 0) settings.stallTimeoutSeconds = seconds;
  }
  return settings;
}
