/*
 * Turns the text of a control message into a ZTIMControlMessage in stages: parse, look the type up
 * in a table, check the content, then copy out four texts. A stage that fails returns at once with
 * logLine set, which is what makes Usable() false. The kind tells how far the text got: kMalformed
 * when no type was found, kUnknown when no table row matches, otherwise the kind of the row.
 */
#include "im/ZTIMControlMessage.h"

#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace {

// Outside text: deep nesting would otherwise run the parser out of stack.
constexpr int kJsonStackLimit = 64;

// Gives 7 as "7" and true as "true"; a missing member, null, an array or an object gives an empty
// text. The isObject() test must come first, since JsonCpp treats a member lookup on an array or a
// number as an error.
std::wstring Text(const Json::Value& object, const char* name) {
  if (!object.isObject() || !object.isMember(name)) return std::wstring();
  const Json::Value& value = object[name];
  if (value.isString()) return Utf8ToWide(value.asString());
  if (value.isBool()) return value.asBool() ? L"true" : L"false";
  // A real number without a fraction counts as integral too, so 5.0 becomes "5". The unsigned form
  // covers values above the signed 64-bit range, the signed one negative values.
  if (value.isIntegral()) {
    return Utf8ToWide(value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64()));
  }
  if (value.isDouble()) return Utf8ToWide(value.asString());
  return std::wstring();
}

std::wstring Styled(const Json::Value& value) { return Utf8ToWide(value.toStyledString()); }

// "content" must be there and be an object; null passes as well (its members read as empty).
bool HasContent(const Json::Value& root) {
  if (!root.isMember("content")) return false;
  const Json::Value& content = root["content"];
  return content.isObject() || content.isNull();
}

struct TypeRow {
  const char* type;
  ZTIMControlMessage::Kind kind;
  const wchar_t* formatError;
};

const TypeRow kTypes[] = {
    {"queue", ZTIMControlMessage::kQueue, L"IM Queue Msg format error:"},
    {"service_control", ZTIMControlMessage::kServiceControl, L"IM Service Control Msg format error:"},
    {"eva_result", ZTIMControlMessage::kAppraisal, L"IM Service Appraise Msg format error:"},
};

}  // namespace

ZTIMControlMessage ParseIMControlMessage(const std::string& text) {
  ZTIMControlMessage out;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = kJsonStackLimit;
  Json::Value root;
  std::string errors;
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors)) {
    out.logLine = L"IM Control Msg parse fail:" + Utf8ToWide(text);
    return out;
  }
  if (!root.isObject() || !root.isMember("type")) {
    out.logLine = L"IM Control Msg format error:" + Utf8ToWide(text);
    return out;
  }
  const Json::Value& type = root["type"];
  const TypeRow* row = nullptr;
  for (const TypeRow& candidate : kTypes) {
    // asString() fails on an array or object, hence the isString() test before it; a type that is
    // no string matches no row and ends as kUnknown.
    if (type.isString() && type.asString() == candidate.type) row = &candidate;
  }
  if (!row) {
    out.kind = ZTIMControlMessage::kUnknown;
    out.logLine = L"Unknown IM Control Msg:" + Utf8ToWide(text);
    return out;
  }
  out.kind = row->kind;
  if (!HasContent(root)) {
    out.logLine = row->formatError + Styled(root);
    return out;
  }
  const Json::Value& content = root["content"];
  out.username = Text(content, "username");
  out.operation = Text(content, "operation");
  out.result = Text(content, "result");
  out.message = Text(content, "message");
  // Only this kind needs an operation. The other texts stay filled in, but the log line marks the
  // message as dropped.
  if (out.kind == ZTIMControlMessage::kServiceControl && out.operation.empty()) {
    out.logLine = row->formatError + Styled(content);
  }
  return out;
}
