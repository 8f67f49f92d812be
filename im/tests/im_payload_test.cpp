// The IM client's parts that need no server: the percent-decoder, the payload extension and its
// filter, direct invitations, the records' derivations, the time texts and the keep-alive socket.
#include <arpa/inet.h>
#include <gloox/message.h>
#include <gloox/tag.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "im/CZTIMMessage.h"
#include "im/CZTMUCInvitation.h"
#include "im/PercentDecode.h"
#include "im/ZTCustomExtension.h"
#include "im/ZTKeepAliveConnection.h"
#include "im/ZTXmppClient.h"
#include "im/im_text.h"

namespace {

// With utf8 set, each broken sequence becomes one "?" while the text around it survives. A
// truncated or overlong character counts as one sequence, but the unrelated bytes in "%FF%80a"
// give two marks.
TEST(PercentDecodeTest, DecodesEscapesBlanksAndWholeCharacters) {
  struct Case {
    const char* in;
    bool utf8;
    // A std::string, not a const char*, because the last case expects a NUL byte in front of "z";
    // a C string would end there and compare as empty.
    std::string out;
  } cases[] = {
      {"a+b", true, "a b"},
      {"%2B%2b", true, "++"},
      {"%4", true, "4"},          // "%" with one digit before the end: the "%" alone goes
      {"%", true, ""},
      {"%G1x", true, "G1x"},
      {"100%25", true, "100%"},
      {"%E4%B8%AD%E6%96%87", true, "中文"},
      {"%C3%A9", true, "\xC3\xA9"},
      {"%C3%A9", false, "\xC3\xA9"},
      {"%E4%B8", true, "?"},       // a character cut by the end
      {"%E4%B8x", true, "?x"},
      {"%FF%80a", true, "??a"},
      {"%C0%AF", true, "?"},       // overlong "/": one broken sequence
      {"%ED%A0%80", true, "?"},    // a surrogate
      {"%F0%9F%98%80", true, "\xF0\x9F\x98\x80"},
      {"%00z", false, std::string("\0z", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in, c.utf8), c.out) << c.in;
}

// Reading decodes and writing encodes, so the two halves use different texts: "x%20y" is read as
// "x y", and "a b/c" is written as "a+b%2Fc". An element with the wrong name or no type still
// yields an object, but one that is not valid and has empty content.
TEST(ZTCustomExtensionTest, ParsesWritesAndEncodes) {
  ZTCustomExtension factory;
  struct Case {
    std::string xml_type;  // empty: no attribute
    std::string name;
    bool valid;
  } cases[] = {{"chat", "ZTCustField1", true}, {"", "ZTCustField1", false}, {"chat", "Other", false}};
  for (const auto& c : cases) {
    gloox::Tag tag(c.name, "x%20y");
    if (!c.xml_type.empty()) tag.addAttribute("type", c.xml_type);
    // newInstance hands over a new object, so the unique_ptr has to free it. It comes back as the
    // base class, hence the cast before the payload calls.
    std::unique_ptr<gloox::StanzaExtension> parsed(factory.newInstance(&tag));
    auto* ext = static_cast<ZTCustomExtension*>(parsed.get());
    EXPECT_EQ(ext->IsValid(), c.valid) << c.name << "/" << c.xml_type;
    std::string type, content;
    ext->GetValue(type, content);
    EXPECT_EQ(content, c.valid ? "x y" : "");
    if (!c.valid) {
      // An invalid extension has no XML form, so callers of tag() must be ready for null.
      EXPECT_EQ(ext->tag(), nullptr);
    }
  }
  // Even a null tag gives an object to ask, not a null pointer.
  std::unique_ptr<gloox::StanzaExtension> none(factory.newInstance(nullptr));
  EXPECT_FALSE(static_cast<ZTCustomExtension*>(none.get())->IsValid());

  ZTCustomExtension encoded;
  encoded.SetValue("chat", "a b/c");
  EXPECT_EQ(encoded.GetRawContent(), "a+b%2Fc");
  std::unique_ptr<gloox::Tag> tag(encoded.tag());
  EXPECT_EQ(tag->xml(), "<ZTCustField1 type='chat'>a+b%2Fc</ZTCustField1>");
  EXPECT_EQ(factory.filterString(), "/message/ZTCustField1");
  // gloox looks up an extension by this number and casts the result to the requested class. A
  // number shared with a built-in extension would make that cast yield an object of the wrong
  // type.
  EXPECT_NE(kExtZTCustom, gloox::ExtPing);
  EXPECT_NE(gloox::kExtZTMUCInvitation, gloox::ExtPing);
}

// The filter is driven by hand through decorate, so it needs no session. An empty type means no
// payload is attached, even when content was set.
TEST(ZTCustomFilterTest, AddsThePayloadOnlyWithAType) {
  const std::pair<std::string, std::string> settings[] = {{"", "ignored"}, {"chat", "a b"}};
  for (const auto& [type, content] : settings) {
    ZTCustomFilter filter(nullptr);
    // Content given here must already be in its wire form: "a b" stays "a b", whereas
    // ZTCustomExtension::SetValue would have encoded the blank as "+".
    filter.SetCustom(type, content);
    gloox::Message message(gloox::Message::Chat, gloox::JID("u2_a@test.local"), "hi");
    filter.decorate(message);
    const auto* ext = message.findExtension<ZTCustomExtension>(kExtZTCustom);
    ASSERT_EQ(ext != nullptr, !type.empty());
    if (ext) {
      EXPECT_EQ(ext->GetRawContent(), content);  // as given, not encoded again
    }
  }
}

// An invitation counts as continued when "continue" is "true" and a thread is present; one without
// the other is not enough. A foreign namespace or an empty jid leaves the invitation without a
// room, which GetJID shows as an empty string.
TEST(CZTMUCInvitationTest, ReadsAndWritesValidDirectInvitations) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string xmlns;
    std::string jid;
    bool continued;
  } cases[] = {
      {{{"jid", "r@c.x"}, {"continue", "true"}, {"thread", "t1"}, {"password", "pw"}}, "jabber:x:conference", "r@c.x", true},
      {{{"jid", "r@c.x"}, {"continue", "true"}}, "jabber:x:conference", "r@c.x", false},
      {{{"jid", "r@c.x"}, {"continue", "0"}, {"thread", "t"}}, "jabber:x:conference", "r@c.x", false},
      {{{"jid", ""}}, "jabber:x:conference", "", false},
      {{{"jid", "r@c.x"}}, "other", "", false},
  };
  for (const auto& c : cases) {
    gloox::Tag tag("x");
    tag.setXmlns(c.xmlns);
    for (const auto& [k, v] : c.attributes) tag.addAttribute(k, v);
    gloox::CZTMUCInvitation invitation(&tag);
    EXPECT_EQ(invitation.GetJID(), c.jid);
    EXPECT_EQ(invitation.IsContinued(), c.continued);
  }
  gloox::CZTMUCInvitation out("r@c.x", "pw", "why", true, "t9");
  std::unique_ptr<gloox::Tag> tag(out.tag());
  EXPECT_EQ(tag->xml(),
            "<x xmlns='jabber:x:conference' jid='r@c.x' password='pw' reason='why' continue='true' thread='t9'/>");
  // Continued is asked for here but the thread is empty, so neither attribute is written; the
  // empty password and reason are left out too.
  gloox::CZTMUCInvitation plain("r@c.x", "", "", true, "");
  std::unique_ptr<gloox::Tag> plainTag(plain.tag());
  EXPECT_EQ(plainTag->xml(), "<x xmlns='jabber:x:conference' jid='r@c.x'/>");
}

