#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/observer_list.h"
#include "platform/base/thread_checker.h"

namespace {

TEST(ByteOrder, LoadsStoresAndAppendsInBothOrders) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
  EXPECT_EQ(byte_order::LoadLe16(bytes), 0x0201u);
  EXPECT_EQ(byte_order::LoadBe16(bytes), 0x0102u);
  EXPECT_EQ(byte_order::LoadLe32(bytes), 0x04030201u);
  EXPECT_EQ(byte_order::LoadBe32(bytes), 0x01020304u);
  EXPECT_EQ(byte_order::LoadLe64(bytes), 0xF807060504030201ull);
  EXPECT_EQ(byte_order::LoadBe64(bytes), 0x01020304050607F8ull);

  uint8_t out[8] = {};
  byte_order::StoreLe64(out, 0xF807060504030201ull);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(bytes, bytes + 8));
  byte_order::StoreBe32(out, 0xA1B2C3D4u);
  byte_order::StoreLe16(out + 4, 0xE5F6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4, 0xF6, 0xE5}));

  std::string text;
  byte_order::AppendLe32(text, 0x80000001u);
  byte_order::AppendBe16(text, 0xFF01);
  EXPECT_EQ(text, std::string("\x01\x00\x00\x80\xff\x01", 6));
  std::vector<uint8_t> vector;
  byte_order::AppendBe32(vector, 0x80000001u);
  byte_order::AppendLe16(vector, 0xFF01);
  EXPECT_EQ(vector, (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x01, 0x01, 0xFF}));
}

struct Recorder {
  std::vector<int>* calls;
  int id;
};

TEST(ObserverList, NotifiesInOrderOnceEachAndAllowsRemovalDuringNotification) {
  std::vector<int> calls;
  Recorder a{&calls, 1}, b{&calls, 2}, c{&calls, 3};
  ObserverList<Recorder> list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);  // already there
  list.Add(nullptr);
  list.Add(&c);
  list.Remove(&b);
  list.Remove(&b);  // not there any more
  list.Notify([&](Recorder* r) {
    r->calls->push_back(r->id);
    list.Remove(r);  // would deadlock if called under the list's lock
  });
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  EXPECT_TRUE(list.Snapshot().empty());
}

TEST(ThreadChecker, OnlyTheOwnerPassesInDebugBuilds) {
  ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnValidThread());
  bool elsewhere = true;
  std::thread([&] { elsewhere = checker.CalledOnValidThread(); }).join();
#ifdef NDEBUG
  EXPECT_TRUE(elsewhere);
#else
  EXPECT_FALSE(elsewhere);
#endif

  // Detached, it belongs to the next thread that asks.
  checker.DetachFromThread();
  bool adopted = false;
  std::thread([&] { adopted = checker.CalledOnValidThread(); }).join();
  EXPECT_TRUE(adopted);
#ifdef NDEBUG
  EXPECT_TRUE(checker.CalledOnValidThread());
#else
  EXPECT_FALSE(checker.CalledOnValidThread());
#endif
}

}  // namespace
