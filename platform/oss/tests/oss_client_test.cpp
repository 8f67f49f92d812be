// The client against the storage stand-in on loopback: signed requests, files in and out, and
// what each failure leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/oss/OssClient.h"
#include "testing/OssServer.h"
#include "testing/support.h"

namespace {

constexpr const char* kKeyId = "LTAItestkeyid0001";
constexpr const char* kSecret = "secretsecretsecretsecretsecret";

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class OssClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(oss::Initialize(), 0);
    // This folder is what the client sees as C:\files: the tests write through m_root and pass the
    // Windows path to the client.
    std::filesystem::create_directories(m_root.file("files"));
    ASSERT_TRUE(m_server.Start());
    m_options.endpoint = m_server.endpoint();
    m_options.keyId = kKeyId;
    m_options.keySecret = kSecret;
    // Keeps the stall case short; the default would wait 30 seconds.
    m_options.stallTimeoutSeconds = 2;
  }

  // Declared before m_server, whose initializer takes a path from it, and so also destroyed after
  // it.
  testing_support::TempRoot m_root;
  testing_support::OssServer m_server{m_root.file("ossvc"), kKeyId, kSecret};
  oss::Options m_options;
};

TEST_F(OssClientTest, PutThenGetGivesTheSameBytesWithRisingProgress) {
  // Six chunks of 256 KiB and 3 bytes more, so the last read of the hashing loop that returns data
  // is a partial one.
  const std::string bytes = RandomBytes(1536 * 1024 + 3);
  ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/up.bin"), bytes));
  std::vector<std::pair<int64_t, int64_t>> seen;
  auto record = [&seen](int64_t done, int64_t total) { seen.emplace_back(done, total); };

  oss::Status put = oss::PutObjectFromFile(m_options, "files", "Visitor/MixedCase.BIN", "C:\\files\\up.bin", record);
  ASSERT_TRUE(put.Succeeded()) << put.httpCode << " " << put.errorCode << " " << put.errorMessage;
  EXPECT_EQ(testing_support::ReadFile(m_server.objectPath("files", "Visitor/MixedCase.BIN")), bytes);
  ASSERT_FALSE(seen.empty());
  // Equal neighbours are allowed, because a report also goes out when only the total changes.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.back().first, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(seen.back().second, static_cast<int64_t>(bytes.size()));

  // Emptied so that the checks below see the download's reports alone.
  seen.clear();
  oss::Status get = oss::GetObjectToFile(m_options, "files", "Visitor/MixedCase.BIN", "C:\\files\\down.bin", record);
  ASSERT_TRUE(get.Succeeded()) << get.errorCode;
  EXPECT_EQ(testing_support::ReadFile(m_root.file("files/down.bin")), bytes);
  EXPECT_FALSE(std::filesystem::exists(m_root.file("files/down.bin.tmp")));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, static_cast<int64_t>(bytes.size()));
}

TEST_F(OssClientTest, AFailedDownloadLeavesTheTargetAsItWas) {
  ASSERT_TRUE(m_server.StoreObject("files", "there", "object bytes"));
  // httpCode is the service's own status when a full answer came, and kTransportFailure when the
  // connection failed, broke off or stalled. The 300 case shows that success means 2xx, not merely
  // a status below 400.
  struct Case {
    const char* mode;
    const char* key;
    const char* secret;
    long httpCode;
    const char* errorCode;
  } cases[] = {
      {"normal", "missing", kSecret, 404, "NoSuchKey"},
      {"normal", "there", "a-wrong-secret", 403, "SignatureDoesNotMatch"},
      {"short", "there", kSecret, oss::kTransportFailure, "IncompleteBody"},
      {"status=300", "there", kSecret, 300, "Forced"},
      {"stall", "there", kSecret, oss::kTransportFailure, "RequestTimeout"},
      {"refuse", "there", kSecret, oss::kTransportFailure, "ConnectionRefused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + std::string(" ") + c.key);
    ASSERT_TRUE(m_server.SetMode(c.mode));
    // Written anew for each case, so damage done by one case cannot show up in the next.
    ASSERT_TRUE(testing_support::WriteFile(m_root.file("files/kept.txt"), "earlier file"));
    oss::Options options = m_options;
    options.keySecret = c.secret;
    // The nullptr becomes an empty Progress function, which OnProgress skips.
    oss::Status status = oss::GetObjectToFile(options, "files", c.key, "C:\\files\\kept.txt", nullptr);
    EXPECT_FALSE(status.Succeeded());
    EXPECT_EQ(status.httpCode, c.httpCode);
    EXPECT_EQ(status.errorCode, c.errorCode);
    EXPECT_EQ(testing_support::ReadFile(m_root.file("files/kept.txt")), "earlier file");
    // The temporary file has to be gone as well, whether the failure came before, during or after
    // the body.
    EXPECT_FALSE(std::filesystem::exists(m_root.file("files/kept.txt.tmp")));
  }
}

TEST_F(OssClientTest, RefusesWhatItCannotSendOrRead) {
  // The first two cases name a file this test does not create. They still get the argument errors,
  // which shows that the arguments are checked before the file is opened.
  struct Case {
    const char* bucket;
    const char* key;
    const char* path;
    const char* errorCode;
  } cases[] = {
      {"Bad_Bucket", "k", "C:\\files\\x", "InvalidBucketName"},
      {"files", "", "C:\\files\\x", "InvalidObjectName"},
      {"files", "k", "C:\\files\\no-such-file", "OpenFileFailed"},
  };
  for (const Case& c : cases) {
    oss::Status status = oss::PutObjectFromFile(m_options, c.bucket, c.key, c.path, nullptr);
    EXPECT_FALSE(status.Succeeded());
    EXPECT_EQ(status.errorCode, c.errorCode) << c.bucket << " " << c.key;
  }
  oss::Options badHost = m_options;
  badHost.endpoint = "http://127.0.0.1:1/../x";
  EXPECT_EQ(oss::PutObjectFromFile(badHost, "files", "k", "C:\\files\\x", nullptr).errorCode, "InvalidEndpoint");
}

}  // namespace
