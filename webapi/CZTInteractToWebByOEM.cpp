/*
 * Sends the vendor's OEM query as row 0 of a one-row table and hands the reply to the callback
 * given at construction. Replies are matched by request id 1, so the id in the table and the one
 * tested in OnWebReply must stay equal; a reply with another id is only logged. Without a callback
 * the reply is dropped.
 */
#include "webapi/CZTInteractToWebByOEM.h"

namespace {
const std::vector<ZTWebOperation>& Rows() {
  static const std::vector<ZTWebOperation> rows = {
      {1, "GetOEM", "GET", "/vmt2016/ztapi/GetOEM.php", {"VendorID", "LastModifyTime"}},
  };
  return rows;
}
}  // namespace

CZTInteractToWebByOEM::CZTInteractToWebByOEM(CZTInteractToWebInterface* web, CZTInteractToWebByOEMCallback* callback)
    : CZTInteractToWebGetData(web), callback_(callback) {}

const std::vector<ZTWebOperation>& CZTInteractToWebByOEM::Operations() { return Rows(); }

bool CZTInteractToWebByOEM::GetOEM(const std::wstring& vendorId, const std::wstring& lastModifyTime) {
  return Send(Rows()[0], {vendorId, lastModifyTime});
}

void CZTInteractToWebByOEM::OnWebReply(const ZTWebResult& r) {
  if (r.requestId != 1) {
    OnUnknownResult(r);
    return;
  }
  if (callback_) callback_->OnOEMData(r.ok, r.items);
}
