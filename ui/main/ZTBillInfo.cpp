/*
 * Turns the web API's JSON on service orders into wide-string records, tolerating bad fields
 * instead of rejecting a whole record. The readers pull fields through FieldText or CodedText,
 * which collect the names of unreadable ones in a shared text, so each record logs them in one
 * line. ReadBillList parses its own text through ParseBillJson, while ReadBillChange and
 * ReadBillNotice expect a value that is already parsed.
 */
#include "ui/main/ZTBillInfo.h"

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace {

void Log(const std::wstring& text) { WriteLog(L"order lists: " + text, L"ui"); }

// A field as text: strings as they are, numbers and flags written out; a missing field is empty,
// and so is one of another type, which is noted in bad.
std::wstring FieldText(const Json::Value& record, const char* key, std::wstring& bad) {
  // The record must be an object or null, as JsonCpp refuses a key lookup on other types; the
  // readers check this first. A JSON null counts as missing and is not noted.
  const Json::Value& field = record[key];
  if (field.isNull()) return std::wstring();
  if (field.isString() || field.isNumeric() || field.isBool()) return AnsiToWide(field.asString());
  bad += (bad.empty() ? L"" : L", ") + AnsiToWide(key);
  return std::wstring();
}

// The same, base64-decoded when encoded is set; a text that does not decode is empty and noted.
std::wstring CodedText(const Json::Value& record, const char* key, bool encoded, std::wstring& bad) {
  std::wstring text = FieldText(record, key, bad);
  // Returning early on an empty text keeps a missing field from being reported as bad base64, and
  // one of the wrong type from being noted twice.
  if (!encoded || text.empty()) return text;
  std::wstring decoded = Base64ToWStr(text);
  if (decoded.empty()) bad += (bad.empty() ? L"" : L", ") + AnsiToWide(key) + L" (not base64)";
  return decoded;
}

// "listType" as a decimal number, given as a number or as digits.
int ListType(const Json::Value& record) {
  const Json::Value& type = record["listType"];
  // 4 and "4" both give 4. isInt also keeps asInt from throwing on a number outside the int range;
  // such a number, a fraction or a missing field gives 0.
  if (type.isInt()) return type.asInt();
  if (type.isString()) return WStrToInt(AnsiToWide(type.asString()));
  return 0;
}

}  // namespace

bool ParseBillJson(const std::wstring& text, Json::Value& root, const wchar_t* what) {
  const std::string bytes = WideToAnsi(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!ParseOutsideJson(builder, bytes.data(), bytes.data() + bytes.size(), &root, &errors)) {
    // The parser's message is cut to 200 bytes to keep the log line short.
    Log(std::wstring(what) + L" is not JSON (" + AnsiToWide(errors.substr(0, 200)) + L"), ignored");
    return false;
  }
  return true;
}

bool ReadBillList(const std::wstring& text, bool dispatched, std::vector<ZTBillInfo>& orders, const wchar_t* what) {
  Json::Value root;
  if (!ParseBillJson(text, root, what)) return false;
  // Has to come before getMemberNames, which JsonCpp allows only on an object or null.
  if (!root.isObject()) {
    Log(std::wstring(what) + L" is not a JSON object, ignored");
    return false;
  }
  // Names come in text order, so order "10" precedes "9". Orders are appended to what the vector
  // already holds, and {"1001": {}, "1002": 7} adds just 1001 and still returns true.
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& member = root[name];
    ZTBillInfo order;
    order.orderId = AnsiToWide(name);
    if (!member.isObject()) {
      Log(std::wstring(what) + L": order " + order.orderId + L" is not an object, left out");
      continue;
    }
    std::wstring bad;
    order.companyName = FieldText(member, "companyName", bad);
    order.problemType = FieldText(member, "problemType", bad);
    order.visitTime = FieldText(member, "visitTime", bad);
    // The list calls this field "TaskStatus", a change calls it "taskState"; both end up in
    // taskStatus.
    order.taskStatus = FieldText(member, "TaskStatus", bad);
    if (dispatched) order.servicerName = FieldText(member, "servicerName", bad);
    if (!bad.empty()) {
      Log(std::wstring(what) + L": order " + order.orderId + L" has fields of the wrong type, shown empty: " + bad);
    }
    orders.push_back(std::move(order));
  }
  return true;
}

// Fills out as it reads, so after false it may be partly written and should not be used. The id
// and the visit time are read as plain text even when encoded is set.
bool ReadBillChange(const Json::Value& change, bool encoded, ZTBillChange& out) {
  if (!change.isObject()) {
    Log(L"order change is not a JSON object, ignored");
    return false;
  }
  std::wstring bad;
  out.listType = ListType(change);
  out.order.visitTime = FieldText(change, "visitDateTime", bad);
  out.order.orderId = FieldText(change, "custServeId", bad);
  out.order.companyName = CodedText(change, "companyName", encoded, bad);
  out.order.problemType = CodedText(change, "problemType", encoded, bad);
  out.order.taskStatus = CodedText(change, "taskState", encoded, bad);
  out.order.servicerName = CodedText(change, "servicerName", encoded, bad);
  if (!bad.empty()) Log(L"order change " + out.order.orderId + L": unreadable fields shown empty: " + bad);
  if (out.order.orderId.empty()) {
    // Nothing in either list can be matched with it.
    Log(L"order change without \"custServeId\", ignored");
    return false;
  }
  return true;
}

// Unlike a change, a notice without an order id is accepted and returns true with orderId empty,
// so the caller has to allow for that. The four texts are always decoded from base64.
bool ReadBillNotice(const Json::Value& notice, ZTBillNoticeText& out) {
  if (!notice.isObject()) {
    Log(L"order notice is not a JSON object, ignored");
    return false;
  }
  std::wstring bad;
  out.orderId = FieldText(notice, "custServeId", bad);
  out.listType = ListType(notice);
  out.problemDescription = CodedText(notice, "problemDescription", true, bad);
  out.problemType = CodedText(notice, "problemType", true, bad);
  out.taskState = CodedText(notice, "taskState", true, bad);
  out.originatorName = CodedText(notice, "originatorName", true, bad);
  if (!bad.empty()) Log(L"order notice " + out.orderId + L": unreadable fields shown empty: " + bad);
  return true;
}
