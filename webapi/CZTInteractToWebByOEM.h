// Request builder of the OEM branding data: the vendor's OEM items changed since a time.
#pragma once

#include <string>

#include "webapi/CZTInteractToWebGetData.h"

class CZTInteractToWebByOEMCallback {
 public:
  virtual ~CZTInteractToWebByOEMCallback() = default;
  // On the main thread; items as the server sent them.
  virtual void OnOEMData(bool ok, const ZTWebItems& items) = 0;
};

class CZTInteractToWebByOEM : public CZTInteractToWebGetData {
 public:
  CZTInteractToWebByOEM(CZTInteractToWebInterface* web, CZTInteractToWebByOEMCallback* callback);
  bool GetOEM(const std::wstring& vendorId, const std::wstring& lastModifyTime);
  void OnWebReply(const ZTWebResult& result) override;
  static const std::vector<ZTWebOperation>& Operations();

 private:
  CZTInteractToWebByOEMCallback* callback_;
};
