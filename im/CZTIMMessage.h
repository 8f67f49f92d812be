// The records in which the XMPP client reports to its owner: a link-state change (kind 5), a
// one-to-one message (1), another user's presence (3), the agent's own web presence (4) and a room
// message or room event (2). Texts are UTF-8; the wide copies are for display.
//
// ZTIMQueueItem is one visitor as a REST reply or a message gives it; ZTTextQuad four texts of the
// main window.
#pragma once

#include <gloox/jid.h>

#include <string>

namespace gloox {

class CZTIMMessage {
 public:
  explicit CZTIMMessage(int kind) : kind(kind) {}
  CZTIMMessage(const CZTIMMessage&) = default;
  CZTIMMessage& operator=(const CZTIMMessage&) = default;
  virtual ~CZTIMMessage() = default;

  // Stores the payload; the wide copy is made from content as UTF-8.
  virtual void SetCustom(const std::string& type, const std::string& content);
  bool GetCustom(std::string& type, std::string& content) const;
  bool GetCustom(std::string& type, std::string& content, std::wstring& contentW) const;
  std::wstring GetCustomContentW() const { return customContentW; }

  int kind;
  int state = 0;  // kinds 3, 4 and 5 only
  std::string clientKind;  // "pc", "web", "wx", "mobile" or empty
  std::string body;
  std::wstring bodyW;
  std::string userName;
  std::string customType;
  std::string customContent;  // decoded
  std::wstring customContentW;
};

class CZTIMChatMessage : public CZTIMMessage {
 public:
  explicit CZTIMChatMessage(int kind) : CZTIMMessage(kind) {}
  CZTIMChatMessage(const CZTIMChatMessage&) = default;
  CZTIMChatMessage& operator=(const CZTIMChatMessage&) = default;
  ~CZTIMChatMessage() override = default;

  void SetCustom(const std::string& type, const std::string& content) override;
  // The client kind from the resource, else from the user name (an empty resource leaves it).
  void SetClientKindFromJid(const JID& jid);
  void SetSender(const std::string& userName);
  // A "pc" client's payload carries the customer's unique id after "qzxuniqueid:".
  void ExtractUniqueId();

  bool fromAgent = false;
  bool offline = false;
  std::string uniqueId;
  std::string sender;
  std::string account;
};

class CZTIMRoomMessage : public CZTIMMessage {
 public:
  CZTIMRoomMessage() : CZTIMMessage(2) {}
  CZTIMRoomMessage(const CZTIMRoomMessage&) = default;
  CZTIMRoomMessage& operator=(const CZTIMRoomMessage&) = default;
  ~CZTIMRoomMessage() override = default;

  void SetClientKindFromName(const std::string& roomName);

  std::string roomJid;
  std::string roomName;
  std::string stamp;  // local time of a message from the room history; empty for live ones
};

// Receives the records on the XMPP client's message-loop thread (the link-state record of a login
// attempt on the thread that starts the login). The first callback that returns true takes it.
class CZTIMClientCallback {
 public:
  virtual ~CZTIMClientCallback() = default;
  virtual bool OnIMMessage(const CZTIMMessage& message) = 0;
  virtual bool OnChatMessage(const CZTIMChatMessage& message) = 0;
  virtual bool OnRoomMessage(const CZTIMRoomMessage& message) = 0;
};

}  // namespace gloox

struct ZTIMQueueItem {
  std::string user;
  std::string chatId;
  std::string robotChatId;
  std::string roomJid;
  std::string roomName;
  std::string nick;
  std::string text;
  std::string custom;
  std::string kind = "web";
  std::string time;
  std::string customerInfo;
  int unread = 1;
};

struct ZTTextQuad {
  std::wstring first, second, third, fourth;
};
