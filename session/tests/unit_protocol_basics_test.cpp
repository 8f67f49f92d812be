// The small pieces of the unit protocol: the reset packet, frame bodies, the log form of
// protocol texts, names from the peer that become paths, and the party profile's items.
#include <gtest/gtest.h>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportUnit.h"
#include "session/CZTUnit.h"
#include "session/unit_frame.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

// Checks the protocol's small rules against literal inputs and results, without a connection. Raw
// bytes come first: the reset packet and the split of a frame into text and data. Then come the
// texts made from peer input, for logs and for file names. The profile tests write items from one
// CZTClient and read them into another, with a module folder set up because accounts create
// folders below it. The last test compares version strings.
TEST(ResetPacket, HasTheLayoutPeersRecogniseAndIsNotConfusedWithOtherSegments) {
  const std::string packet = CZTContainer::MakeResetPacket();
  const unsigned char expected[32] = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0x00, 0x05, 0,    0,    0,    0,    0,    0,    0,    0,
                                      0,    0,    0,    '3',  '7',  '4',  '7',  '2',  '1',  0};
  // The length is given because the packet contains zero bytes, at which a plain C string would
  // end.
  ASSERT_EQ(packet, std::string(reinterpret_cast<const char*>(expected), 32));
  const auto* bytes = reinterpret_cast<const unsigned char*>(packet.data());
  EXPECT_TRUE(CZTContainer::IsResetPacket(bytes, 32));
  // The full length is required: one byte short is refused even though all the bytes present
  // match.
  EXPECT_FALSE(CZTContainer::IsResetPacket(bytes, 31));
  std::string other = packet;
  // Changes the 5 at index 13 and nothing else, so a match on the leading bytes alone would not be
  // enough.
  other[13] = 4;
  EXPECT_FALSE(CZTContainer::IsResetPacket(reinterpret_cast<const unsigned char*>(other.data()), 32));
}

// Builds a frame body as sent: the text with two bytes for each of these characters, then the data
// bytes unchanged.
std::string Body(const std::wstring& text, const std::string& data = {}) {
  return ZTKeyValueMessage::Utf16LEFromText(text) + data;
}

TEST(UnitFrame, SplitsTheTextFromRawDataAfterADataItem) {
  struct Case {
    std::wstring text;
    std::string data;
    // Kept apart from the data itself, since a data item may be there with no bytes after it, as
    // in the third case.
    bool hasData;
  };
  // Built by count, because a literal holding only a zero character would convert to an empty
  // string.
  const std::wstring sep(1, L'\0');
  const Case cases[] = {
      {L"header:chat_message" + sep + L"text:hi", "", false},
      {L"header:reply_chat_image" + sep + L"image:a.png" + sep + L"data:", std::string("\x00\x01\xff\x7f", 4), true},
      {L"header:x" + sep + L"data:", "", true},
      // "data:" inside a value does not start the data.
      {L"header:chat_message" + sep + L"text:data:not data", "", false},
  };
  for (const Case& c : cases) {
    const std::string body = Body(c.text, c.data);
    const ZTUnitFrame frame = SplitUnitFrame(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    // The text keeps its closing "data:" item; only the bytes after it move to frame.data.
    EXPECT_EQ(frame.text, c.text);
    EXPECT_EQ(frame.hasData, c.hasData);
    EXPECT_EQ(frame.data, c.data);
  }
  // "header:x" takes 16 bytes, so the body has 17. The leftover byte is half a character and is
  // dropped from the text.
  const std::string odd = Body(L"header:x") + "z";
  EXPECT_EQ(SplitUnitFrame(reinterpret_cast<const unsigned char*>(odd.data()), odd.size()).text, L"header:x");
}

// Items are joined with spaces for the log, and the values of password, token, sessionid and text
// become four stars whatever their length. The name must match exactly: session_id:3 stays
// readable while sessionid:s-77 is masked.
TEST(ProtocolLogText, MasksSecretsAndMessageBodiesOnly) {
  const std::wstring sep(1, L'\0');
  EXPECT_EQ(ProtocolLogText(L"header:reply_connect_pwd" + sep + L"session_id:3" + sep + L"password:abcd"),
            L"header:reply_connect_pwd session_id:3 password:****");
  EXPECT_EQ(ProtocolLogText(L"header:chat_message" + sep + L"time:1.5" + sep + L"text:secret words" + sep +
                            L"image0:a.png"),
            L"header:chat_message time:1.5 text:**** image0:a.png");
  // An empty value stays empty, so the log still shows that there was no text.
  EXPECT_EQ(ProtocolLogText(L"header:chat?" + sep + L"token:xyz" + sep + L"text:"),
            L"header:chat? token:**** text:");
  EXPECT_EQ(ProtocolLogText(L"header:connect" + sep + L"sessionid:s-77" + sep + L"auto_connect:1"),
            L"header:connect sessionid:**** auto_connect:1");
  // Each control character becomes one question mark, so a peer's name cannot send escape
  // sequences to a terminal showing the log.
  EXPECT_EQ(ProtocolLogText(L"header:chat_message" + sep + L"image0:a\x01\x1b[31m\x7f.png"),
            L"header:chat_message image0:a??[31m?.png");
}

// Refuses separators, a drive colon, wildcards, the pipe, control characters, an empty name and a
// single dot. Two dots are refused even in the middle, as in x..png, while spaces and Chinese
// characters pass.
TEST(PeerNames, OnlyPlainFileNamesArePartOfAPath) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"photo.png", true},        {L"a b.jpg", true},        {L"", false},         {L"..", false},
      {L"..\\..\\config.ini", false}, {L"../x.png", false},   {L"sub\\x.png", false}, {L"C:x.png", false},
      {L"x..png", false},          {L".", false},             {L"ctl\x01\x1b[31mred\x7f.png", false},
      {L"tab\t.png", false},       {L"a*.png", false},        {L"a|b.png", false},  {L"照片.png", true},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(CZTUnit::IsPlainFileName(name), plain) << WideToUtf8(name);
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectories(L"C:\\app\\"));
    SetModuleFolderForTest(L"C:\\app\\");
  }
  // The module folder is shared by the whole process, so it is reset for the tests that follow.
  void TearDown() override { SetModuleFolderForTest(L""); }
};

