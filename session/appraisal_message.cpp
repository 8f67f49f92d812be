/*
 * Turns a customer's appraisal message into a ZTAppraisal, with each number checked against its
 * range before it is narrowed to the field's type.
 */
#include "session/appraisal_message.h"

#include <cstdint>

#include "foundation/string_helpers.h"

namespace {

long long NumberOr0(const ZTKeyValueMessage& values, const wchar_t* key, long long most) {
  long long value = 0;
  // The upper bound also picks the lower one: 0 for the byte fields, INT32_MIN for the score. So
  // solved=300 reads as 0 instead of wrapping to 44.
  return values.GetNumber(key, most == UINT8_MAX ? 0 : INT32_MIN, most, value) ? value : 0;
}

}  // namespace

ZTAppraisal AppraisalFromMessage(const std::string& peer, const ZTKeyValueMessage& values) {
  ZTAppraisal appraisal;
  appraisal.account = AnsiToWide(peer);
  appraisal.title = values.Get(L"title");
  appraisal.score = static_cast<int32_t>(NumberOr0(values, L"score", INT32_MAX));
  appraisal.solved = static_cast<uint8_t>(NumberOr0(values, L"solved", UINT8_MAX));
  appraisal.second = static_cast<uint8_t>(NumberOr0(values, L"second", UINT8_MAX));
  appraisal.third = static_cast<uint8_t>(NumberOr0(values, L"third", UINT8_MAX));
  appraisal.comment = values.Get(L"comment");
  appraisal.extra = values.Get(L"extra");
  return appraisal;
}
