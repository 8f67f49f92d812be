// The chat-record catch-up at the sign-in: the lines newer than the mark of the last line a
// server took are sent to it, the vendor's server or, for the customer-server vendor, the
// customer's own; the mark moves on when the server took them.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportContainer.h"
#include "session/ZTServerClock.h"
#include "session/end_record_text.h"
#include "transport/http_helpers.h"

namespace {

constexpr DWORD kServerTimeTimeoutMs = 5000;

}  // namespace

void CZTSupportContainer::FetchServerTime() {
  const std::wstring url = L"http://" + BuiltInApiHost() + L"/vmt2016/ztapi/getrand.php";
  ZTOleDate serverTime = 0;
  if (HttpGetServerTime(url, kServerTimeTimeoutMs, &serverTime)) {
    WriteLog(L"get server time success");
    ZTServerClock::Set(serverTime, GetClock().Now());
    return;
  }
  WriteLog(L"get server time fail");
  ZTServerClock::Clear();
}

void CZTSupportContainer::UploadChatRecordsSince() {
  if (!m_settingsReceived || !m_loginReplied || !m_self.m_permissions[1]) return;
  FetchServerTime();
  CZTChatRecord* records = GetChatRecord();
  if (!records) return;
  const bool customServer = InstallationVendorId() == L"ambervale";
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring markText = customServer ? config.GetCustomEndRecordDatetime() : config.GetEndRecordDatetime();
  ZTEndRecord mark;
  if (!ReadEndRecordText(markText, customServer, mark)) {
    if (!markText.empty() && markText != L"0") WriteLog(L"end-record mark " + markText + L" unreadable: no catch-up");
    return;
  }
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  const std::wstring account = m_self.GetAccount();
  if (!records->QueryNewerThan(account, mark.account, mark.time, rows, error)) {
    WriteLog(L"the chat records with " + mark.account + L" could not be read for the catch-up: " + error);
    return;
  }
  if (rows.empty()) return;
  // The mark moves to the last line sent, so that the next catch-up sends only what came after.
  ZTEndRecord next = mark;
  next.time = rows.back().time;
  if (customServer) {
    if (!m_byCustom) return;
    std::vector<ZTUploadChatLine> lines;
    for (const ZTChatRecordRow& row : rows) lines.push_back({row.time, row.text});
    std::wstring lastTime;
    ++m_uploadCount;
    if (!m_byCustom->UploadChatRecord(m_uploadCount, mark.account, mark.customInfo, account, lines, lastTime)) return;
  } else {
    if (!m_byContainer) return;
    ++m_uploadCount;
    if (!m_byContainer->UploadChatRecord(m_uploadCount, account, ChatUploadText(rows))) return;
  }
  m_pendingUploads[m_uploadCount] = EndRecordText(next, customServer);
  WriteLog(L"catch-up: " + std::to_wstring(rows.size()) + L" chat lines with " + mark.account + L" sent");
}

void CZTSupportContainer::OnCustomUploadResult(int requestNumber) {
  auto it = m_pendingUploads.find(requestNumber);
  if (it == m_pendingUploads.end()) return;
  CZTConfig::GetInstance().SetCustomEndRecordDatetime(it->second);
  m_pendingUploads.erase(it);
}