// Covers the fields a record derives from names, addresses and payloads. The client kind comes
// first because the unique id depends on it.
TEST(IMRecordTest, ClientKindsSendersAndUniqueIds) {
  // A recognised resource gives the kind even for a user without a prefix, as with "x@d/wx_1".
  // With an unknown resource the user prefix decides, so "u3_a@d/other" is "wx", and a JID without
  // any resource gives an empty kind.
  struct KindCase {
    std::string jid, kind;
  } kinds[] = {{"u2_a@d", ""}, {"u2_a@d/other", "web"}, {"u3_a@d/other", "wx"}, {"x@d/pc", "pc"},
               {"x@d/wx_1", "wx"}, {"x@d/web_1", "web"}, {"x@d/mobile_1", "mobile"}, {"kf_a@d/zzz", "web"}};
  for (const auto& c : kinds) {
    gloox::CZTIMChatMessage m(1);
    m.SetClientKindFromJid(gloox::JID(c.jid));
    EXPECT_EQ(m.clientKind, c.kind) << c.jid;
  }
  // A room name counts by its start: "a_kf_b_u3_c" contains "u3_" further in but is still "web",
  // the result for names without a known prefix.
  const std::pair<std::string, std::string> rooms[] = {
      {"u1_x_kf_y", "pc"}, {"a_kf_b_u3_c", "web"}, {"u3_a", "wx"}, {"plain", "web"}, {"xu2_y", "web"}};
  for (const auto& [name, kind] : rooms) {
    gloox::CZTIMRoomMessage m;
    m.SetClientKindFromName(name);
    EXPECT_EQ(m.clientKind, kind) << name;
  }

  // The id is what follows the marker, cut to nine characters, so "123456789012" gives "123456789"
  // and "12" stays whole. It is filled in for "pc" records whichever of the two setters runs
  // first, and stays empty for "web".
  gloox::CZTIMChatMessage pc(1);
  pc.SetCustom("chat", "x qzxuniqueid:123456789012");
  pc.SetClientKindFromJid(gloox::JID("u1_c@d/pc"));
  EXPECT_EQ(pc.uniqueId, "123456789");
  gloox::CZTIMChatMessage shortId(1);
  shortId.SetClientKindFromJid(gloox::JID("u1_c@d/pc"));
  shortId.SetCustom("chat", "qzxuniqueid:12");
  EXPECT_EQ(shortId.uniqueId, "12");
  gloox::CZTIMChatMessage web(1);
  web.SetClientKindFromJid(gloox::JID("u2_c@d/web_1"));
  web.SetCustom("chat", "qzxuniqueid:123456789");
  EXPECT_TRUE(web.uniqueId.empty());

  // The account is cut at the first "_", so later ones remain part of it. A name without "_" is
  // its own account.
  gloox::CZTIMChatMessage agent(1);
  agent.SetSender("kf_a_b_c");
  EXPECT_TRUE(agent.fromAgent);
  EXPECT_EQ(agent.account, "a_b_c");
  agent.SetSender("plain");
  EXPECT_EQ(agent.account, "plain");

  ZTIMQueueItem item;
  EXPECT_EQ(item.kind, "web");
  EXPECT_EQ(item.unread, 1);
}

