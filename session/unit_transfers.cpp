// CZTUnit as the owner of its in-chat transfers.
#include <chrono>

#include "foundation/string_helpers.h"
#include "session/CZTUnit.h"

namespace {

// The local time as an OLE date, as chat records keep it.
double LocalOleNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  using namespace std::chrono;
  const sys_days day{year{t.wYear} / month{t.wMonth} / static_cast<unsigned>(t.wDay)};
  const sys_days epoch{year{1899} / December / 30};
  const double seconds = t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
  return static_cast<double>((day - epoch).count()) + seconds / 86400.0;
}

}  // namespace

bool CZTUnit::OnSendCreated(int id, const std::wstring& sourcePath, const std::wstring&, const std::wstring&,
                            uint64_t totalSize, bool) {
  Log(L"transfer " + IntToWStr(id) + L" offered: " + sourcePath + L", " + std::to_wstring(totalSize) + L" bytes");
  return m_chatDialog != nullptr;
}

bool CZTUnit::OnReceiveOffered(int id, const std::wstring&, const std::wstring& receiveFolder,
                               const std::wstring& name, uint64_t totalSize, uint64_t, bool, bool, bool& ask) {
  // Received only once the agent accepts it in the chat window's transfer list; without a chat
  // window the offer waits for one.
  ask = true;
  Log(L"transfer " + IntToWStr(id) + L" offered by the peer: " + name + L", " + std::to_wstring(totalSize) +
      L" bytes, for " + receiveFolder);
  return true;
}

void CZTUnit::ShowNotice(int kind, const std::wstring& text) {
  SaveRecord(kind, LocalOleNow(), text, std::wstring(), {});
  if (m_chatDialog) m_chatDialog->ShowStatusMessage(text, kind, false);
}

void CZTUnit::OnReceiveStarted(int id, const std::wstring&, const std::wstring& targetPath, bool, bool resumed) {
  Log(L"transfer " + IntToWStr(id) + (resumed ? L" continues into " : L" starts into ") + targetPath);
}

void CZTUnit::OnSendProgress(int, uint32_t, uint64_t, uint64_t, uint64_t) {}

void CZTUnit::OnReceiveProgress(int, uint32_t, uint64_t, uint64_t, uint64_t) {}

void CZTUnit::OnFinished(int id, int code, bool sending, bool, const std::wstring& path) {
  Log(L"transfer " + IntToWStr(id) + (sending ? L" (sending " : L" (receiving ") + path + L") ended with " +
      IntToWStr(code));
}

void CZTUnit::OnAutoReceive(int) {}

void CZTUnit::OfferFiles(bool isFile, const std::wstring& path) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OfferFiles(isFile, path);
}

void CZTUnit::OnTransferListCommand(int id, int command) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OnListCommand(id, command);
}
