/*
 * Turns three kinds of upload into web requests by pairing a row of a fixed table with values
 * given in the order of the row's parameter names. Replies come back through OnWebReply, which
 * tells them apart by the row's number: a chat upload is reported only when it succeeded, the
 * others go on whole, failed ones included.
 */
#include "webapi/CZTInteractToCustomWebByContainer.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

namespace {

using Self = CZTInteractToCustomWebByContainer;
// The values index Rows(), so both must keep the same order; they start at 0, while the request
// numbers in the rows start at 1.
enum Op { kUploadChatRecord, kUploadPrombleRecord, kUploadAppraiseRecord };

#define RECORD "/onlineedu/api/record/"

const std::vector<ZTWebOperation>& Rows() {
  static const std::vector<ZTWebOperation> rows = {
      {1, "UploadChatRecord", "POST", RECORD "m_uploadChatRecord.html", {"PeerId", "UserCustomInfo", "Account"}},
      {2, "UploadPrombleRecord", "GET", RECORD "m_uploadPrombleRecord.html",
       {"UserCustomInfo", "StartTime", "EndTime", "ProblemDesc", "SessionId"}},
      {3, "UploadAppraiseRecord", "GET", RECORD "m_uploadAppraiseRecord.html", {"Mark", "Comment", "SessionId"}},
  };
  return rows;
}

#undef RECORD

}  // namespace

Self::CZTInteractToCustomWebByContainer(CZTInteractToWebInterface* web,
                                        CZTInteractToCustomWebByContainerCallback* callback)
    : CZTInteractToWebGetData(web), callback_(callback) {}

const std::vector<ZTWebOperation>& Self::Operations() { return Rows(); }

bool Self::UploadChatRecord(int requestNumber, const std::wstring& peer, const std::wstring& userCustomInfo,
                            const std::wstring& account, const std::vector<ZTUploadChatLine>& records,
                            std::wstring& lastRecordTime) {
  std::wstring lines;
  for (const ZTUploadChatLine& record : records) {
    if (!lines.empty()) lines += L'\n';
    lines += record.text;
  }
  // Encoding the joined text as one value keeps line breaks and "&" inside it from splitting the
  // form body. The request number is what OnUploadResult later gets back.
  if (!Send(Rows()[kUploadChatRecord], {peer, userCustomInfo, account}, requestNumber,
            "ChatRecord=" + UrlEncode(WideToUtf8(lines)))) {
    return false;
  }
  // This is set once the request is accepted for sending, before the server has answered. The last
  // record in the list counts, not the latest time; 45000.5 is written as "45000.500000".
  if (!records.empty()) lastRecordTime = FormatWStr(L"%f", records.back().time);
  return true;
}

bool Self::UploadPrombleRecord(const std::wstring& userCustomInfo, const std::wstring& startTime,
                               const std::wstring& endTime, const std::wstring& problemDesc,
                               const std::wstring& sessionId) {
  return Send(Rows()[kUploadPrombleRecord], {userCustomInfo, startTime, endTime, problemDesc, sessionId});
}

bool Self::UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) {
  return Send(Rows()[kUploadAppraiseRecord], {score, comment, sessionId});
}

void Self::OnWebReply(const ZTWebResult& r) {
  if (!callback_) return;
  // 1 is the number of the chat row in Rows(). A failed chat upload ends here without a call.
  if (r.requestId == 1) {
    if (r.ok) callback_->OnUploadResult(r.context);
    return;
  }
  callback_->OnCustomWebResult(r);
}
