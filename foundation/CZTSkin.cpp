/*
 * Keeps the background image setting in CZTConfig, resolves it to a path afresh on each request
 * and tells registered callbacks when it is set.
 */
#include "foundation/CZTSkin.h"

#include "foundation/CZTConfig.h"
#include "foundation/file_helpers.h"

CZTSkin& CZTSkin::GetInstance() {
  static CZTSkin instance(CZTConfig::GetInstance());
  return instance;
}

CZTSkin::CZTSkin(CZTConfig& config) : m_config(config) {}

void CZTSkin::AddCallback(CZTSkinCallback* callback) { m_callbacks.Add(callback); }

void CZTSkin::RemoveCallback(CZTSkinCallback* callback) { m_callbacks.Remove(callback); }

std::wstring CZTSkin::GetBkImagePath() {
  const std::wstring value = m_config.GetBkImage();
  // A backslash anywhere marks a path below the program folder, so "img\a.png" is not looked for
  // under "skin".
  if (value.find(L'\\') != std::wstring::npos) return GetModuleFolder() + value;
  const std::wstring candidate = GetModuleFolder() + L"skin\\" + value;
  return FileExists(candidate) ? candidate : value;
}

void CZTSkin::SetBkImage(const std::wstring& pathOrName) {
  m_config.SetBkImage(pathOrName);
  // Must follow the store, because GetBkImagePath reads the setting back from m_config.
  const std::wstring path = GetBkImagePath();
  m_callbacks.Notify([&path](CZTSkinCallback* callback) { callback->OnSkinChanged(path); });
}
