// The copy-data records and the checks of what a job names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cloudcourier/CourierPaths.h"
#include "cloudcourier/CourierQueue.h"
#include "cloudcourier/CourierRecords.h"

namespace {

// Builds a request that passes every check, so each test can spoil one thing at a time. The memset
// comes first because the text fields and all bytes between fields must have known values before
// the record is compared or copied as raw bytes.
ZTCourierRequest GoodRequest() {
  ZTCourierRequest r;
  std::memset(&r, 0, sizeof r);
  r.direction = 1;
  r.progressFlag = -1;
  r.transferId = 42;
  r.replyWindow = 0x1234;
  SetFieldText(r.bucket, "files");
  SetFieldText(r.objectKey, "a/b");
  SetFieldText(r.fileName, "b.txt");
  SetFieldText(r.objectUrl, "https://files.example.test/a/b");
  SetFieldText(r.localPath, "C:\\x\\b.txt");
  return r;
}

TEST(CourierRecords, RequestsOfTheWrongSizeOrWithOpenTextsAreRefused) {
  ZTCourierRequest r = GoodRequest();
  ZTCourierRequest parsed;
  std::string error;
  ASSERT_TRUE(ParseCourierRequest(&r, sizeof r, parsed, error)) << error;
  EXPECT_EQ(parsed.transferId, 42);
  EXPECT_EQ(FieldText(parsed.localPath), "C:\\x\\b.txt");

  // Covers nothing at all, a fragment, one byte short and one byte over: only the exact record
  // size may be accepted.
  for (size_t size : {size_t{0}, size_t{8}, sizeof r - 1, sizeof r + 1}) {
    // One byte longer than the record, so the oversized case still points at memory the test owns.
    std::vector<char> bytes(sizeof r + 1, 0);
    std::memcpy(bytes.data(), &r, sizeof r);
    EXPECT_FALSE(ParseCourierRequest(bytes.data(), size, parsed, error)) << size;
  }
  EXPECT_FALSE(ParseCourierRequest(nullptr, sizeof r, parsed, error));

  // Each text field filled to its last byte, with no terminator.
  struct Field {
    // Offsets are literal, which ties the test to the byte layout: the eight fields run without
    // gaps from 16 to 1808, for example 656 + 128 = 784.
    size_t offset;
    size_t size;
  } fields[] = {{16, 128}, {144, 128}, {272, 128}, {400, 128}, {528, 128}, {656, 128}, {784, 512}, {1296, 512}};
  // Starts from a fresh request each time, so exactly one field lacks its terminator.
  for (const Field& f : fields) {
    ZTCourierRequest open = GoodRequest();
    std::memset(reinterpret_cast<char*>(&open) + f.offset, 'x', f.size);
    EXPECT_FALSE(ParseCourierRequest(&open, sizeof open, parsed, error)) << f.offset;
    // The message shows that the missing terminator caused the refusal, not the size check.
    EXPECT_NE(error.find("does not end inside"), std::string::npos) << error;
  }
}

TEST(CourierRecords, CancelsAreEightBytes) {
  ZTCourierCancel cancel{0x1234, 7}, parsed{};
  std::string error;
  ASSERT_TRUE(ParseCourierCancel(&cancel, 8, parsed, error));
  EXPECT_EQ(parsed.replyWindow, 0x1234);
  EXPECT_EQ(parsed.transferId, 7);
  EXPECT_FALSE(ParseCourierCancel(&cancel, 4, parsed, error));
  EXPECT_FALSE(ParseCourierCancel(nullptr, 8, parsed, error));
}

TEST(CourierRecords, RepliesCarryTheJobAndTheLowBitsOfTheirCounts) {
  ZTCourierReply reply = MakeCourierReply(GoodRequest());
  // Both counts exceed 32 bits. The reply keeps the low half, so (5 << 32) + 17 reads back as 17.
  SetCourierReplyCounts(reply, (int64_t{5} << 32) + 17, (int64_t{6} << 32) + 99);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&reply);
  int32_t flag;
  // The flag is read at its raw offset, to pin where a receiver finds it; -1 is the value
  // GoodRequest put in.
  std::memcpy(&flag, bytes + 1172, 4);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(reply.doneBytes, 17u);
  EXPECT_EQ(reply.totalBytes, 99u);
  EXPECT_EQ(bytes[16], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 17), "b.txt");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 529), "https://files.example.test/a/b");

  // 300 characters go in and 130 must remain, with a terminator after them for strlen to find.
  SetFieldText(reply.statusText, std::string(300, 'E'), kCourierStatusTextMax);
  EXPECT_EQ(std::strlen(reply.statusText), 130u);
}

// Dots are refused only as a whole segment: "a..b/c" passes while "a/../b" and "a/./b" fail. Empty
// keys, a leading slash, backslashes and a line break are refused too.
TEST(CourierRecords, ObjectKeys) {
  struct Case {
    const char* key;
    bool safe;
  } cases[] = {
      {"tolvane/Company/File.TXT", true}, {"a..b/c", true}, {"", false},        {"/abs", false},
      {"a/../b", false},                  {"..", false},    {"a/./b", false},   {"a\\b", false},
      {"a/..", false},                    {"a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeObjectKey(c.key), c.safe) << c.key;
}

// Letter case and slash direction must not matter, and ".." is judged by where it leads:
// "Recv\sub\..\a.txt" is still inside, "Recv\..\a.txt" is not. The folder itself, relative paths
// and paths that climb above the drive root are refused.
TEST(CourierRecords, DownloadPathsStayInTheReceiveFolder) {
  const std::wstring folder = L"C:\\Agent\\Recv\\";
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"C:\\Agent\\Recv\\a.txt", true},
      {"c:/agent/recv/sub/a.txt", true},
      {"C:\\Agent\\Recv\\sub\\..\\a.txt", true},
      {"C:\\Agent\\Recv\\..\\a.txt", false},
      {"C:\\Agent\\Recv", false},
      {"C:\\Agent\\Recv\\", false},
      {"C:\\Agent\\Received\\a.txt", false},
      {"D:\\Agent\\Recv\\a.txt", false},
      {"Recv\\a.txt", false},
      {"C:\\..\\..\\Agent\\Recv\\a.txt", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPathInsideFolder(c.path, folder), c.inside) << c.path;
}

TEST(CourierQueue, CancelRemovesOnlyTheFirstQueuedMatch) {
  CourierQueue queue;
  // The direction takes no part in the cancel; it only marks which of two jobs with equal window
  // and id is left.
  auto job = [](uint32_t window, int32_t id, uint8_t direction) {
    CourierJob j;
    j.request = GoodRequest();
    j.request.replyWindow = window;
    j.request.transferId = id;
    j.request.direction = direction;
    return j;
  };
  queue.Append(job(1, 7, 0));
  queue.Append(job(1, 7, 1));
  queue.Append(job(2, 7, 0));
  EXPECT_FALSE(queue.Cancel(1, 8));
  EXPECT_TRUE(queue.Cancel(1, 7));
  EXPECT_EQ(queue.Size(), 2u);
  CourierJob taken;
  // The first job (1, 7, 0) was cancelled, so its twin with direction 1 comes out next, then the
  // job of window 2, and then the queue is empty.
  ASSERT_TRUE(queue.Take(taken, 0));
  EXPECT_EQ(taken.request.replyWindow, 1u);
  EXPECT_EQ(taken.request.direction, 1);
  ASSERT_TRUE(queue.Take(taken, 0));
  EXPECT_EQ(taken.request.replyWindow, 2u);
  EXPECT_FALSE(queue.Take(taken, 0));
}

}  // namespace
