/*
 * Serves branding texts from two sources, config.ini and the items last handed over by the web
 * side, and passes changes on to registered callbacks. A request goes out through the registered
 * requester; SetWebItems then replaces the whole kept map and notifies. The mutex guards that map
 * only.
 */
#include "foundation/CZTOEM.h"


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
    // A missing or empty web item leads to the default, not to the config.ini value.
    const auto it = m_webItems.find(key);
    if (it != m_webItems.end()) value = it->second;
  } else {
    value = m_ini.GetString(kSection, key);
  }
  return value.empty() ? defaultValue : value;
}

void CZTOEM::SetWebItems(const std::map<std::wstring, std::wstring>& items) {
  {
    // Released before the callbacks run: one that calls GetValue with fromWeb would otherwise
    // deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(m_lock);
    m_webItems = items;
  }
  m_callbacks.Notify([](CZTOEMCallback* callback) { callback->OnOEMInfoChanged(true); });
}

void CZTOEM::NotifyImagesChanged() {
  m_callbacks.Notify([](CZTOEMCallback* callback) { callback->OnOEMImagesChanged(); });
}

void CZTOEM::SetRequester(CZTOEMRequester* requester) { m_requester = requester; }

bool CZTOEM::RequestWebItems(const std::wstring& vendorId, const std::wstring& lastModifyTime) {
  return m_requester && m_requester->RequestOEM(vendorId, lastModifyTime);
}

void CZTOEM::AddCallback(CZTOEMCallback* callback) { m_callbacks.Add(callback); }

void CZTOEM::RemoveCallback(CZTOEMCallback* callback) { m_callbacks.Remove(callback); }
