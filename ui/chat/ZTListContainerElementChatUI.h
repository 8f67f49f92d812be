// One list item of the chat frame: the chat's head picture, its title, the unread badge (one
// digit or two) and the close button. Its tag is the chat window. The pointer over it shows the
// close button and the hot look; leaving restores the badge and, unless selected, the normal look.
//
// Main thread only.
#pragma once

#include <string>

#include "UIlib.h"

class ZTListContainerElementChatUI : public DuiLib::CListContainerElementUI {
 public:
  static constexpr DWORD kHotTextColor = 0xFF608296;
  static constexpr DWORD kNormalTextColor = 0xFFFFFFFF;
  static constexpr int kWidthHover = 80;
  static constexpr int kWidthTwoDigits = 60;
  static constexpr int kWidthOneDigit = 64;
  static constexpr int kWidthNoBadge = 100;

  ~ZTListContainerElementChatUI() override;

  int GetUnreadCount() const { return m_unreadCount; }
  void SetUnreadCount(int count) { m_unreadCount = count; }
  // count more unread messages: both badges show " <count>", the one for its digits visible.
  void AddUnread(int count);
  void ClearUnread();

  // The head picture of the item's family: hot or normal; allFamilies false leaves the ticket
  // family alone (the selection look knows only the first four).
  static std::wstring FamilyPicture(const std::wstring& current, bool hot, bool allFamilies);

  void DoEvent(DuiLib::TEventUI& event) override;

  DuiLib::CControlUI* Sub(const wchar_t* name) const;
  // The number a badge shows (0 when empty or unreadable).
  static int BadgeNumber(DuiLib::CControlUI* badge);

 private:
  int m_unreadCount = 0;
};