// Pins the process time zone so that the expected texts hold on any machine, then puts the old one
// back for the tests that follow.
class TimeTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned. had_ keeps an
    // unset TZ apart from an empty one, which TearDown must restore differently.
    saved_ = old ? old : "";
    had_ = old != nullptr;
    // POSIX writes the offset with the opposite sign: "CST-8" is eight hours ahead of UTC. tzset
    // then makes the C library take up the change.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

// Local 05:06:07 minus eight hours falls on the previous day, so the date has to roll over as
// well. In the other direction the fraction is dropped with or without "Z", but the eight hours
// are added only with it.
TEST_F(TimeTextTest, LocalAndUtcStampsConvertBothWays) {
  EXPECT_EQ(LocalTimeToUtcStamp(L"2019-03-04 05:06:07"), "2019-03-03T21:06:07.000000Z");
  EXPECT_EQ(LocalTimeToUtcStamp(L"2019/03/04T05:06:07"), "2019-03-03T21:06:07.000000Z");
  EXPECT_EQ(LocalTimeToUtcStamp(L"2019-03-04"), "");
  EXPECT_EQ(LocalTimeToUtcStamp(L""), "");
  EXPECT_EQ(DelayStampToLocalText("2019-03-03T21:06:07.123Z"), "2019-03-04 05:06:07");
  EXPECT_EQ(DelayStampToLocalText("2019-03-03T21:06:07Z"), "2019-03-04 05:06:07");
  EXPECT_EQ(DelayStampToLocalText("2019-03-03T21:06:07.5"), "2019-03-03 21:06:07");
  EXPECT_EQ(DelayStampToLocalText("20190303"), "20190303");
  EXPECT_EQ(DelayStampToLocalText("TZ"), DelayStampToLocalText("TZ"));  // no crash on empty parts
}

