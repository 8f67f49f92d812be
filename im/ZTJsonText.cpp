/*
 * Collects the members as one growing piece of JSON text. Each adder turns its value into JSON and
 * passes it to AddRaw(), which puts the commas between members; str() adds the braces, so it can
 * be called at any stage.
 */
#include "im/ZTJsonText.h"

#include <json/json.h>

std::string ZTJsonText::Quote(const std::string& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, Json::Value(value));
}

// The value goes in unescaped, so it must already be valid JSON. A name added twice appears twice.
ZTJsonText& ZTJsonText::AddRaw(const std::string& name, const std::string& json) {
  if (!m_members.empty()) m_members += ',';
  m_members += Quote(name) + ":" + json;
  return *this;
}

ZTJsonText& ZTJsonText::Add(const std::string& name, const std::string& value) { return AddRaw(name, Quote(value)); }

ZTJsonText& ZTJsonText::AddNumber(const std::string& name, long long value) {
  return AddRaw(name, std::to_string(value));
}

ZTJsonText& ZTJsonText::AddObject(const std::string& name, const ZTJsonText& object) {
  return AddRaw(name, object.str());
}
