// OEM branding texts: the values of the [OEM] section of "config.ini", and the items the web
// API client fetches for the installation's vendor. Windows register as callbacks.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CZTConfigIni.h"
#include "platform/base/observer_list.h"

class CZTOEMCallback {
 public:
  virtual ~CZTOEMCallback() = default;
  // Fresh branding texts (true once they came from the web).
  virtual void OnOEMInfoChanged(bool fromWeb) = 0;
  // The branding's default background image was downloaded.
  virtual void OnOEMImagesChanged() = 0;
};

// What asks the web for a vendor's OEM items; its reply comes back through SetWebItems.
class CZTOEMRequester {
 public:
  virtual ~CZTOEMRequester() = default;
  virtual bool RequestOEM(const std::wstring& vendorId, const std::wstring& lastModifyTime) = 0;
};

class CZTOEM {
 public:
  static constexpr const wchar_t* kSection = L"OEM";

  static CZTOEM& GetInstance();

  // Branding over another ini file (tests); the process-wide one uses the program's config.ini.
  explicit CZTOEM(const CZTConfigIni& ini);
  CZTOEM(const CZTOEM&) = delete;
  CZTOEM& operator=(const CZTOEM&) = delete;

  // From the web items when fromWeb is set, else from config.ini; the default when the value is
  // missing or empty.
  std::wstring GetValue(const std::wstring& key, const std::wstring& defaultValue,
                        bool fromWeb = false);

  // For the web side: keeps the items of a fresh OEM reply and tells every callback.
  void SetWebItems(const std::map<std::wstring, std::wstring>& items);
  // For the web side: the default background image arrived.
  void NotifyImagesChanged();

  // The client the OEM items are requested through (null: none); main thread. It outlives its
  // registration.
  void SetRequester(CZTOEMRequester* requester);
  // Asks for the vendor's OEM items changed since that time; false without a requester.
  bool RequestWebItems(const std::wstring& vendorId, const std::wstring& lastModifyTime);

  void AddCallback(CZTOEMCallback* callback);
  void RemoveCallback(CZTOEMCallback* callback);

 private:
  CZTConfigIni m_ini;
  std::mutex m_lock;
  std::map<std::wstring, std::wstring> m_webItems;
  CZTOEMRequester* m_requester = nullptr;
  ObserverList<CZTOEMCallback> m_callbacks;
};