TEST(IMTextTest, StripIMPrefix) {
  // "abcde_x" has its "_" at index 5 and "abcdef_x" at index 6, which pins both sides of the
  // limit; "_x" covers index 0.
  const std::pair<std::string, std::string> cases[] = {
      {"kf_abc", "abc"}, {"abcde_x", "x"}, {"abcdef_x", "abcdef_x"}, {"none", "none"}, {"_x", "x"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(StripIMPrefix(in), out) << in;
}

// The listener never calls accept: the kernel completes the handshake from the backlog, so connect
// can succeed within this single thread.
TEST(ZTKeepAliveConnectionTest, ConnectedSocketProbesAfterFifteenSecondsEveryTwo) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  // The port was left at zero for bind, so the system chose a free one; it has to be read back
  // before the client can connect.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  struct NullHandler : gloox::ConnectionDataHandler {
    bool connected = false;
    void handleReceivedData(const gloox::ConnectionBase*, const std::string&) override {}
    void handleConnect(const gloox::ConnectionBase*) override { connected = true; }
    void handleDisconnect(const gloox::ConnectionBase*, gloox::ConnectionError) override {}
  } handler;
  gloox::LogSink log;
  ZTKeepAliveConnection connection(&handler, log, "127.0.0.1", ntohs(address.sin_port));
  ASSERT_EQ(connection.connect(), gloox::ConnNoError);
  EXPECT_TRUE(handler.connected);
  // Starting from zero makes a failed getsockopt show up as a mismatch below, since none of the
  // expected values is zero.
  int on = 0, idle = 0, interval = 0;
  socklen_t size = sizeof(int);
  getsockopt(connection.socket(), SOL_SOCKET, SO_KEEPALIVE, &on, &size);
  getsockopt(connection.socket(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
  getsockopt(connection.socket(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(idle, 15);
  EXPECT_EQ(interval, 2);
  connection.disconnect();
  close(listener);
}

}  // namespace

namespace {

// With tracking on, the session's target takes on the sender's full JID, so replies go to the
// resource that wrote last; with it off, the target stays bare. The client is never connected, as
// the message is handed to the session directly.
TEST(ZTMessageSessionTest, ResourceTrackingFollowsTheSwitch) {
  gloox::Client parent(gloox::JID("kf_a@test.local/pc"), "unused");
  for (bool track : {false, true}) {
    // Must be on the heap: the session registers with its parent, and disposeMessageSession
    // deletes it. Each round takes a new one so that a tracked resource cannot carry over.
    auto* session = new ZTMessageSession(&parent, gloox::JID("u2_v@test.local"), gloox::Message::Chat);
    session->SetTrackRes(track);
    EXPECT_EQ(session->GetTrackRes(), track);
    gloox::Message message(gloox::Message::Chat, gloox::JID("kf_a@test.local"), "hi");
    message.setFrom(gloox::JID("u2_v@test.local/web_9"));
    session->handleMessage(message);
    EXPECT_EQ(session->target().full(), track ? "u2_v@test.local/web_9" : "u2_v@test.local");
    parent.disposeMessageSession(session);
  }
}

}  // namespace
