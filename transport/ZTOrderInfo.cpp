/*
 * Holds a service order as an array of texts and writes it as message items. A table for each of
 * the two forms maps field numbers to item keys, and visitForm decides which one ToItems walks.
 * Get and Set check the field number, while ToItems indexes the array straight from the tables. A
 * field named in neither table, such as kCustomerCompanyId, stays in the object and is not sent.
 */
#include "transport/ZTOrderInfo.h"

#include "foundation/string_helpers.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

struct OrderItem {
  int field;
  const wchar_t* key;
  // When false, an empty field is still written as its key and a colon, so the receiver finds the
  // item with an empty value.
  bool onlyWhenNotEmpty;
};

const OrderItem kServiceItems[] = {
    {ZTOrderInfo::kCustomerUniqueId, L"target_unique_id", true},
    {ZTOrderInfo::kProxyUniqueId, L"proxy_unique_id", true},
    {ZTOrderInfo::kVendorId, L"company_id", false},
    {ZTOrderInfo::kTargetSupportId, L"support_id", false},
    {ZTOrderInfo::kTargetSupportName, L"support_name", false},
    {ZTOrderInfo::kSecondProblemId, L"second_id", false},
    {ZTOrderInfo::kSecondProblemType, L"second_type", false},
    {ZTOrderInfo::kDispatchSupportId, L"dispatch_support_id", false},
    {ZTOrderInfo::kDispatchTime, L"queue_time", false},
    {ZTOrderInfo::kCompanyName, L"company_name", true},
    {ZTOrderInfo::kComputerName, L"computer_name", true},
    {ZTOrderInfo::kContactPerson, L"contact_person", false},
    {ZTOrderInfo::kContactPhone, L"contact_phone", false},
    {ZTOrderInfo::kProblemId, L"problem_id", false},
    {ZTOrderInfo::kProblemType, L"problem_type", false},
    {ZTOrderInfo::kProblem, L"problem", false},
    {ZTOrderInfo::kServicePrice, L"service_price", false},
    {ZTOrderInfo::kSoftwareVersion, L"software_version", false},
    {ZTOrderInfo::kServiceDue, L"service_due", false},
};

// Keys depend on the form: here "support_id" carries kDispatchSupportId, but in the service form
// it carries kTargetSupportId, and "support_name" differs likewise.
const OrderItem kVisitItems[] = {
    {ZTOrderInfo::kVisitOrderId, L"id", false},      {ZTOrderInfo::kDispatchSupportName, L"support_name", false},
    {ZTOrderInfo::kVisitTime, L"visit_time", false}, {ZTOrderInfo::kVisitAddress, L"address", false},
    {ZTOrderInfo::kVisitNote, L"note", false},       {ZTOrderInfo::kDispatchSupportId, L"support_id", false},
};

// Get returns a reference, so an out-of-range field needs an empty text that outlives the call.
const std::wstring kNoText;

}  // namespace

ZTOrderInfo::ZTOrderInfo() { m_fields[16] = L"2"; }

const std::wstring& ZTOrderInfo::Get(int field) const {
  return field >= 0 && field < kFieldCount ? m_fields[field] : kNoText;
}

void ZTOrderInfo::Set(int field, const std::wstring& value) {
  if (field >= 0 && field < kFieldCount) m_fields[field] = value;
}

void ZTOrderInfo::ToItems(std::wstring& text) const {
  auto write = [&](const OrderItem& item) {
    // No range check here: each table row must name a field below kFieldCount.
    const std::wstring& value = m_fields[item.field];
    if (item.onlyWhenNotEmpty && value.empty()) return;
    text += GetItemSeparator();
    text += item.key;
    text += L':';
    text += ZTKeyValueMessage::WithoutSeparator(value);
  };
  if (visitForm) {
    for (const OrderItem& item : kVisitItems) write(item);
  } else {
    for (const OrderItem& item : kServiceItems) write(item);
  }
}
