#include "foundation/CZTOEM.h"

#include <algorithm>

CZTOEM& CZTOEM::GetInstance() {
  static CZTOEM instance{CZTConfigIni()};
  return instance;
}

CZTOEM::CZTOEM(const CZTConfigIni& ini) : m_ini(ini) {}

std::wstring CZTOEM::GetValue(const std::wstring& key, const std::wstring& defaultValue,
                              bool fromWeb) {
  std::wstring value;
  if (fromWeb) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_webItems.find(key);
    if (it != m_webItems.end()) value = it->second;
  } else {
    value = m_ini.GetString(kSection, key);
  }
  return value.empty() ? defaultValue : value;
}

void CZTOEM::SetWebItems(const std::map<std::wstring, std::wstring>& items) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_webItems = items;
  }
  for (CZTOEMCallback* callback : Callbacks()) callback->OnOEMInfoChanged(true);
}

void CZTOEM::NotifyImagesChanged() {
  for (CZTOEMCallback* callback : Callbacks()) callback->OnOEMImagesChanged();
}

std::vector<CZTOEMCallback*> CZTOEM::Callbacks() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_callbacks;
}

void CZTOEM::AddCallback(CZTOEMCallback* callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (callback && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
    m_callbacks.push_back(callback);
  }
}

void CZTOEM::RemoveCallback(CZTOEMCallback* callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}
