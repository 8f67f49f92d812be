// The signing rules, against a signature worked out by hand from the service's rules.
#include <gtest/gtest.h>

#include "platform/oss/OssClient.h"
#include "platform/oss/OssSigner.h"

namespace {

// Checks the text-building side of the storage client with fixed inputs and exact expected
// results; no request is sent. The first two tests follow a request from its parts to the string
// to sign, the signature and the authorization value, which is then parsed back. The last two
// cover how an object's address is formed and how an error reply is read.
TEST(OssSigner, SignsVerbDigestTypeDateOwnHeadersAndResource) {
  oss::SignedParts parts;
  parts.verb = "PUT";
  parts.contentMd5 = "ODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=";
  parts.contentType = "text/html";
  parts.date = "Thu, 17 Nov 2005 18:49:58 GMT";
  // Names in any case, unsorted; headers of other kinds take no part.
  parts.headers = {{"X-OSS-Meta-Author", "foo@example.test"}, {"x-oss-magic", " abracadabra "}, {"Host", "ignored"}};
  parts.resource = oss::CanonicalResource("examplebucket", "nelson");
  // Own headers come out lower-cased, trimmed and sorted by name, so x-oss-magic precedes
  // x-oss-meta-author although it was given second; Host is left out.
  EXPECT_EQ(oss::StringToSign(parts),
            "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\nThu, 17 Nov 2005 18:49:58 GMT\n"
            "x-oss-magic:abracadabra\nx-oss-meta-author:foo@example.test\n/examplebucket/nelson");
  EXPECT_EQ(oss::Sign("OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV", oss::StringToSign(parts)),
            "PtRqiZ7u2r9ulkX/VlebvaP/1IM=");
}

TEST(OssSigner, DatesDigestsAndAuthorizationValues) {
  EXPECT_EQ(oss::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(oss::Md5Base64("hello"), "XUFAKrxLKna5cZ2REBfFkg==");
  std::string id, signature;
  // The signature holds +, / and =, so the parser must keep these Base64 characters whole.
  ASSERT_TRUE(oss::ParseAuthorization(oss::AuthorizationValue("AKID", "c2ln+/="), id, signature));
  EXPECT_EQ(id, "AKID");
  EXPECT_EQ(signature, "c2ln+/=");
  // Each value lacks the scheme, the colon, the id or the signature, or names another scheme.
  for (const char* bad : {"", "OSS ", "OSS id", "OSS :sig", "OSS id:", "AWS id:sig"}) {
    EXPECT_FALSE(oss::ParseAuthorization(bad, id, signature)) << bad;
  }
}

TEST(OssClient, ObjectAddresses) {
  // A named host takes the bucket as a subdomain, while an IP address or localhost takes it as the
  // first path segment. Without a scheme https is used, and slashes in the key stay unescaped.
  struct Case {
    const char* endpoint;
    const char* key;
    const char* url;
  } cases[] = {
      {"oss.example.test", "a/B c.txt", "https://files.oss.example.test/a/B%20c.txt"},
      {"http://oss.example.test/", "k", "http://files.oss.example.test/k"},
      {"http://127.0.0.1:8080", "Dir/Name", "http://127.0.0.1:8080/files/Dir/Name"},
      {"localhost:9", "%", "https://localhost:9/files/%25"},
  };
  for (const Case& c : cases) {
    oss::Options options;
    options.endpoint = c.endpoint;
    EXPECT_EQ(oss::ObjectUrl(options, "files", c.key), c.url) << c.endpoint;
  }
}

TEST(OssClient, ErrorDocuments) {
  oss::Status status;
  ASSERT_TRUE(oss::ParseErrorBody(
      "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code><Message>gone</Message><RequestId>r1</RequestId></Error>",
      status));
  EXPECT_EQ(status.errorCode, "NoSuchKey");
  EXPECT_EQ(status.errorMessage, "gone");
  EXPECT_EQ(status.requestId, "r1");
  // Well-formed XML is not enough: an Error element without a Code is refused too.
  for (const char* bad : {"", "<html>502</html>", "<Error></Error>", "<Error><Code>", "not xml"}) {
    oss::Status other;
    EXPECT_FALSE(oss::ParseErrorBody(bad, other)) << bad;
  }
}

}  // namespace
