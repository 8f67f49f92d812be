// The company replies (server text): any bytes are read as a CRM reply of companies, as the CRM
// reply to an added contact and as a vendor company item without a crash; what reads keeps
// the reply's shape (members in name order, no contact without a company).
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "ui/main/ZTCompanyData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<ztcompany::CrmCompany> crm;
  // Names in name order as the reply's bytes sort them: texts that are not UTF-8 do not come back
  // as the same bytes, so their order is not checked.
  std::string again;
  const bool utf8 = WideToUtf8(Utf8ToWide(bytes), again) && again == bytes;
  if (ztcompany::ReadCrmCompanies(bytes, crm)) {
    for (size_t i = 1; utf8 && i < crm.size(); ++i) {
      if (WideToUtf8(crm[i - 1].crmId) > WideToUtf8(crm[i].crmId)) std::abort();
    }
  } else if (!crm.empty()) {
    std::abort();
  }
  std::wstring cid;
  ztcompany::ReadCrmAddedContact(bytes, cid);
  std::vector<ztcompany::VendorCompany> vendor;
  if (!ztcompany::ReadVendorCompanies(AnsiToWide(bytes), vendor) && !vendor.empty()) std::abort();
  // Whatever was read goes back into a body as JSON string content: the body parses and holds
  // the text unchanged.
  for (const auto& company : crm) {
    std::string id;
    std::string name;
    if (!WideToUtf8(company.crmId, id) || !WideToUtf8(company.name, name)) continue;
    std::string body;
    if (!WideToUtf8(ztcompany::CrmContactBody(company.crmId, company.name, L"", L""), body)) std::abort();
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &root, nullptr)) std::abort();
    if (root["companyid"].asString() != id || root["contactname"].asString() != name) std::abort();
  }
  return 0;
}
