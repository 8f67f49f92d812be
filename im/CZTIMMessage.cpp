/*
 * Fills in the records' payload, client kind and sender. A chat record's unique id needs both the
 * "pc" kind and the payload, so the setter of each tries the extraction and the two may run in
 * either order. Room records take their kind from the room name alone.
 */
#include "im/CZTIMMessage.h"

#include "foundation/string_helpers.h"

namespace gloox {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

const char kUniqueIdMarker[] = "qzxuniqueid:";
constexpr size_t kUniqueIdLength = 9;

}  // namespace

void CZTIMMessage::SetCustom(const std::string& type, const std::string& content) {
  customType = type;
  customContent = content;
  customContentW = Utf8ToWide(content);
}

bool CZTIMMessage::GetCustom(std::string& type, std::string& content) const {
  type = customType;
  content = customContent;
  return true;
}

bool CZTIMMessage::GetCustom(std::string& type, std::string& content, std::wstring& contentW) const {
  GetCustom(type, content);
  contentW = customContentW;
  return true;
}

void CZTIMChatMessage::SetCustom(const std::string& type, const std::string& content) {
  CZTIMMessage::SetCustom(type, content);
  ExtractUniqueId();
}

void CZTIMChatMessage::SetClientKindFromJid(const JID& jid) {
  const std::string& resource = jid.resource();
  if (resource == "pc") {
    clientKind = "pc";
    ExtractUniqueId();
  } else if (StartsWith(resource, "wx_")) {
    clientKind = "wx";
  } else if (StartsWith(resource, "web_")) {
    clientKind = "web";
  } else if (StartsWith(resource, "mobile_")) {
    clientKind = "mobile";
  } else if (resource.empty()) {
    // Left as it is: a sender without resource tells nothing about its client.
  } else {
    // An unknown resource falls back to the user name: "u3_5" gives "wx", "u2_5" gives "web".
    clientKind = StartsWith(jid.username(), "u3_") ? "wx" : "web";
  }
}

// fromAgent is raised here but not cleared. For the account, "kf_a_b" gives "a_b", and a name
// without an underscore is kept whole.
void CZTIMChatMessage::SetSender(const std::string& userName) {
  sender = userName;
  if (StartsWith(userName, "kf_")) fromAgent = true;
  const size_t underscore = userName.find('_');
  account = underscore == std::string::npos ? userName : userName.substr(underscore + 1);
}

void CZTIMChatMessage::ExtractUniqueId() {
  if (clientKind != "pc" || customContent.empty()) return;
  const size_t at = customContent.find(kUniqueIdMarker);
  if (at == std::string::npos) return;
  // sizeof counts the terminating zero, hence the minus one. A payload that ends early gives a
  // shorter or empty id, as substr clips at the end.
  uniqueId = customContent.substr(at + sizeof kUniqueIdMarker - 1, kUniqueIdLength);
}

// The markers may stand anywhere in the name and the first test that matches wins, so "kf_7_u1_5"
// gives "pc".
void CZTIMRoomMessage::SetClientKindFromName(const std::string& name) {
  if (name.find("u1_") != std::string::npos) clientKind = "pc";
  else if (name.find("u2_") != std::string::npos || name.find("kf_") != std::string::npos) clientKind = "web";
  else if (name.find("u3_") != std::string::npos) clientKind = "wx";
  else clientKind = "web";
}

}  // namespace gloox
