// JSON text from outside never ends the process: nesting past the parser's stack limit is a failed
// parse, as is any other broken text, while ordinary documents still read.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/json_text.h"

namespace {

TEST(JsonText, DeepNestingAndBrokenTextFailWithoutThrowing) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  struct Case {
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {std::string(1000, '['), false},
      {std::string(65, '[') + std::string(65, ']'), false},
      {std::string(10000, '{'), false},
      {"{\"a\":", false},
      {"{\"a\":[1,{\"b\":\"c\"}]}", true},
  };
  for (const Case& c : cases) {
    Json::Value root;
    std::string errors;
    EXPECT_EQ(ParseOutsideJson(builder, c.text.data(), c.text.data() + c.text.size(), &root, &errors), c.parses)
        << c.text.substr(0, 20);
    std::istringstream in(c.text);
    EXPECT_EQ(ParseOutsideJson(builder, in, &root, &errors), c.parses) << c.text.substr(0, 20);
  }
}

}  // namespace
