#include "webapi/CZTInteractToCustomWebByContainer.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

namespace {

using Self = CZTInteractToCustomWebByContainer;
enum Op { kUploadChatRecord, kUploadPrombleRecord, kUploadAppraiseRecord };

#define RECORD "/onlineedu/api/record/"

const std::vector<ZTWebOperation>& Rows() {
  static const std::vector<ZTWebOperation> rows = {
      {1, "UploadChatRecord", "POST", RECORD "m_uploadChatRecord.html", {"PeerId", "Account"}},
      {2, "UploadPrombleRecord", "GET", RECORD "m_uploadPrombleRecord.html",
       {"SessionId", "ClientId", "ProblemType", "ProblemDesc", "Solution"}},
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

bool Self::UploadChatRecord(int requestNumber, const std::wstring& peerText, const std::wstring& accountText,
                            const std::wstring& records) {
  return Send(Rows()[kUploadChatRecord], {peerText, accountText}, requestNumber,
              "ChatRecord=" + UrlEncode(WideToUtf8(records)));
}

bool Self::UploadPrombleRecord(const std::wstring& sessionId, const std::wstring& clientId,
                               const std::wstring& problemType, const std::wstring& problemDesc,
                               const std::wstring& solution) {
  return Send(Rows()[kUploadPrombleRecord], {sessionId, clientId, problemType, problemDesc, solution});
}

bool Self::UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) {
  return Send(Rows()[kUploadAppraiseRecord], {score, comment, sessionId});
}

void Self::OnWebReply(const ZTWebResult& r) {
  if (!callback_) return;
  if (r.requestId == 1) {
    if (r.ok) callback_->OnUploadResult(r.context);
    return;
  }
  callback_->OnCustomWebResult(r);
}
