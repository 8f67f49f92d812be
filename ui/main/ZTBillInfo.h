// The records of the service-order lists and their reading from the web API's JSON: an order list
// (an object from order id to the order's fields), one changed order, and an order notice.
//
// The JSON comes from the server: text that does not parse (deep nesting included), a root that
// is not an object, an order that is not an object, and fields of the wrong type are logged;
// such an order is left out, such a field read as empty.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

// One order of either list.
struct ZTBillInfo {
  std::wstring orderId;
  std::wstring companyName;
  std::wstring problemType;
  std::wstring visitTime;
  std::wstring taskStatus;
  std::wstring servicerName;  // dispatched orders only
};

// A notice window shown for an order, until the agent clicks it.
struct ZTBillNotice {
  std::wstring orderId;
  std::wstring listName;  // "WaitDeal", "AreadlyDispatch" or empty
};

// One changed order: its list type ("listType": 1 to 3 kinds of wait-deal, 4 dispatched, 5
// withdrawn) and its fields ("custServeId", "companyName", "problemType", "visitDateTime",
// "taskState", "servicerName").
struct ZTBillChange {
  int listType = 0;
  ZTBillInfo order;
};

// What an order notice shows: its order, list type and base64 texts decoded.
struct ZTBillNoticeText {
  std::wstring orderId;
  int listType = 0;
  std::wstring problemDescription;
  std::wstring problemType;
  std::wstring taskState;
  std::wstring originatorName;
};

// JSON text (system code page); false, with a log line naming what, when it does not parse.
bool ParseBillJson(const std::wstring& text, Json::Value& root, const wchar_t* what);
// An order list reply's first item; false when it is not a JSON object. dispatched: the orders
// carry "servicerName".
bool ReadBillList(const std::wstring& text, bool dispatched, std::vector<ZTBillInfo>& orders, const wchar_t* what);
// False, with a log line, when the change is not an object or has no order id. encoded: the
// names and the state are base64.
bool ReadBillChange(const Json::Value& change, bool encoded, ZTBillChange& out);
// False, with a log line, when the notice is not an object.
bool ReadBillNotice(const Json::Value& notice, ZTBillNoticeText& out);