TEST_F(ProfileTest, ReadPeerInfoTakesOnlyChunkSizesInRangeAndShowChatUnlessZero) {
  // The range is 1024 to 262144 with both ends included; the cases sit on each end and one step
  // outside it.
  const std::pair<const wchar_t*, int> sizes[] = {{L"1023", 8192}, {L"1024", 1024}, {L"262144", 262144},
                                                  {L"262145", 8192}, {L"", 8192}};
  for (const auto& [text, expected] : sizes) {
    CZTClient peer;
    // Set beforehand to show that a refused size leaves the old value alone.
    peer.transfer_per_size = 8192;
    peer.ReadPeerInfo({{L"transfer_per_size", text}});
    EXPECT_EQ(peer.transfer_per_size, expected) << WideToUtf8(text);
  }
  // Only "0" among these turns the chat off; even "no" counts as on.
  const std::pair<const wchar_t*, bool> flags[] = {{L"0", false}, {L"1", true}, {L"no", true}};
  for (const auto& [text, expected] : flags) {
    CZTClient peer;
    peer.ReadPeerInfo({{L"showchat", text}});
    EXPECT_EQ(peer.showchat, expected) << WideToUtf8(text);
  }
  CZTClient absent;
  // Starts as false to prove that a missing showchat item sets it to true instead of leaving it.
  absent.showchat = false;
  absent.ReadPeerInfo({{L"run_as_service", L"1"}, {L"bWithPassword", L"7"}});
  EXPECT_TRUE(absent.showchat);
  EXPECT_EQ(absent.run_as_service, 1);
  EXPECT_TRUE(absent.bWithPassword);
}

// The first cases differ only in the letter's case: f100 gives way to the login name, F100 is
// shown itself. Otherwise company and contact come with the account in brackets, a real name
// replaces the contact and drops the brackets, and a bare account stands alone.
TEST_F(ProfileTest, DisplayNameAndItemsRoundTrip) {
  struct Case {
    const wchar_t* account;
    const wchar_t* company;
    const wchar_t* real;
    const wchar_t* login;
    const wchar_t* contact;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"f100", L"", L"", L"x", L"", L"x"},
      {L"F100", L"", L"", L"x", L"", L"F100"},
      {L"123", L"A", L"", L"", L"B", L"A B(123)"},
      {L"123", L"A", L"R", L"", L"B", L"A R"},
      {L"123", L"", L"", L"", L"", L"123"},
  };
  for (const Case& c : cases) {
    CZTClient party;
    party.SetAccount(c.account);
    party.SetCompanyAndContact(c.company, c.contact);
    party.real_name = c.real;
    party.login_name = c.login;
    EXPECT_EQ(party.GetDisplayName(), c.expected);
  }
  CZTClient agent;
  agent.client_id = L"42";
  agent.real_name = L"Li";
  // False on purpose: a lost item would read back as true, so this shows that the flag was really
  // written.
  agent.showchat = false;
  agent.token = L"t";
  std::wstring text = L"header:accept_chat";
  // Appends to the text it is given, so the header must be there first.
  agent.WritePeerInfo(text);
  std::map<std::wstring, std::wstring> items;
  ParseMessageItems(text, items);
  CZTClient peer;
  peer.ReadPeerInfo(items);
  EXPECT_EQ(peer.client_id, L"42");
  EXPECT_EQ(peer.real_name, L"Li");
  EXPECT_FALSE(peer.showchat);
  EXPECT_EQ(peer.token, L"t");
}

TEST_F(ProfileTest, SetAccountMakesThePictureAndReceiveFolders) {
  CZTClient party;
  party.SetAccount(L"123456789");
  // The path is the module folder, UserData, the account and Image, so the folder set in SetUp
  // decides where it is created.
  EXPECT_EQ(party.GetImageFolder(), L"C:\\app\\UserData\\123456789\\Image\\");
  EXPECT_TRUE(IsDirectory(party.GetImageFolder()));
  EXPECT_TRUE(IsDirectory(party.GetReceiveFolder()));
  EXPECT_EQ(party.GetAccountAnsi(), "123456789");
}

}  // namespace

TEST(ProgramVersion, ComparesNumberByNumber) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int order;
  };
  const Case cases[] = {
      {L"5.0.10.0", L"5.0.2.0", 1}, {L"4.9.9.9", L"5.0.2.0", -1}, {L"5.0.2.0", L"5.0.2.0", 0},
      {L"5.0.2", L"5.0.2.0", 0},    {L"5.0.2.1", L"5.0.2", 1},    {L"99999999999999.0", L"5.0.2.0", 1},
      {L"x.y", L"0.0", 0},
  };
  for (const Case& c : cases) {
    const int got = CZTSupportUnit::CompareProgramVersions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign is tested.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << WideToUtf8(c.a) << " vs " << WideToUtf8(c.b);
  }
}
