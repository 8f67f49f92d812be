// One visitor of the session list: being served, waiting in the queue, or served before.
#pragma once

#include <string>

struct ZTChatSessionItem {
  std::wstring user;  // the visitor's user name, the part of its JID before "@"
  std::wstring chatId;
  std::wstring roomJid;
  std::wstring roomName;
  std::wstring displayName;
  std::wstring time;
  std::wstring kind = L"web";  // "web" or "wx"
  std::wstring customerInfo;
  int historyPending = 0;  // 1: the chat opens when the robot chat's lines have arrived
  int robotChatId = 0;     // 0: no robot chat before
  int unread = 0;
};

// Two items are one visitor when their user names are equal ignoring case.
bool IsSameVisitor(const std::wstring& a, const std::wstring& b);

// A visitor's chat window as the session list keeps it.
struct ZTChatWindowEntry {
  void* window = nullptr;  // the open window, owned by the session list; null while none is open
  std::wstring user;
  std::wstring displayName;
  std::wstring ticketId;
  std::wstring roomName;
  std::wstring kind;
  std::wstring customerInfo;
  std::wstring time;  // since when the room's history is wanted again at a re-join
};
