#include "foundation/CZTSkin.h"

#include <algorithm>

#include "foundation/CZTConfig.h"
#include "foundation/file_helpers.h"

CZTSkin& CZTSkin::GetInstance() {
  static CZTSkin instance(CZTConfig::GetInstance());
  return instance;
}

CZTSkin::CZTSkin(CZTConfig& config) : m_config(config) {}

void CZTSkin::AddCallback(CZTSkinCallback* callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (callback && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
    m_callbacks.push_back(callback);
  }
}

void CZTSkin::RemoveCallback(CZTSkinCallback* callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

std::wstring CZTSkin::GetBkImagePath() {
  const std::wstring value = m_config.GetBkImage();
  if (value.find(L'\\') != std::wstring::npos) return GetModuleFolder() + value;
  const std::wstring candidate = GetModuleFolder() + L"skin\\" + value;
  return FileExists(candidate) ? candidate : value;
}

void CZTSkin::SetBkImage(const std::wstring& pathOrName) {
  m_config.SetBkImage(pathOrName);
  const std::wstring path = GetBkImagePath();
  std::vector<CZTSkinCallback*> callbacks;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    callbacks = m_callbacks;
  }
  for (CZTSkinCallback* callback : callbacks) callback->OnSkinChanged(path);
}
