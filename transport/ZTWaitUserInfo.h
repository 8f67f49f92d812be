// One waiting customer as the peer messages "wait_service" and "user_join_queue" carry it: sent by
// the customer's program itself (no target id) or by an agent who dispatched an order to a
// colleague (the target id names the customer). Fields in their fixed order; the texts are named
// after the items they are read from. A plain copyable value.
#pragma once

#include <map>
#include <string>

struct ZTWaitUserInfo {
  std::wstring target_unique_id;  // empty when the customer's program sent the record itself
  std::wstring proxy_unique_id;
  std::wstring company_id;
  std::wstring support_id;  // the agent the customer waits for
  std::wstring support_name;
  std::wstring queue_time;         // local time text, compared in ordinal order
  std::wstring company_record_id;  // only from a dispatched order; no message carries it
  std::wstring company_name;
  std::wstring computer_name;
  std::wstring contact_person;
  std::wstring contact_phone;
  std::wstring problem_id;
  std::wstring problem_type;
  std::wstring second_id;
  std::wstring second_type;
  std::wstring problem;
  std::wstring dispatch_support_id;
  std::wstring custom_info;
  unsigned char auto_connect = 0;
  unsigned char overdue = 0;
  unsigned char applyservice_by_pwd = 0;
  std::wstring bind_companyid;
  std::wstring custom_companyid;

  // Fills the record from the items of a parsed message. A message without a queue time (the
  // customer's own) is queued at the local time now. Flags are set by the value "1".
  void FromItems(const std::map<std::wstring, std::wstring>& items);
};
