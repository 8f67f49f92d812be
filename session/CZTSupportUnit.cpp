#include "session/CZTSupportUnit.h"

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSessionWindows.h"

CZTSupportUnit::CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner)
    : CZTUnit(hub, owner), m_outgoing(outgoing) {}

void CZTSupportUnit::OnViewerCommand(const std::wstring& command, const std::wstring&) {
  Log(L"viewer command " + command);
}

void CZTSupportUnit::HandleSessionMessage(const std::wstring&, const std::wstring& header, const Items& items,
                                          const std::string*, bool& handled) {
  if (header != L"connect" && header != L"connected") return;
  handled = true;
  auto version = items.find(L"version");
  const int number = VersionToNumber(version == items.end() ? std::wstring() : version->second);
  if (header == L"connected") {
    // The answer to our introduction; a party that names no version speaks 3.1.
    m_peer.m_protocolVersion = static_cast<uint16_t>(number == 0 ? 31 : number);
    m_peer.SetMobileClient(items.count(L"mobile") != 0);
    OpenChatWindow();
    return;
  }
  m_peer.m_protocolVersion = static_cast<uint16_t>(number);
  const std::wstring& sep = GetItemSeparator();
  SendText(L"header:connected" + sep + L"version:3.4" + sep + L"program_version:" + GetAppVersion());
  OpenChatWindow();
}

void CZTSupportUnit::OpenChatWindow() {
  if (m_chatDialog || !m_hub || !m_hub->GetSessionWindows()) return;
  m_chatDialog = m_hub->GetSessionWindows()->CreateChatDialog(this, *m_ownProfile, m_peer);
  if (m_chatDialog) m_chatDialog->ShowChat();
}

void CZTSupportUnit::OnChatImageSaved(const std::wstring& path, const std::wstring&) {
  Log(L"picture saved to " + path);
}
