/*
 * Turns the hub's calls into web requests and routes the replies back. A request method picks its
 * row from a fixed table by Op, lists the values in the order of that row's parameter names, and
 * passes both to the inherited Send. A reply comes in through OnWebReply, which selects the
 * callback operation by the row's numeric id, not by its position in the table. The two halves
 * therefore meet only in that id: a new request needs an enumerator, a row at the same position
 * and a case with the row's id.
 */
#include "webapi/CZTInteractToWebByContainer.h"

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

namespace {

using Self = CZTInteractToWebByContainer;

// Each enumerator is an index into Rows(), so both lists must keep the same order. The index is
// not the request id: kUploadChatRecord is 5, while its row carries id 11.
enum Op {
  kLogin, kGetSupportSetting, kGetFreeColumnExist, kLogout, kGetTechServiceInfo, kUploadChatRecord, kGetRand,
  kGetParentCompany, kGetRecordB, kGetAPIServer,
};

#define API "/vmt2016/ztapi/"

// One row per request, in the order of the callback's operations.
const std::vector<ZTWebOperation>& Rows() {
  static const std::vector<ZTWebOperation> rows = {
      {1, "Login", "GET", API "login_v3_7_2.php", {"UserName", "PassWord", "Version"}, {"PassWord"}},
      {2, "GetSupportSetting", "GET", API "getSupportSetting_v5_1.php", {"UserName", "PassWord"}, {"PassWord"}},
      {3, "GetFreeColumnExist", "GET", API "GetFreeColumnExist.php", {"CompanyID"}},
      {4, "Logout", "GET", API "OnSupportorQuit.php", {"UserName"}},
      {5, "GetTechServiceInfo", "GET", API "GetTechServiceInfo_v3_3.php", {"Vendor", "UserName"}},
      {11, "UploadChatRecord", "POST", API "UploadChatRecord.php", {"UserName"}},
      {7, "GetRand", "GET", API "getrand_qzx.php", {}},
      {8, "GetParentCompany", "GET", API "GetParentCompany.php", {"VendorID"}},
      {9, "GetRecordB", "GET", API "getrecord_b_v4.php", {"CompanyID"}},
      {10, "GetAPIServer", "GET", API "getAPIServer.php", {"ClientName", "Version", "Vendor", "VendorID"}},
  };
  return rows;
}

#undef API

// Gives an empty string for a missing item, so a token reply with fewer than three items still
// reaches OnToken without reading past the end.
std::wstring Item(const ZTWebItems& items, size_t i) { return i < items.size() ? items[i] : std::wstring(); }

}  // namespace

// The callback pointer is kept and never deleted here, so it must stay valid as long as replies
// can arrive. With null, requests can still be sent but their replies are dropped.
CZTInteractToWebByContainer::CZTInteractToWebByContainer(CZTInteractToWebInterface* web,
                                                         CZTInteractToWebByContainerCallback* callback)
    : CZTInteractToWebGetData(web), callback_(callback) {}

const std::vector<ZTWebOperation>& Self::Operations() { return Rows(); }

bool Self::Login(int seq, const std::wstring& account, const std::wstring& password) {
  return Send(Rows()[kLogin], {account, password, webtext::AppVersion()}, seq);
}

// The seq goes out as the request's context, but OnSupportSetting has no parameter for it, so the
// callback cannot match the reply to a seq as it can for a login.
bool Self::GetSupportSetting(int seq, const std::wstring& account, const std::wstring& password) {
  return Send(Rows()[kGetSupportSetting], {account, password}, seq);
}

bool Self::GetFreeColumnExist(const std::wstring& companyId) { return Send(Rows()[kGetFreeColumnExist], {companyId}); }

bool Self::Logout(const std::wstring& account) { return Send(Rows()[kLogout], {account}); }

bool Self::GetTechServiceInfo(int seq, const std::wstring& loginText, const std::wstring& loginName) {
  return Send(Rows()[kGetTechServiceInfo], {loginText, loginName}, seq);
}

// The records travel as a form field in the body, apart from the account parameter. They are made
// UTF-8 first and form-encoded after that, so a & or = inside a chat text cannot end the field
// early. The requestNumber comes back through OnUploadResult.
bool Self::UploadChatRecord(int requestNumber, const std::wstring& account, const std::wstring& records) {
  return Send(Rows()[kUploadChatRecord], {account}, requestNumber, "ChatRecord=" + UrlEncode(WideToUtf8(records)));
}

bool Self::GetRand() { return Send(Rows()[kGetRand], {}); }

bool Self::GetParentCompany(const std::wstring& vendorId) { return Send(Rows()[kGetParentCompany], {vendorId}); }

bool Self::GetRecordB(const std::wstring& companyId) { return Send(Rows()[kGetRecordB], {companyId}); }

bool Self::GetAPIServer(const std::wstring& clientName, const std::wstring& version, const std::wstring& vendor,
                        const std::wstring& vendorId) {
  return Send(Rows()[kGetAPIServer], {clientName, version, vendor, vendorId});
}

// The case numbers repeat the ids in Rows() and must change together with them. The null check
// comes first, so without a callback even an unknown id does not reach OnUnknownResult.
void Self::OnWebReply(const ZTWebResult& r) {
  if (!callback_) return;
  switch (r.requestId) {
    case 1: callback_->OnWebLogin(r.ok, r.context, r.items); return;
    case 2: callback_->OnSupportSetting(r.ok, r.items); return;
    case 3: callback_->OnFreeColumn(r.ok, r.items); return;
    case 4: callback_->OnWebLogout(r.ok); return;
    case 5: callback_->OnServiceList(r.ok, r.context, r.items); return;
    case 7: callback_->OnToken(r.ok, Item(r.items, 0), Item(r.items, 1), Item(r.items, 2)); return;
    case 8: callback_->OnParentCompany(r.ok, r.items); return;
    case 9: callback_->OnRecordList(r.ok, r.items); return;
    case 10: callback_->OnApiServer(r.ok, r.items); return;
    // Only a stored record that the server took is reported, so a failed upload is sent again.
    case 11: if (r.ok) callback_->OnUploadResult(r.context); return;
    default: OnUnknownResult(r);
  }
}
