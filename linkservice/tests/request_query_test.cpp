#include <gtest/gtest.h>

#include "foundation/encoding_helpers.h"
#include "linkservice/request_query.h"

namespace {

TEST(RequestQueryTest, DecodesTwiceAndReadsTheFirstOfAName) {
  const QueryList query = ParseRequestQuery("/apistartclient?AuthCode=ab&imparam=x%252By&authcode=cd&plus=a%2Bb");
  EXPECT_EQ(GetQueryValue(query, "authcode"), "ab");
  EXPECT_EQ(GetQueryValue(query, "imparam"), "x+y");  // encoded twice: intact
  EXPECT_EQ(GetQueryValue(query, "plus"), "a b");     // encoded once: a blank
  EXPECT_EQ(GetQueryValue(query, "missing"), "");
}

TEST(RequestQueryTest, MalformedQueriesGiveNoParameters) {
  for (const char* uri : {"/apistartclient?authcode=ab&lonely&imparam=x", "/apistartclient?a=1+b=2 c",
                          "/apistartclient?=x&authcode=ab"}) {
    EXPECT_TRUE(ParseRequestQuery(uri).empty()) << uri;
  }
}

TEST(RequestQueryTest, HostMustBeLoopbackWithTheServicePort) {
  const struct {
    const char* host;
    bool admitted;
  } cases[] = {
      {"127.0.0.1:38580", true},   {"localhost:38580", true},      {"LocalHost:38580", true},
      {"127.1.2.3:38580", true},   {"[::1]:38580", true},          {"127.0.0.1", false},
      {"127.0.0.1:38581", false},  {"evil.example:38580", false},  {"127.0.0.1.evil.example:38580", false},
      {"localhost.:38580", false}, {"127.0.0.256:38580", false},   {"127.0.0:38580", false},
      {"0.0.0.0:38580", false},    {"[::ffff:127.0.0.1]:38580", false}, {"", false},
      {":38580", false},           {"127.0.0.1:038580", false},    {"127.0.0.1:38580x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host, 38580), c.admitted) << c.host;
}

TEST(RequestQueryTest, PageHostIsTheHostOfAWebAddress) {
  const struct {
    const char* address;
    const char* host;
  } cases[] = {
      {"https://Support.Example.com", "support.example.com"},
      {"http://support.example.com:8080/a/b?c=d#e", "support.example.com"},
      {"HTTP://127.0.0.1:3000", "127.0.0.1"},
      {"http://[::1]:80/", "[::1]"},
      {"http://h?x", "h"},
      {"null", ""},
      {"file:///C:/page.html", ""},
      {"ftp://support.example.com/", ""},
      {"http://user@support.example.com/", ""},
      {"http://support.example.com:/", ""},
      {"http://support.example.com:99999/", ""},
      {"http://:80/", ""},
      {"http:///x", ""},
      {"http://sup port.example.com/", ""},
      {"http://[::1/", ""},
      {"http://a%2eb/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PageHost(c.address), c.host) << c.address;

  const std::vector<std::string> own = {"support.example.com"};
  EXPECT_TRUE(IsOwnWebPage(nullptr, nullptr, own));
  EXPECT_TRUE(IsOwnWebPage("https://support.example.com", "https://support.example.com/x", own));
  EXPECT_TRUE(IsOwnWebPage("http://localhost:8000", nullptr, own));
  EXPECT_FALSE(IsOwnWebPage("https://support.example.com", "https://evil.example/", own));
  EXPECT_FALSE(IsOwnWebPage(nullptr, "https://example.com/", own));
  EXPECT_FALSE(IsOwnWebPage("null", nullptr, own));
  EXPECT_FALSE(IsOwnWebPage("https://support.example.com", nullptr, {}));
}

TEST(RequestQueryTest, CallbackIsAJavaScriptName) {
  for (const char* name : {"cb", "jQuery1910_123", "$.callbacks.c0", "_x$"}) EXPECT_TRUE(IsSafeCallbackName(name));
  for (const char* name : {"", "alert(1);cb", "cb</script>", "a b", "1cb", ".cb", "cb\n", "a=b", "x'y",
                           "<svg/onload=alert(1)>"}) {
    EXPECT_FALSE(IsSafeCallbackName(name)) << name;
  }
  EXPECT_FALSE(IsSafeCallbackName(std::string(kMaxCallbackChars + 1, 'a')));
}

TEST(RequestQueryTest, StartParametersAreCheckedAsAWhole) {
  const std::string good = Base64Encode(R"({"action":"login","username":"alice","usertoken":"t0k","n":1})");
  EXPECT_EQ(CheckStartParameters(good), "");
  const std::string refused[] = {
      good + "&custom_info=x",  // would add an item to the start link
      good + "\" -relogin",     // would add a switch to the command line
      good.substr(0, 8) + " " + good.substr(8),
      Base64Encode(R"({"action":"login","username":"alice","username":"root"})"),
      Base64Encode(R"({"action":"login","username":{"x":"y"}})"),
      Base64Encode(R"({"action":"login","username":["a"]})"),
      Base64Encode("{\"action\":\"login\",\"username\":\"a\\nb\"}"),
      Base64Encode(R"(["login","alice"])"),
      Base64Encode("not json"),
      std::string(1000, 'A'),
  };
  for (const std::string& imparam : refused) EXPECT_NE(CheckStartParameters(imparam), "") << imparam;
}

TEST(RequestQueryTest, MembersReadAsText) {
  Json::Value document;
  std::string decoded, text;
  ASSERT_TRUE(DecodeImParam(Base64Encode(R"({/* c */"a":"x","b":true,"c":null,"d":5})"), document, decoded));
  EXPECT_TRUE(ReadImParamText(document, "a", text));
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(ReadImParamText(document, "b", text));
  EXPECT_EQ(text, "true");
  EXPECT_TRUE(ReadImParamText(document, "c", text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(ReadImParamText(document, "missing", text));
  EXPECT_FALSE(ReadImParamText(document, "d", text));
  ASSERT_TRUE(DecodeImParam(Base64Encode("[1]"), document, decoded));
  EXPECT_FALSE(ReadImParamText(document, "a", text));
  EXPECT_FALSE(DecodeImParam("", document, decoded));
}

}  // namespace
