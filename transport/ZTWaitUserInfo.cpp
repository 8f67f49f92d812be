/*
 * Fills a waiting-customer record from the items of a parsed message. Two tables map keys to
 * members, one for texts and one for flags, and FromItems resets the record before walking them,
 * so nothing of an earlier message remains. Unknown keys are ignored and no error is reported.
 */
#include "transport/ZTWaitUserInfo.h"

#include "foundation/time_helpers.h"

namespace {

// ZTOperateInfo.cpp has a different struct of this name; the unnamed namespaces keep the two
// apart.
struct TextItem {
  const wchar_t* key;
  std::wstring ZTWaitUserInfo::*field;
};

// company_record_id has no row, so it is empty after FromItems.
const TextItem kTextItems[] = {
    {L"target_unique_id", &ZTWaitUserInfo::target_unique_id},
    {L"proxy_unique_id", &ZTWaitUserInfo::proxy_unique_id},
    {L"company_id", &ZTWaitUserInfo::company_id},
    {L"support_id", &ZTWaitUserInfo::support_id},
    {L"support_name", &ZTWaitUserInfo::support_name},
    {L"queue_time", &ZTWaitUserInfo::queue_time},
    {L"company_name", &ZTWaitUserInfo::company_name},
    {L"computer_name", &ZTWaitUserInfo::computer_name},
    {L"contact_person", &ZTWaitUserInfo::contact_person},
    {L"contact_phone", &ZTWaitUserInfo::contact_phone},
    {L"problem_id", &ZTWaitUserInfo::problem_id},
    {L"problem_type", &ZTWaitUserInfo::problem_type},
    {L"second_id", &ZTWaitUserInfo::second_id},
    {L"second_type", &ZTWaitUserInfo::second_type},
    {L"problem", &ZTWaitUserInfo::problem},
    {L"dispatch_support_id", &ZTWaitUserInfo::dispatch_support_id},
    {L"custom_info", &ZTWaitUserInfo::custom_info},
    {L"bind_companyid", &ZTWaitUserInfo::bind_companyid},
    {L"custom_companyid", &ZTWaitUserInfo::custom_companyid},
};

struct FlagItem {
  const wchar_t* key;
  unsigned char ZTWaitUserInfo::*field;
};

const FlagItem kFlagItems[] = {
    {L"auto_connect", &ZTWaitUserInfo::auto_connect},
    {L"overdue", &ZTWaitUserInfo::overdue},
    {L"applyservice_by_pwd", &ZTWaitUserInfo::applyservice_by_pwd},
};

}  // namespace

void ZTWaitUserInfo::FromItems(const std::map<std::wstring, std::wstring>& items) {
  *this = ZTWaitUserInfo();
  for (const TextItem& item : kTextItems) {
    auto it = items.find(item.key);
    if (it != items.end()) this->*item.field = it->second;
  }
  for (const FlagItem& item : kFlagItems) {
    auto it = items.find(item.key);
    // Only the exact text "1" sets a flag; "true", "01" or a missing item gives 0.
    this->*item.field = (it != items.end() && it->second == L"1") ? 1 : 0;
  }
  // Runs after the table loop, so a queue_time that came with the message is kept; one present but
  // empty is replaced too.
  if (queue_time.empty()) queue_time = GetNowText();
}
