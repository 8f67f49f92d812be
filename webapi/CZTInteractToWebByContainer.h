// Request builder of the hub on the vendor web client. Results arrive on the main thread as the
// operations of CZTInteractToWebByContainerCallback.
#pragma once

#include <string>

#include "webapi/CZTInteractToWebGetData.h"

class CZTInteractToWebByContainerCallback {
 public:
  virtual ~CZTInteractToWebByContainerCallback() = default;
  virtual void OnWebLogin(bool ok, int seq, const ZTWebItems& items) = 0;
  virtual void OnSupportSetting(bool ok, const ZTWebItems& items) = 0;
  virtual void OnFreeColumn(bool ok, const ZTWebItems& items) = 0;
  virtual void OnWebLogout(bool ok) = 0;
  virtual void OnServiceList(bool ok, int seq, const ZTWebItems& items) = 0;
  virtual void OnUpdateStatus() = 0;
  virtual void OnToken(bool ok, const std::wstring& token, const std::wstring& value1, const std::wstring& value2) = 0;
  virtual void OnParentCompany(bool ok, const ZTWebItems& items) = 0;
  virtual void OnRecordList(bool ok, const ZTWebItems& items) = 0;
  virtual void OnApiServer(bool ok, const ZTWebItems& items) = 0;
  virtual void OnUploadResult(int requestNumber) = 0;
};

class CZTInteractToWebByContainer : public CZTInteractToWebGetData {
 public:
  CZTInteractToWebByContainer(CZTInteractToWebInterface* web, CZTInteractToWebByContainerCallback* callback);

  bool Login(int seq, const std::wstring& account, const std::wstring& password);
  bool GetSupportSetting(int seq, const std::wstring& account, const std::wstring& password);
  bool GetFreeColumnExist(const std::wstring& companyId);
  bool Logout(const std::wstring& account);
  // loginText: the company host prefix, sent as Vendor.
  bool GetTechServiceInfo(int seq, const std::wstring& loginText, const std::wstring& loginName);
  // records: the chat records to upload, already put in their text form by the caller.
  bool UploadChatRecord(int requestNumber, const std::wstring& account, const std::wstring& records);
  bool GetRand();
  bool GetParentCompany(const std::wstring& vendorId);
  bool GetRecordB(const std::wstring& companyId);
  bool GetAPIServer(const std::wstring& clientName, const std::wstring& version, const std::wstring& vendor,
                    const std::wstring& vendorId);

  void OnWebReply(const ZTWebResult& result) override;
  static const std::vector<ZTWebOperation>& Operations();

 private:
  CZTInteractToWebByContainerCallback* callback_;
};
