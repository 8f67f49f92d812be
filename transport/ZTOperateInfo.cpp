/*
 * Writes a hand-over record as key:value items and reads it back from a parsed message. The text
 * fields are driven by two tables of key and member pointer, which ToItems and FromItems both
 * walk, so a new text field needs just one table row. The three numbers and switch_super are
 * handled by name in both methods. A number that fails to parse does not stop the reading; it only
 * turns the result false.
 */
#include "transport/ZTOperateInfo.h"

#include "foundation/string_helpers.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

struct TextItem {
  const wchar_t* key;
  std::wstring ZTOperateInfo::*field;
};

// In the order the items are written (operate_type and the two indexes are numbers, see below).
const TextItem kTextItemsBeforeIndexes[] = {
    {L"session_id", &ZTOperateInfo::session_id},
    {L"source_support_unique_id", &ZTOperateInfo::source_support_unique_id},
    {L"user_unique_id", &ZTOperateInfo::user_unique_id},
    {L"proxy_unique_id", &ZTOperateInfo::proxy_unique_id},
};
const TextItem kTextItemsAfterIndexes[] = {
    {L"user_title", &ZTOperateInfo::user_title},
    {L"service_id", &ZTOperateInfo::service_id},
    {L"ticket_id", &ZTOperateInfo::ticket_id},
};

// The value goes through WithoutSeparator because a separator inside it would read as the start of
// another item.
void AppendItem(std::wstring& text, const wchar_t* key, const std::wstring& value) {
  text += GetItemSeparator();
  text += key;
  text += L':';
  text += ZTKeyValueMessage::WithoutSeparator(value);
}

std::wstring Find(const std::map<std::wstring, std::wstring>& items, const wchar_t* key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

// A number item: absent or empty counts as 0; anything else must be a number of the range.
bool ReadNumber(const std::map<std::wstring, std::wstring>& items, const wchar_t* key, long long min, long long max,
                long long& out) {
  out = 0;
  const std::wstring text = Find(items, key);
  if (text.empty()) return true;
  if (ZTKeyValueMessage::ParseNumber(text, min, max, out)) return true;
  // Cleared again, so the caller gets 0 whatever the failed parse left in out.
  out = 0;
  return false;
}

}  // namespace

void ZTOperateInfo::ToItems(std::wstring& text) const {
  AppendItem(text, L"operate_type", std::to_wstring(operate_type));
  for (const TextItem& item : kTextItemsBeforeIndexes) AppendItem(text, item.key, this->*item.field);
  AppendItem(text, L"socket_index", std::to_wstring(socket_index));
  AppendItem(text, L"support_socket_index", std::to_wstring(support_socket_index));
  for (const TextItem& item : kTextItemsAfterIndexes) AppendItem(text, item.key, this->*item.field);
  // Only the exact text "1" is written, while FromItems stores any text it finds; a record read
  // with "0" is written back without the item.
  if (switch_super == L"1") AppendItem(text, L"switch_super", L"1");
}

bool ZTOperateInfo::FromItems(const std::map<std::wstring, std::wstring>& items) {
  // The reset below wipes the whole record, and no item could restore the time.
  const double keptTime = time;
  *this = ZTOperateInfo();
  time = keptTime;
  for (const TextItem& item : kTextItemsBeforeIndexes) this->*item.field = Find(items, item.key);
  for (const TextItem& item : kTextItemsAfterIndexes) this->*item.field = Find(items, item.key);
  switch_super = Find(items, L"switch_super");
  long long type = 0, index = 0, supportIndex = 0;
  bool ok = ReadNumber(items, L"operate_type", INT32_MIN, INT32_MAX, type);
  // ReadNumber stands left of && so that it runs even after an earlier failure: with operate_type
  // "x" and socket_index "5" the result is false, yet socket_index becomes 5.
  ok = ReadNumber(items, L"socket_index", 0, UINT16_MAX, index) && ok;
  ok = ReadNumber(items, L"support_socket_index", 0, UINT16_MAX, supportIndex) && ok;
  operate_type = static_cast<int32_t>(type);
  // The casts lose nothing, since ReadNumber leaves either a value within the limits passed to it
  // or 0.
  socket_index = static_cast<uint16_t>(index);
  support_socket_index = static_cast<uint16_t>(supportIndex);
  return ok;
}
