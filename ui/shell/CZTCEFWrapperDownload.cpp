// Downloads that pages ask for: the host hands the record over, the agent chooses where to save,
// the wrapper fetches the file and shows the result.
#include <commdlg.h>

#include <atomic>

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/CZTNotifyWindow.h"

namespace {

constexpr const wchar_t* kTag = L"ZTCef";
// Large enough for any file of the vendor's pages; what matters is that every outcome is reported.
constexpr size_t kMaxDownloadBytes = size_t{16} << 30;

// The workers of the downloads report here, not to the wrapper itself: a download may outlive the
// wrapper (released at shutdown), and its end then reaches no window instead of a deleted object.
class DownloadRelay : public CZTDownloadFileCallback {
 public:
  void OnDownloaded(int success, int, void* userData) override {
    PostMessageW(target.load(), CZTCEFWrapper::kMsgDownloaded, success == 1 ? 1 : 0, reinterpret_cast<LPARAM>(userData));
  }
  std::atomic<HWND> target{nullptr};
};

DownloadRelay& Relay() {
  static DownloadRelay relay;
  return relay;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CZTCEFWrapper::OnDownloadRequest(HWND owner, const COPYDATASTRUCT& copy) {
  if (copy.cbData != ZTCEFDownloadRecord::kBytes) {
    WriteLog(FormatWStr(L"download record of %d bytes, not %d", static_cast<int>(copy.cbData),
                        static_cast<int>(ZTCEFDownloadRecord::kBytes)),
             kTag);
  }
  auto* record = new ZTCEFDownloadRecord(ZTCEFDownloadRecord::From(copy.lpData, copy.cbData));
  // The host is ended and restarted whatever the agent answers below.
  m_window.PostMessage(kMsgEndHost, 0, static_cast<LPARAM>(record->ProcessId()));
  const std::wstring url = record->Url();
  if (!IsWebAddress(url)) {
    WriteLog(L"download refused: not an http or https address", kTag);
    delete record;
    return;
  }
  std::wstring folder = CZTConfigIni().GetString(L"Chat", L"recv_file_path");
  if (folder.empty()) {
    wchar_t desktop[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(owner, desktop, CSIDL_DESKTOP, FALSE)) folder = desktop;
  }
  // The page only suggests the name; the agent chooses the folder and the name.
  std::wstring file = SafeDownloadName(record->Name()).substr(0, MAX_PATH - 1);
  file.resize(MAX_PATH, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = IsWindow(owner) ? owner : nullptr;
  dialog.lpstrFilter = L"全部文档 (*.*)\0*.*\0\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
  if (!GetSaveFileNameW(&dialog)) {
    delete record;
    return;
  }
  const std::wstring path = file.c_str();
  record->SetPath(path);
  if (FileExists(path)) {
    const int question = m_nextQuestion++;
    m_questions[question] = record;
    const std::wstring text = L"文件 [" + FileNameOf(path) + L"] 已经存在，是否要覆盖？";
    auto* box = new CZTMessageBoxDlg(true, nullptr, text, true, 0, question, this);
    if (!box->CreateWithStyle(nullptr, L"")) {
      WriteLog(L"the overwrite question could not be shown", kTag);
      m_questions.erase(question);
      delete box;
      delete record;
      return;
    }
    box->CenterWindow();
    box->ShowWindow(true);
    return;
  }
  StartDownload(record);
}

void CZTCEFWrapper::OnMessageBoxResult(int callerId, bool ok) {
  auto it = m_questions.find(callerId);
  if (it == m_questions.end()) return;
  ZTCEFDownloadRecord* record = it->second;
  m_questions.erase(it);
  if (!ok) {
    delete record;
    return;
  }
  StartDownload(record);
}

void CZTCEFWrapper::StartDownload(ZTCEFDownloadRecord* record) {
  m_downloads.insert(record);
  Relay().target = m_window.GetHWND();
  if (!HttpGetAsyncBounded(record->Url(), record->Name(), kMaxDownloadBytes, &Relay(), record)) {
    WriteLog(L"the download could not be started", kTag);
    ShowDownloadResult(false, record);
  }
}

void CZTCEFWrapper::OnDownloaded(int success, int reserved, void* userData) {
  Relay().OnDownloaded(success, reserved, userData);
}

void CZTCEFWrapper::ForgetDownloads() {
  // The window has gone: the ends of downloads still running are posted nowhere now.
  Relay().target = nullptr;
  for (ZTCEFDownloadRecord* record : m_downloads) delete record;
  m_downloads.clear();
}

void CZTCEFWrapper::ShowDownloadResult(bool success, ZTCEFDownloadRecord* record) {
  std::wstring text;
  if (record) {
    if (!m_downloads.erase(record)) {
      WriteLog(L"a download result for no download of this program was ignored", kTag);
      return;
    }
    const std::wstring path = record->Name();
    text = L"文件\n" + FileNameOf(path) + (success && FileExists(path) ? L"\n下载成功" : L"\n下载失败");
    delete record;
  } else {
    text = L"文件下载失败";
  }
  auto* notice = new CZTNotifyWindow(L"下载提示", text, nullptr, L"", 0, L"", true);
  if (!notice->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"the download notice could not be shown", kTag);
    delete notice;
  }
}
