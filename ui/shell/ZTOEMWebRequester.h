// The OEM branding's web side: requests the vendor's OEM items through the hub's vendor web
// client and hands a reply ("APIResult;" items of the form "key=value") to the process-wide
// OEM object, which tells its windows.
//
// Threads: main thread (the web client delivers its results there).
#pragma once

#include <map>
#include <string>

#include "foundation/CZTOEM.h"
#include "webapi/CZTInteractToWebByOEM.h"

class ZTOEMWebRequester : public CZTOEMRequester, public CZTInteractToWebByOEMCallback {
 public:
  explicit ZTOEMWebRequester(CZTInteractToWebInterface* web);
  ~ZTOEMWebRequester() override;
  ZTOEMWebRequester(const ZTOEMWebRequester&) = delete;
  ZTOEMWebRequester& operator=(const ZTOEMWebRequester&) = delete;

  bool RequestOEM(const std::wstring& vendorId, const std::wstring& lastModifyTime) override;
  void OnOEMData(bool ok, const ZTWebItems& items) override;

  // The items as key and value; an item without "=" or with an empty key is skipped.
  static std::map<std::wstring, std::wstring> ReadItems(const ZTWebItems& items);

 private:
  CZTInteractToWebByOEM m_requests;
};
