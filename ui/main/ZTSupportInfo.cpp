/*
 * Turns an agent's state code, rights and phone flag into display texts and the look of its list
 * row. BuildListItem draws on GetStateText, DisplayName and IsOnline, and skips controls the row
 * does not have. It only reads the record, so it has to be called again after a change.
 */
#include "ui/main/ZTSupportInfo.h"

#include "foundation/CZTLanguage.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kSection = L"Support";

struct StateText {
  int state;
  const wchar_t* key;
  const wchar_t* text;
};

// Codes 1, 9 and 10 share one text. GetStateText takes the first entry with a matching code.
constexpr StateText kStateTexts[] = {
    {ZTSupportInfo::kOnline, L"online", L"在线"},     {ZTSupportInfo::kOnlineSelf, L"online", L"在线"},
    {ZTSupportInfo::kOnline2, L"online", L"在线"},    {ZTSupportInfo::kOffline, L"offline", L"离线"},
    {ZTSupportInfo::kServing, L"workingon", L"服务中"}, {ZTSupportInfo::kBusy, L"busy", L"忙碌"},
    {ZTSupportInfo::kHidden, L"hide", L"隐身"},       {ZTSupportInfo::kAway, L"leave", L"离开"},
};

}  // namespace

// Hidden and away count as online. An unlisted code, such as the initial 0, counts as not online.
bool ZTSupportInfo::IsOnlineState(int state) {
  switch (state) {
    case kOnline:
    case kServing:
    case kOnlineSelf:
    case kOnline2:
    case kBusy:
    case kHidden:
    case kAway:
      return true;
    default:
      return false;
  }
}

std::wstring ZTSupportInfo::GetStateText() const {
  for (const StateText& entry : kStateTexts) {
    if (entry.state == state) return CZTLanguage::GetInstance().GetText(kSection, entry.key, entry.text);
  }
  return CZTLanguage::GetInstance().GetText(kSection, L"unknown", L"未知");
}

std::wstring ZTSupportInfo::DisplayName() const {
  return name.empty() ? CZTLanguage::GetInstance().GetText(kSection, L"no_name", L"无姓名") : name;
}

void ZTSupportInfo::BuildListItem(CPaintManagerUI* paintManager) const {
  if (!listItem || !paintManager) return;
  auto find = [&](const wchar_t* control) { return paintManager->FindSubControlByName(listItem, control); };
  if (CControlUI* control = find(L"support_state")) control->SetText(GetStateText().c_str());
  const std::wstring shown = DisplayName();
  if (CControlUI* control = find(L"support_control")) control->SetVisible(phoneOnline);
  if (CControlUI* control = find(L"support_name")) control->SetText(shown.c_str());
  if (CControlUI* control = find(L"support_address")) {
    control->SetText(address.c_str());
    control->SetToolTip(address.c_str());
  }
  const bool online = IsOnline();
  CControlUI* connect = find(L"support_connect");
  CControlUI* call = find(L"support_call");
  // Exactly one of connect and call is visible. Online without the phone: connect, enabled. Online
  // with the phone: call, enabled. Not online: connect, disabled, whatever the phone flag says.
  if (connect) {
    connect->SetVisible(!online || !phoneOnline);
    connect->SetEnabled(online && !phoneOnline);
  }
  if (call) {
    call->SetVisible(online && phoneOnline);
    call->SetEnabled(online && phoneOnline);
  }
  // The visit right is enough in any state; the remote right counts only under the condition that
  // enables connect.
  if (CControlUI* bill = find(L"support_bill")) bill->SetEnabled(visitRight || (remoteRight && online && !phoneOnline));
}
