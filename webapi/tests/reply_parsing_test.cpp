// The reply check and the HTTP reply parser on crafted inputs.
#include <gtest/gtest.h>

#include "webapi/ZTHttpReplyParser.h"
#include "webapi/web_reply.h"

namespace {

// The code counts only when a second ";" closes it, so "APIResult;00" fails while "APIResult;00;"
// succeeds with no items. An empty piece between two separators stays as an empty item, and the
// prefix is compared with its case.
TEST(ApiReplyTest, SplitsItemsAndTellsSuccess) {
  struct Case {
    std::string body;
    bool ok;
    ZTWebItems items;
  } cases[] = {
      {"APIResult;00;a;b;", true, {L"a", L"b"}},
      {"APIResult;00;a;;b", true, {L"a", L"", L"b"}},
      {"APIResult;00;", true, {}},
      {"APIResult;01;reason;", false, {L"reason"}},
      {"APIResult;99;", false, {}},
      {"APIResult;00", false, {}},
      {"apiresult;00;a;", false, {}},
      {"<html>error</html>", false, {}},
      {"", false, {}},
      {"APIResult;00;\xe4\xb8\xad;", true, {L"\u4e2d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ZTWebItems items;
    // A refused reply can still carry items: code 01 gives false together with its reason, so both
    // the result and the list are compared.
    EXPECT_EQ(webreply::CheckApiReply(c.body, items), c.ok);
    EXPECT_EQ(items, c.items);
  }
}

TEST(ApiReplyTest, RandomValueDropsPrefixAndFinalCharacter) {
  std::string value;
  // The text has 17 characters; without the 10 of the prefix and the final one, the 6 of "123abc"
  // remain.
  EXPECT_TRUE(webreply::ParseRandomValue("APIResult;123abc;", value));
  EXPECT_EQ(value, "123abc");
  // This and the next text hold 10 and 11 characters, short of the 12 that a prefix, one value
  // character and a final character need.
  EXPECT_FALSE(webreply::ParseRandomValue("APIResult;", value));
  EXPECT_FALSE(webreply::ParseRandomValue("APIResult;;", value));
  EXPECT_FALSE(webreply::ParseRandomValue("Result;123;", value));
}

struct ParseCase {
  const char* name;
  std::string wire;
  bool closeAfter;  // the connection ends after the bytes
  // State expected after the last byte, and after Finish where closeAfter is set; status and body
  // are compared only for kDone, so the failing rows just fill them with 0 and "".
  ZTHttpReplyParser::State state;
  int status;
  std::string body;
};

TEST(HttpReplyParserTest, ReadsRepliesFedAtOnceAndByteByByte) {
  const ParseCase cases[] = {
      {"length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, ZTHttpReplyParser::kDone, 200, "hello"},
      {"to the end", "HTTP/1.0 200 OK\r\nDate: x\r\n\r\nAPIResult;00;", true, ZTHttpReplyParser::kDone, 200, "APIResult;00;"},
      {"empty body", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, ZTHttpReplyParser::kDone, 404, ""},
      {"no reason", "HTTP/1.0 200\r\n\r\nx", true, ZTHttpReplyParser::kDone, 200, "x"},
      {"header without CR LF", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"bare LF inside", "HTTP/1.0 200 OK\r\nA: b\nC: d\r\n\r\nok", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"closed mid-body", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nshort", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"closed in header", "HTTP/1.0 200 OK\r\nContent-Le", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"nothing", "", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"bad status", "HTTP/1.0 2x0 OK\r\n\r\n", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"not http", "SSH-2.0-x\r\n\r\n", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", true,
       ZTHttpReplyParser::kFailed, 0, ""},
      {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, ZTHttpReplyParser::kFailed, 0, ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", true,
       ZTHttpReplyParser::kFailed, 0, ""},
  };
  for (const auto& c : cases) {
    // Feeding single bytes puts a split at every position, also inside CR LF pairs and header
    // names, and must end in the same state as one large piece.
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " byte by byte" : ""));
      ZTHttpReplyParser parser;
      if (byteByByte) {
        // Bytes keep coming after the parser is done or has failed: in the "length" case "EXTRA"
        // must change neither the state nor the 5-byte body.
        for (char ch : c.wire) parser.Feed(&ch, 1);
      } else {
        parser.Feed(c.wire.data(), c.wire.size());
      }
      // Without a Content-Length only the end of the connection completes the body; with 50 bytes
      // announced and 5 received, the same end is a failure.
      if (c.closeAfter) parser.Finish();
      EXPECT_EQ(parser.state(), c.state) << parser.error();
      if (c.state == ZTHttpReplyParser::kDone) {
        EXPECT_EQ(parser.status(), c.status);
        EXPECT_EQ(parser.body(), c.body);
      } else {
        EXPECT_FALSE(parser.error().empty());
      }
    }
  }
}

TEST(HttpReplyParserTest, RefusesBodiesAndHeadersBeyondTheLimits) {
  // A body limit of 10 bytes against 11 sent: the failure must show without Finish, as soon as the
  // limit is passed.
  ZTHttpReplyParser small(10);
  std::string wire = "HTTP/1.0 200 OK\r\n\r\n" + std::string(11, 'x');
  small.Feed(wire.data(), wire.size());
  EXPECT_EQ(small.state(), ZTHttpReplyParser::kFailed);

  ZTHttpReplyParser header;
  // The header never reaches its blank line, and the status line and "X: " push it past
  // kMaxHeaderBytes.
  std::string endless = "HTTP/1.0 200 OK\r\nX: " + std::string(ZTHttpReplyParser::kMaxHeaderBytes, 'y');
  header.Feed(endless.data(), endless.size());
  EXPECT_EQ(header.state(), ZTHttpReplyParser::kFailed);
  EXPECT_EQ(header.Header("x"), "");
}

}  // namespace
