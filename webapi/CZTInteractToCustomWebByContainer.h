// Request builder of the hub on the customer-server web client (one customer's own server).
#pragma once

#include <string>

#include "webapi/CZTInteractToWebGetData.h"

class CZTInteractToCustomWebByContainerCallback {
 public:
  virtual ~CZTInteractToCustomWebByContainerCallback() = default;
  virtual void OnCustomWebResult(const ZTWebResult&) {}
  // The server took the chat records of that upload.
  virtual void OnUploadResult(int requestNumber) = 0;
};

class CZTInteractToCustomWebByContainer : public CZTInteractToWebGetData {
 public:
  CZTInteractToCustomWebByContainer(CZTInteractToWebInterface* web, CZTInteractToCustomWebByContainerCallback* callback);

  // records: the chat records in their text form, prepared by the caller.
  bool UploadChatRecord(int requestNumber, const std::wstring& peerText, const std::wstring& accountText,
                        const std::wstring& records);
  bool UploadPrombleRecord(const std::wstring& sessionId, const std::wstring& clientId, const std::wstring& problemType,
                           const std::wstring& problemDesc, const std::wstring& solution);
  bool UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId);

  void OnWebReply(const ZTWebResult& result) override;
  static const std::vector<ZTWebOperation>& Operations();

 private:
  CZTInteractToCustomWebByContainerCallback* callback_;
};
