// JSON text from outside (peers, servers, files, command lines). The parser throws when the input
// nests deeper than its builder's stack limit, and an exception that leaves here would end the
// process: every such failure is a failed parse instead.
#pragma once

#include <json/json.h>

#include <exception>
#include <istream>
#include <memory>
#include <string>

inline bool ParseOutsideJson(const Json::CharReaderBuilder& builder, const char* begin, const char* end,
                      Json::Value* root, std::string* errors) {
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(begin, end, root, errors);
  } catch (const std::exception& e) {
    if (errors) *errors = e.what();
    return false;
  }
}

inline bool ParseOutsideJson(const Json::CharReaderBuilder& builder, std::istream& in, Json::Value* root,
                      std::string* errors) {
  try {
    return Json::parseFromStream(builder, in, root, errors);
  } catch (const std::exception& e) {
    if (errors) *errors = e.what();
    return false;
  }
}
