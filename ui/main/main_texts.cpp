#include "ui/main/main_texts.h"

#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace main_texts {
namespace {

// A member read as text: numbers and texts as they stand, anything else empty.
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isIntegral() || value.isDouble() || value.isBool()) return value.asString();
  return std::string();
}

// The reader throws on nesting deeper than its limit: such a text is refused like any other bad one.
bool ParseObject(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::string errors;
  return ParseOutsideJson(builder, text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

}  // namespace

bool ParseNotice(const std::wstring& item, Notice& out) {
  std::vector<std::wstring> parts;
  SplitString(item, L":", parts);
  if (parts.size() != 6) return false;
  Base64DecodeList(parts);
  out.id = parts[0];
  out.title = parts[1];
  out.text = parts[3].empty() ? parts[2] : parts[2] + L"\n" + parts[3];
  out.repeats = parts[5] != L"0";
  return true;
}

bool ParseQuestion(const std::wstring& text, ZTMessageLink& out) {
  std::vector<std::wstring> parts;
  SplitString(text, L":", parts);
  if (parts.size() != 3) return false;
  Base64DecodeList(parts);
  out = {parts[0], parts[1], parts[2]};
  return true;
}

bool ParseIMNotice(const std::string& customType, const std::string& customContent, IMNotice& out) {
  const bool call = customType == "call";
  if (!call && customType != "ticket") return false;
  Json::Value content;
  const char* keyName = call ? "from" : "id";
  const char* textName = call ? "username" : "title";
  if (!ParseObject(customContent, content) || !content.isMember(keyName) || !content.isMember(textName)) return false;
  out.call = call;
  // The payload travelled in XML: its texts are UTF-8, whatever the local code page.
  out.key = Utf8ToWide(TextOf(content[keyName]));
  out.text = Utf8ToWide(TextOf(content[textName]));
  return true;
}

bool ReadLocation(const Json::Value& value, Location& out) {
  if (!value.isObject() || value.empty()) return false;
  // A JSON value holds its texts as UTF-8, whatever the local code page.
  auto text = [&](const char* name) {
    const Json::Value& member = value[name];
    return member.isString() || member.isNumeric() ? Utf8ToWide(member.asString()) : std::wstring();
  };
  out.agent = FormatClientId(text("sId"));
  out.position = text("longitude") + L"," + text("latitude");
  out.address = Base64ToWStr(text("address"));
  return true;
}

}  // namespace main_texts
