// Request builder of the hub on the customer-server web client (one customer's own server).
#pragma once

#include <string>
#include <vector>

#include "webapi/CZTInteractToWebGetData.h"

class CZTInteractToCustomWebByContainerCallback {
 public:
  virtual ~CZTInteractToCustomWebByContainerCallback() = default;
  virtual void OnCustomWebResult(const ZTWebResult&) {}
  // The server took the chat records of that upload.
  virtual void OnUploadResult(int requestNumber) = 0;
};

// One chat line of an upload as the chat-record database gives it: the date value stored with
// the line and the line's text form.
struct ZTUploadChatLine {
  double time = 0;
  std::wstring text;
};

class CZTInteractToCustomWebByContainer : public CZTInteractToWebGetData {
 public:
  CZTInteractToCustomWebByContainer(CZTInteractToWebInterface* web, CZTInteractToCustomWebByContainerCallback* callback);

  // The lines of one conversation go as the form value "ChatRecord", one line of text each.
  // lastRecordTime gets the time of the last line sent, in the decimal form the end-record
  // setting keeps, and is left as it was when nothing is sent.
  bool UploadChatRecord(int requestNumber, const std::wstring& peer, const std::wstring& userCustomInfo,
                        const std::wstring& account, const std::vector<ZTUploadChatLine>& records,
                        std::wstring& lastRecordTime);
  bool UploadPrombleRecord(const std::wstring& userCustomInfo, const std::wstring& startTime,
                           const std::wstring& endTime, const std::wstring& problemDesc, const std::wstring& sessionId);
  bool UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId);

  void OnWebReply(const ZTWebResult& result) override;
  static const std::vector<ZTWebOperation>& Operations();

 private:
  CZTInteractToCustomWebByContainerCallback* callback_;
};
