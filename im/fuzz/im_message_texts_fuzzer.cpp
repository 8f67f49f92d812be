// What a peer's message stanza carries into the records of the XMPP client, as any bytes: the
// sender's JID (its resource and user name tell the client kind), the payload (a "pc" client's
// one holds the customer's unique id) and a room history's delay stamp. The input is the JID,
// a NUL, then the payload; the payload also stands for the stamp.
#include <gloox/jid.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "im/CZTIMMessage.h"
#include "im/im_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string from = input.substr(0, split);
  const std::string payload = split == std::string::npos ? std::string() : input.substr(split + 1);

  const gloox::JID jid(from);
  gloox::CZTIMChatMessage chat(1);
  chat.SetSender(jid.username());
  chat.SetClientKindFromJid(jid);
  chat.SetCustom("custom", payload);
  chat.SetClientKindFromJid(jid);
  // The unique id is a piece of the payload, never more than its nine characters.
  if (chat.uniqueId.size() > 9 || payload.find(chat.uniqueId) == std::string::npos) std::abort();
  if (chat.account.size() > chat.sender.size()) std::abort();

  gloox::CZTIMRoomMessage room;
  room.SetClientKindFromName(from);
  room.stamp = DelayStampToLocalText(payload);
  (void)StripIMPrefix(from);
  (void)LocalTimeToUtcStamp(std::wstring(payload.begin(), payload.end()));
  return 0;
}
