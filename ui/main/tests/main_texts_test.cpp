// The readers of the main window's outside texts with input no server should send: each is
// refused (or read safely) instead of ending the program.
#include "ui/main/main_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MainTextsTest, BadNoticesQuestionsAndIMNoticesAreRefused) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = "{\"from\":" + deep + ",\"username\":\"x\"}";
  struct Case {
    const char* type;
    std::string content;
    bool read;
  } const cases[] = {
      {"call", R"({"from":"13800000000","username":"Wang"})", true},
      {"ticket", R"({"id":5021,"title":"Printer"})", true},
      {"call", R"({"from":"13800000000"})", false},  // no user name
      {"ticket", R"(["id","title"])", false},       // no object
      {"call", deep, false},                         // nested past the reader's limit
      {"call", deepObject, false},
      {"chat", R"({"from":"1","username":"x"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.content.substr(0, 60));
    main_texts::IMNotice notice;
    EXPECT_EQ(main_texts::ParseIMNotice(c.type, c.content, notice), c.read);
  }
  main_texts::IMNotice call;
  ASSERT_TRUE(main_texts::ParseIMNotice("call", R"({"from":"13800000000","username":"王女士"})", call));
  EXPECT_TRUE(call.call);
  EXPECT_EQ(call.key, L"13800000000");
  EXPECT_EQ(call.text, L"王女士") << "the payload's UTF-8, not the local code page";

  main_texts::Notice notice;
  EXPECT_FALSE(main_texts::ParseNotice(L"TjE=:VGl0bGU=", notice));
  ASSERT_TRUE(main_texts::ParseNotice(L"TjE=:VGl0bGU=:VGV4dA==:MjAyNi0xMi0yNw==::MQ==", notice));
  EXPECT_EQ(notice.title, L"Title");
  EXPECT_EQ(notice.text, L"Text\n2026-12-27");
  EXPECT_TRUE(notice.repeats);
  ZTMessageLink link;
  EXPECT_FALSE(main_texts::ParseQuestion(L"a:b:c:d", link));
  main_texts::Location location;
  EXPECT_FALSE(main_texts::ReadLocation(Json::Value(Json::arrayValue), location));
}

// A location's texts are read as the UTF-8 a JSON value holds, not in the local code page.
TEST(MainTextsTest, ALocationsTextsAreReadAsTheUtf8OfItsValue) {
  Json::Value value;
  value["sId"] = 8;
  value["longitude"] = "东经116.40°";
  value["latitude"] = "39.90";
  value["address"] = "QmVpamluZw==";
  main_texts::Location location;
  ASSERT_TRUE(main_texts::ReadLocation(value, location));
  EXPECT_EQ(location.agent, L"f00000008");
  EXPECT_EQ(location.position, L"东经116.40°,39.90");
  EXPECT_EQ(location.address, L"Beijing");
}

}  // namespace
