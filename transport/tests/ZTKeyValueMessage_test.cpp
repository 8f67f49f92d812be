// The peer message and the records that travel as its items: wire form, parsing rules, frames.
#include "transport/ZTKeyValueMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "transport/ZTOperateInfo.h"
#include "transport/ZTOrderInfo.h"
#include "transport/ZTWaitUserInfo.h"

namespace {

using namespace std::string_literals;
using Items = std::map<std::wstring, std::wstring>;

// Takes the bytes as ints so that a case can list NULs, letters and values such as 0xff side by
// side. The result keeps embedded NULs, which a string built from a plain literal would lose at
// the first one.
std::string Bytes(const std::vector<int>& values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Cuts each wide character down to its low byte, so only ASCII survives: 王 (U+738B) would come out
// as the byte 8B. That is enough here, because the result is used only in traces and failure
// texts, never in a comparison.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Gives a view into the string, not a copy. The string must outlive the parse call, which is why
// callers pass named variables rather than temporaries.
const unsigned char* Data(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Text and data tail are separate fields because they are encoded differently: the text becomes
// UTF-16LE, while the tail is appended byte for byte and may have an odd length.
struct DecodeCase {
  const char* name;
  std::wstring text;  // the items as they travel, NUL-separated
  std::string data;   // raw tail after "data:"; empty: none
  std::wstring command;
  Items items;  // every item the message must hold
  std::vector<std::wstring> absent;
};

// Each case travels as UTF-16LE bytes (and as a stream frame) and is read back.
TEST(ZTKeyValueMessageTest, DecodesWhatTheWireCarries) {
  const std::vector<DecodeCase> cases = {
      {"nul separator",
       L"header:chat\0text:hello\0from:f00000001"s,
       "",
       L"chat",
       {{L"text", L"hello"}, {L"from", L"f00000001"}},
       {}},
      {"duplicate keys: the first counts", L"header:chat\0k:first\0k:second"s, "", L"chat", {{L"k", L"first"}}, {}},
      {"an item without colon ends the items", L"header:chat\0a:1\0junk\0b:2"s, "", L"chat", {{L"a", L"1"}}, {L"b"}},
      {"chinese text and a character beyond 16 bits",
       L"header:chat\0name:客服小王\0icon:\U0001F600"s,
       "",
       L"chat",
       {{L"name", L"客服小王"}, {L"icon", L"\U0001F600"}},
       {}},
      {"empty value and a colon inside a value",
       L"header:chat\0empty:\0time:12:30:01"s,
       "",
       L"chat",
       {{L"empty", L""}, {L"time", L"12:30:01"}},
       {}},
      {"doubled separators are skipped", L"header:chat\0\0a:1\0\0b:2"s, "", L"chat", {{L"a", L"1"}, {L"b", L"2"}}, {}},
      {"data tail of odd length",
       L"header:file\0name:a.txt"s,
       Bytes({0x00, 0xff, 0x3a, 0x00, 0x00}),
       L"file",
       {{L"name", L"a.txt"}},
       {}},
      {"items after data: belong to the data",
       L"header:file"s,
       "k:v"s + std::string(1, '\0') + "x:y",
       L"file",
       {},
       {L"k", L"x"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = ZTKeyValueMessage::Utf16LEFromText(c.text);
    // The separator and the key "data:" are still UTF-16; only what follows them is raw. The s
    // suffix keeps the leading NUL, without which "data:" would run into the value of the last
    // item.
    if (!c.data.empty()) body += ZTKeyValueMessage::Utf16LEFromText(L"\0data:"s) + c.data;

    ZTKeyValueMessage message;
    std::wstring error;
    ASSERT_TRUE(message.Parse(Data(body), body.size(), &error)) << Narrow(error);
    EXPECT_EQ(message.GetCommand(), c.command);
    for (const auto& [key, value] : c.items) EXPECT_EQ(message.Get(key), value) << Narrow(key);
    // Proves where item reading stopped: b after the item without a colon, or k and x inside the
    // data tail, must not turn up as keys.
    for (const std::wstring& key : c.absent) EXPECT_FALSE(message.Has(key));
    EXPECT_EQ(message.HasData(), !c.data.empty());
    EXPECT_EQ(message.GetData(), c.data);
    // Written again it gives the same bytes.
    EXPECT_EQ(message.ToBytes(), body);

    // A fresh message is used so that nothing left from the first parse can make the frame check
    // pass.
    ZTKeyValueMessage fromFrame;
    size_t consumed = 0;
    const std::string frame = message.ToFrame();
    ASSERT_EQ(fromFrame.ParseFrame(Data(frame), frame.size(), consumed), ZTKeyValueMessage::FrameStatus::kComplete);
    // The consumed count covers the four length bytes as well as the body, so a reader can advance
    // by it directly.
    EXPECT_EQ(consumed, frame.size());
    EXPECT_EQ(fromFrame.GetItems(), message.GetItems());
    EXPECT_EQ(fromFrame.GetData(), c.data);
  }
}

TEST(ZTKeyValueMessageTest, WritesUtf16LittleEndianWithOneNulBetweenItemsAndNoTerminator) {
  ZTKeyValueMessage message(L"chat");
  message.Add(L"name", L"王").AddNumber(L"n", -7);
  // 王 is U+738B and so travels as 8b 73, low byte first. Each separator is a two-byte NUL, and the
  // list ends with '7', 0 because nothing follows the last item.
  EXPECT_EQ(message.ToBytes(),
            Bytes({'h', 0, 'e', 0, 'a', 0, 'd', 0, 'e', 0, 'r',  0,    ':', 0, 'c', 0, 'h', 0, 'a', 0, 't', 0, 0, 0,
                   'n', 0, 'a', 0, 'm', 0, 'e', 0, ':', 0, 0x8b, 0x73, 0,   0, 'n', 0, ':', 0, '-', 0, '7', 0}));
  message.SetData("\x01\x02\x03");
  const std::string frame = message.ToFrame();
  const std::string body = message.ToBytes();
  // The length prefix is little-endian and does not count itself. Here the text is 23 characters
  // or 46 bytes, the data item adds 12 bytes of separator and key plus 3 raw ones, giving 61, so
  // the upper three bytes are 0.
  EXPECT_EQ(frame.substr(0, 4), Bytes({static_cast<int>(body.size()), 0, 0, 0}));
  // The 15 bytes are the two-byte separator, ten bytes for "data:" and the three raw bytes, which
  // are not widened.
  EXPECT_EQ(body.substr(body.size() - 15), Bytes({0, 0, 'd', 0, 'a', 0, 't', 0, 'a', 0, ':', 0, 1, 2, 3}));
}

// A text from a user or another server must not be able to add items of its own ("reply:1",
// "seq:" ...) by holding the separator.
TEST(ZTKeyValueMessageTest, ValuesCannotSmuggleItemsIn) {
  // Two ways in are tried: a value given to Add, and a record field that passes through ToItems.
  // AppendItems receives text already joined with NULs and cannot tell a forged separator from a
  // real one, so the field must be cleaned in ToItems.
  ZTKeyValueMessage message(L"notify_client");
  message.Add(L"title", L"hello\0reply:1\0seq:5"s);
  ZTOperateInfo record;
  record.user_title = L"x\0header:evil"s;
  std::wstring items;
  record.ToItems(items);
  message.AppendItems(items);

  ZTKeyValueMessage parsed;
  ASSERT_TRUE(parsed.ParseText(message.GetText()));
  // The separators are removed and the rest is kept as one value. The colons left in it do no
  // harm, since a key ends at the first colon of its item.
  EXPECT_EQ(parsed.Get(L"title"), L"helloreply:1seq:5");
  EXPECT_FALSE(parsed.Has(L"reply"));
  EXPECT_FALSE(parsed.Has(L"seq"));
  EXPECT_EQ(parsed.GetCommand(), L"notify_client");
  EXPECT_EQ(parsed.Get(L"user_title"), L"xheader:evil");
}

TEST(ZTKeyValueMessageTest, RefusesBodiesThatAreNoMessage) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"odd byte count", ZTKeyValueMessage::Utf16LEFromText(L"header:chat") + "x"},
      {"no header", ZTKeyValueMessage::Utf16LEFromText(L"text:hello\0header:chat"s)},
      {"empty command", ZTKeyValueMessage::Utf16LEFromText(L"header:\0a:1"s)},
      {"only separators", std::string(8, '\0')},
      {"a megabyte of NULs", std::string(1 << 20, '\0')},
      {"data before the header", ZTKeyValueMessage::Utf16LEFromText(L"data:header:chat")},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    ZTKeyValueMessage message;
    std::wstring error;
    // The header must be the first item, so a body with text before it is refused although a
    // header follows. In the last case "header:chat" belongs to the data tail and does not count
    // as a header.
    EXPECT_FALSE(message.Parse(Data(body), body.size(), &error));
    EXPECT_FALSE(error.empty());
    // A refused body leaves no items behind, so a caller cannot act on half a message.
    EXPECT_TRUE(message.GetItems().empty());
  }
}

TEST(ZTKeyValueMessageTest, FramesAreTakenOneAtATimeAndOversizedCountsAreRefused) {
  const std::string first = ZTKeyValueMessage(L"a").Add(L"k", L"1").ToFrame();
  const std::string second = ZTKeyValueMessage(L"b").ToFrame();
  const std::string stream = first + second;
  ZTKeyValueMessage message;
  size_t consumed = 0;
  // Tries every possible short read of the first frame, including cuts inside the four length
  // bytes. Each must ask for more bytes rather than report an error, since a stream may deliver a
  // frame in pieces.
  for (size_t cut = 0; cut < first.size(); ++cut) {
    EXPECT_EQ(message.ParseFrame(Data(stream), cut, consumed), ZTKeyValueMessage::FrameStatus::kIncomplete) << cut;
  }
  ASSERT_EQ(message.ParseFrame(Data(stream), stream.size(), consumed), ZTKeyValueMessage::FrameStatus::kComplete);
  // The first frame is 4 + 24 = 28 bytes ("header:a", NUL, "k:1" are 12 characters). The 20 bytes
  // of the second frame must stay untouched.
  EXPECT_EQ(consumed, first.size());
  EXPECT_EQ(message.GetCommand(), L"a");
  // The start and remaining length are computed from the old value of consumed before the call
  // begins, so the same variable can also receive the new count.
  ASSERT_EQ(message.ParseFrame(Data(stream) + consumed, stream.size() - consumed, consumed),
            ZTKeyValueMessage::FrameStatus::kComplete);
  EXPECT_EQ(message.GetCommand(), L"b");

  // A count above the limit is refused before its bytes are awaited.
  const std::string huge = Bytes({0xff, 0xff, 0xff, 0x7f}) + "hh";
  std::wstring error;
  // The prefix reads as 0x7fffffff, or 2147483647, with two bytes behind it. Answering kIncomplete
  // would make a reader go on buffering for a body of that size.
  EXPECT_EQ(message.ParseFrame(Data(huge), huge.size(), consumed, &error), ZTKeyValueMessage::FrameStatus::kBad);
  EXPECT_FALSE(error.empty());
  const std::string garbage = Bytes({3, 0, 0, 0, 'a', 'b', 'c'});
  // Here the count is correct and all three bytes are present, so the refusal comes from the body:
  // without a data item, an odd number of bytes cannot be UTF-16 text.
  EXPECT_EQ(message.ParseFrame(Data(garbage), garbage.size(), consumed), ZTKeyValueMessage::FrameStatus::kBad);
}

// Both bounds are inclusive: with a maximum of 65535, 65535 passes and 65536 fails. Signs other
// than a leading minus, blanks and trailing letters are refused, not skipped. The lowest long long
// must also parse, although its magnitude does not fit a positive long long.
TEST(ZTKeyValueMessageTest, NumbersAreWholeDecimalsWithinTheirRange) {
  struct Case {
    std::wstring text;
    long long min, max;
    bool ok;
    long long value;
  };
  const std::vector<Case> cases = {
      {L"0", 0, 65535, true, 0},
      {L"65535", 0, 65535, true, 65535},
      {L"65536", 0, 65535, false, 0},
      {L"-1", 0, 65535, false, 0},
      {L"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
      {L"9223372036854775808", LLONG_MIN, LLONG_MAX, false, 0},
      {L"-9223372036854775808", LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
      {L"", 0, 9, false, 0},
      {L"-", -9, 9, false, 0},
      {L"12a", 0, 100, false, 0},
      {L" 12", 0, 100, false, 0},
      {L"+5", 0, 100, false, 0},
  };
  for (const Case& c : cases) {
    long long value = 0;
    EXPECT_EQ(ZTKeyValueMessage::ParseNumber(c.text, c.min, c.max, value), c.ok) << Narrow(c.text);
    // The output is compared only on success; a caller should not rely on what it holds after a
    // refusal.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ZTOperateInfoTest, TravelsThroughItemsAndRefusesIndexesOutOfRange) {
  ZTOperateInfo record;
  record.operate_type = 1;
  record.session_id = L"S-77";
  record.source_support_unique_id = L"f00000001";
  record.user_unique_id = L"123456789";
  record.proxy_unique_id = L"987654321";
  record.socket_index = 3;
  record.support_socket_index = 65535;
  record.user_title = L"张先生";
  record.service_id = L"12";
  record.ticket_id = L"T9";
  record.switch_super = L"1";

  ZTKeyValueMessage message(L"ask_operate");
  std::wstring items;
  record.ToItems(items);
  message.AppendItems(items);
  EXPECT_EQ(message.GetText(),
            L"header:ask_operate\0operate_type:1\0session_id:S-77\0source_support_unique_id:f00000001\0"
            L"user_unique_id:123456789\0proxy_unique_id:987654321\0socket_index:3\0support_socket_index:65535\0"
            L"user_title:张先生\0service_id:12\0ticket_id:T9\0switch_super:1"s);

  ZTOperateInfo back;
  // The time is not among the items written above. It is set beforehand so that the check at the
  // end can show that FromItems leaves it alone.
  back.time = 45000.5;
  ASSERT_TRUE(back.FromItems(message.GetItems()));
  EXPECT_EQ(back.operate_type, 1);
  EXPECT_EQ(back.session_id, record.session_id);
  EXPECT_EQ(back.source_support_unique_id, record.source_support_unique_id);
  EXPECT_EQ(back.user_unique_id, record.user_unique_id);
  EXPECT_EQ(back.proxy_unique_id, record.proxy_unique_id);
  EXPECT_EQ(back.socket_index, 3);
  EXPECT_EQ(back.support_socket_index, 65535);
  EXPECT_EQ(back.user_title, record.user_title);
  EXPECT_EQ(back.service_id, record.service_id);
  EXPECT_EQ(back.ticket_id, record.ticket_id);
  EXPECT_EQ(back.switch_super, L"1");
  EXPECT_EQ(back.time, 45000.5);

  // The item switch_super is written for "1" but left out entirely for "0", so its absence on the
  // wire stands for not set.
  record.switch_super = L"0";
  items.clear();
  record.ToItems(items);
  EXPECT_EQ(items.find(L"switch_super"), std::wstring::npos);

  ZTOperateInfo bad;
  // One bad number makes the result false but does not stop the reading: 70000 is above 65535 and
  // leaves socket_index at 0, while the valid 2 beside it is still stored. A caller that ignores
  // the result gets a partly filled record.
  EXPECT_FALSE(bad.FromItems({{L"socket_index", L"70000"}, {L"support_socket_index", L"2"}, {L"operate_type", L"x"}}));
  EXPECT_EQ(bad.socket_index, 0);
  EXPECT_EQ(bad.support_socket_index, 2);
  EXPECT_EQ(bad.operate_type, 0);
}

TEST(ZTOrderInfoTest, SendsOnlyTheItemsOfItsFormAndLeavesEmptyIdsOut) {
  ZTOrderInfo fresh;
  // A new order is not blank: field 16 starts with a value of its own.
  EXPECT_EQ(fresh.Get(16), L"2");
  std::wstring items;
  fresh.ToItems(items);
  ZTKeyValueMessage message(L"wait_service");
  message.AppendItems(items);
  // These items are left out when nothing was set, whereas those in the next loop are written
  // regardless, so a receiver finds their keys even in an untouched order.
  for (const wchar_t* key : {L"target_unique_id", L"proxy_unique_id", L"computer_name", L"company_name", L"visit_time"})
    EXPECT_FALSE(message.Has(key)) << Narrow(key);
  for (const wchar_t* key : {L"company_id", L"support_id", L"support_name", L"second_id", L"second_type",
                             L"dispatch_support_id", L"queue_time", L"contact_person", L"contact_phone", L"problem_id",
                             L"problem_type", L"problem", L"service_price", L"software_version", L"service_due"})
    EXPECT_TRUE(message.Has(key)) << Narrow(key);

  ZTOrderInfo order;
  order.Set(ZTOrderInfo::kCustomerUniqueId, L"123456789");
  order.Set(ZTOrderInfo::kTargetSupportId, L"f00000002");
  order.Set(ZTOrderInfo::kTargetSupportName, L"target");
  order.Set(ZTOrderInfo::kDispatchSupportName, L"dispatcher");
  order.Set(ZTOrderInfo::kDispatchSupportId, L"f00000001");
  order.Set(ZTOrderInfo::kCompanyName, L"公司");
  // A field number outside the order's fields must leave the named ones as they were, which the
  // reads below confirm.
  order.Set(40, L"ignored");
  items.clear();
  order.ToItems(items);
  ZTKeyValueMessage service(L"wait_service");
  service.AppendItems(items);
  EXPECT_EQ(service.Get(L"target_unique_id"), L"123456789");
  EXPECT_EQ(service.Get(L"support_id"), L"f00000002");
  EXPECT_EQ(service.Get(L"support_name"), L"target");
  EXPECT_EQ(service.Get(L"dispatch_support_id"), L"f00000001");
  EXPECT_EQ(service.Get(L"company_name"), L"公司");

  // The same order is now written in its other form. support_id and support_name change from the
  // target (f00000002) to the dispatcher (f00000001), visit_time appears even though it was never
  // set, and the customer's id is dropped although it was.
  order.visitForm = 1;
  items.clear();
  order.ToItems(items);
  ZTKeyValueMessage visit(L"wait_service");
  visit.AppendItems(items);
  EXPECT_EQ(visit.Get(L"support_name"), L"dispatcher");
  EXPECT_EQ(visit.Get(L"support_id"), L"f00000001");
  EXPECT_TRUE(visit.Has(L"visit_time"));
  EXPECT_FALSE(visit.Has(L"target_unique_id"));
  EXPECT_FALSE(visit.Has(L"problem"));
}

TEST(ZTWaitUserInfoTest, ReadsItsItemsAndQueuesAMessageWithoutTimeNow) {
  ZTWaitUserInfo record;
  record.FromItems({{L"support_id", L"f00000002"},
                    {L"company_id", L"6001"},
                    {L"contact_person", L"张三"},
                    {L"auto_connect", L"1"},
                    {L"overdue", L"yes"},
                    {L"applyservice_by_pwd", L"1"},
                    {L"bind_companyid", L"b1"},
                    {L"custom_companyid", L"c1"}});
  EXPECT_EQ(record.support_id, L"f00000002");
  EXPECT_EQ(record.company_id, L"6001");
  EXPECT_EQ(record.contact_person, L"张三");
  EXPECT_EQ(record.auto_connect, 1);
  // Flags are numbers on the wire; a word such as "yes" does not count as set and leaves 0.
  EXPECT_EQ(record.overdue, 0);
  EXPECT_EQ(record.applyservice_by_pwd, 1);
  EXPECT_EQ(record.bind_companyid, L"b1");
  EXPECT_EQ(record.custom_companyid, L"c1");
  EXPECT_TRUE(record.target_unique_id.empty());
  // "YYYY-MM-DD hh:mm:ss" of now.
  ASSERT_EQ(record.queue_time.size(), 19u);
  // The length is asserted first because this index would be out of range in a shorter text.
  EXPECT_EQ(record.queue_time[4], L'-');

  // The same record is read into again. A queue time that was sent is kept as it is, and
  // support_id becomes empty because FromItems replaces the whole record instead of merging with
  // the earlier values.
  record.FromItems({{L"queue_time", L"2024-01-02 03:04:05"}});
  EXPECT_EQ(record.queue_time, L"2024-01-02 03:04:05");
  EXPECT_TRUE(record.support_id.empty());
}

}  // namespace
