// The hand-over operation record: which customer session one agent hands to another, carried as
// key:value items of peer messages (ask_operate, reply_operate) and of chat-stream messages
// (ask_switch_support, reply_switch_support). A plain copyable value.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ZTOperateInfo {
  int32_t operate_type = 0;  // 1 hand-over of a customer session, 3 of a web visitor's chat
  std::wstring session_id;
  std::wstring source_support_unique_id;
  std::wstring user_unique_id;  // the customer
  std::wstring proxy_unique_id;
  uint16_t socket_index = 0;          // the customer's chat socket index at the source agent
  uint16_t support_socket_index = 0;  // the index of the stream between the two agents
  std::wstring user_title;
  std::wstring service_id;
  std::wstring switch_super;  // "1" when set
  std::wstring ticket_id;
  double time = 0;  // when the operation was made (a date value); not carried in the items

  // Appends the record's items to text, each preceded by the item separator; "switch_super:1"
  // only when set.
  void ToItems(std::wstring& text) const;
  // Fills the record from the items of a parsed message (missing items give empty texts and 0;
  // the time is kept). False when a number item is present but is no number of its range: that
  // field is then 0.
  bool FromItems(const std::map<std::wstring, std::wstring>& items);
};
