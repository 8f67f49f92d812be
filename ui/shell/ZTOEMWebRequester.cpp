/*
 * Forwards a request for the vendor's items to m_requests, which holds this object as its
 * callback, and passes the parsed reply to the CZTOEM singleton. A failed fetch is logged and
 * hands nothing on.
 */
#include "ui/shell/ZTOEMWebRequester.h"

#include "foundation/CZTLog.h"

ZTOEMWebRequester::ZTOEMWebRequester(CZTInteractToWebInterface* web) : m_requests(web, this) {}

ZTOEMWebRequester::~ZTOEMWebRequester() { m_requests.CancelRequests(); }

bool ZTOEMWebRequester::RequestOEM(const std::wstring& vendorId, const std::wstring& lastModifyTime) {
  return m_requests.GetWebClient() && m_requests.GetOEM(vendorId, lastModifyTime);
}

void ZTOEMWebRequester::OnOEMData(bool ok, const ZTWebItems& items) {
  if (!ok) {
    WriteLog(L"the OEM items could not be fetched", L"ui");
    return;
  }
  CZTOEM::GetInstance().SetWebItems(ReadItems(items));
}

std::map<std::wstring, std::wstring> ZTOEMWebRequester::ReadItems(const ZTWebItems& items) {
  std::map<std::wstring, std::wstring> values;
  for (const std::wstring& item : items) {
    const size_t equals = item.find(L'=');
    if (equals == std::wstring::npos || equals == 0) continue;
    // Only the first "=" splits, so "a=b=c" gives "a" the value "b=c"; a repeated key keeps its
    // last value.
    values[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return values;
}
