#include "ui/chat/ZTListContainerElementChatUI.h"

using namespace DuiLib;

namespace {

struct HeadFamily {
  const wchar_t* word;
  const wchar_t* normal;
  const wchar_t* hot;
};
constexpr HeadFamily kFamilies[] = {
    {L"default", L"default_head.png", L"default_head_hot.png"},
    {L"weixin", L"weixin_head.png", L"weixin_head_hot.png"},
    {L"webbrowser", L"webbrowser_head.png", L"webbrowser_head_hot.png"},
    {L"remote", L"remote_head.png", L"remote_head_hot.png"},
    {L"ticketinfo", L"ticketinfo_nor.png", L"ticketinfo_over.png"},
};
constexpr size_t kSelectionFamilies = 4;

}  // namespace

ZTListContainerElementChatUI::~ZTListContainerElementChatUI() = default;

CControlUI* ZTListContainerElementChatUI::Sub(const wchar_t* name) const {
  CPaintManagerUI* manager = GetManager();
  return manager ? manager->FindSubControlByName(const_cast<ZTListContainerElementChatUI*>(this), name) : nullptr;
}

int ZTListContainerElementChatUI::BadgeNumber(CControlUI* badge) {
  if (!badge) return 0;
  try {
    return std::stoi(std::wstring(badge->GetText()));
  } catch (...) {
    return 0;
  }
}

std::wstring ZTListContainerElementChatUI::FamilyPicture(const std::wstring& current, bool hot, bool allFamilies) {
  const size_t families = allFamilies ? std::size(kFamilies) : kSelectionFamilies;
  for (size_t i = 0; i < families; ++i) {
    if (current.find(kFamilies[i].word) != std::wstring::npos) return hot ? kFamilies[i].hot : kFamilies[i].normal;
  }
  return current;
}

void ZTListContainerElementChatUI::AddUnread(int count) {
  m_unreadCount += count;
  const std::wstring text = L" " + std::to_wstring(m_unreadCount);
  CControlUI* one = Sub(L"control_count");
  CControlUI* two = Sub(L"control_count_bak");
  CControlUI* label = Sub(L"label_name");
  if (one) one->SetText(text.c_str());
  if (two) two->SetText(text.c_str());
  const bool small = m_unreadCount < 10;
  if (label) label->SetFixedWidth(small ? kWidthOneDigit : kWidthTwoDigits);
  if (one) one->SetVisible(small);
  if (two) two->SetVisible(!small);
}

void ZTListContainerElementChatUI::ClearUnread() {
  m_unreadCount = 0;
  for (const wchar_t* name : {L"control_count", L"control_count_bak"}) {
    if (CControlUI* badge = Sub(name)) {
      badge->SetText(L"");
      badge->SetVisible(false);
    }
  }
}

void ZTListContainerElementChatUI::DoEvent(TEventUI& event) {
  CControlUI* close = Sub(L"btn_delete");
  CControlUI* one = Sub(L"control_count");
  CControlUI* two = Sub(L"control_count_bak");
  auto* label = static_cast<CLabelUI*>(Sub(L"label_name") ? Sub(L"label_name")->GetInterface(L"Label") : nullptr);
  CControlUI* head = Sub(L"control_head");
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (close) close->SetVisible(true);
    if (one && one->IsVisible()) one->SetVisible(false);
    if (two && two->IsVisible()) two->SetVisible(false);
    if (label) {
      label->SetTextColor(kHotTextColor);
      label->SetFixedWidth(kWidthHover);
    }
    if (head) head->SetBkImage(FamilyPicture(head->GetBkImage(), true, true).c_str());
  } else if (event.Type == UIEVENT_MOUSELEAVE && !PtInRect(&m_rcItem, event.ptMouse)) {
    // (A move between the item's own controls is no leaving: the pointer is still over it.)
    if (close) close->SetVisible(false);
    const int twoNumber = BadgeNumber(two);
    const int oneNumber = BadgeNumber(one);
    if (two && twoNumber > 9) {
      two->SetVisible(true);
      if (label) label->SetFixedWidth(kWidthTwoDigits);
    }
    if (one && oneNumber >= 1 && oneNumber <= 9) {
      one->SetVisible(true);
      if (label) label->SetFixedWidth(kWidthOneDigit);
    }
    if (label && !(one && one->IsVisible()) && !(two && two->IsVisible())) label->SetFixedWidth(kWidthNoBadge);
    if (!IsSelected()) {
      if (label) label->SetTextColor(kNormalTextColor);
      if (head) head->SetBkImage(FamilyPicture(head->GetBkImage(), false, true).c_str());
    }
  }
  CListContainerElementUI::DoEvent(event);
}
