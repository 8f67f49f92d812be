// A JSON object written on one line without blanks, with its members in the order they are added
// (the IM service's texts keep a fixed order); every value is escaped by the JSON library.
#pragma once

#include <string>

class ZTJsonText {
 public:
  ZTJsonText& Add(const std::string& name, const std::string& value);
  ZTJsonText& AddNumber(const std::string& name, long long value);
  ZTJsonText& AddObject(const std::string& name, const ZTJsonText& object);
  std::string str() const { return "{" + m_members + "}"; }

  // One JSON string, UTF-8 kept as it is.
  static std::string Quote(const std::string& value);

 private:
  ZTJsonText& AddRaw(const std::string& name, const std::string& json);
  std::string m_members;
};
