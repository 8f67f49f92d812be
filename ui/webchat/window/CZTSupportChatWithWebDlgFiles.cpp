// The web chat window's file exchange with the visitor: uploads and downloads handed to
// cloudcourier as copy-data, its replies, the transfer list, and downloads through the IM
// request worker.
#include <cwctype>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/CZTTransferUI.h"
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"
#include "webapi/CZTIMWebRequester.h"
#include "webapi/ZTWebCallbackBase.h"

namespace {

// The progress flag of a transfer that has a row in the transfer list. Values from 0 up mean no
// row: an uploaded picture sends 0 and a downloaded one its tag in the chat, so OnCourierReply can
// tell the cases apart by the sign.
constexpr int kWithItem = -1;

std::wstring LowerText(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring AfterLastBackslash(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring CZTSupportChatWithWebDlg::DownloadFolder() { return GetModuleFolder() + L"UserData\\Download\\"; }

namespace {
// CreateDirectoryW makes one level at a time, so UserData has to come before Download. The results
// are ignored because a folder that already exists is reported as a failure too.
void MakeDownloadFolder() {
  CreateDirectoryW((GetModuleFolder() + L"UserData").c_str(), nullptr);
  CreateDirectoryW(CZTSupportChatWithWebDlg::DownloadFolder().c_str(), nullptr);
}
}  // namespace

// Joins the agent's id, the time fields, the tick count in hex and the file's extension. The
// fields are not padded: 9:05:07 and 12 ms end up as 95712, so the name cannot be read back into a
// time.
std::wstring CZTSupportChatWithWebDlg::MakeKeyName(const std::wstring& supportId, const SYSTEMTIME& t, DWORD tick,
                                                   const std::wstring& fileName) {
  wchar_t buffer[256] = {};
  // The id is cut to 64 characters so that it and the digits fit the buffer; swprintf fails,
  // rather than shortening the text, when they do not.
  std::swprintf(buffer, 255, L"%ls_%u%u%u%u%u%u%u%u_%X", supportId.substr(0, 64).c_str(), t.wYear, t.wMonth,
                t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, static_cast<unsigned>(tick));
  std::wstring name = buffer;
  const size_t dot = fileName.rfind(L'.');
  if (dot != std::wstring::npos) name += fileName.substr(dot);
  return name;
}

// Cuts at the first dot after the scheme and at the first slash after that. The host
// s1.store.example with the path /c9/k.png gives the bucket s1, the endpoint "store.example/" and
// the key "c9/k.png". On false the output strings may already be partly filled and must not be
// used.
bool CZTSupportChatWithWebDlg::SplitObjectUrl(const std::wstring& url, std::wstring& bucket, std::wstring& endpoint,
                                              std::wstring& objectKey) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return false;
  const size_t dot = url.find(L'.', scheme + 3);
  if (dot == std::wstring::npos) return false;
  bucket = url.substr(scheme + 3, dot - scheme - 3);
  const std::wstring rest = url.substr(dot + 1);
  const size_t slash = rest.find(L'/');
  if (slash == std::wstring::npos || bucket.empty()) return false;
  endpoint = rest.substr(0, slash + 1);
  objectKey = rest.substr(slash + 1);
  // The storage client speaks https unless told otherwise: a plain http address keeps its scheme.
  if (url.compare(0, scheme, L"http") == 0) endpoint = L"http://" + endpoint;
  return !objectKey.empty();
}

// Turns a name given from outside into one that can be appended to the download folder; an empty
// result means refusal. Only the part after the last slash or backslash counts, so "x\y\a.txt"
// becomes "a.txt".
std::wstring CZTSupportChatWithWebDlg::SafeFileName(const std::wstring& name) {
  std::wstring safe = AfterLastBackslash(name);
  // Two dots in a row are refused anywhere in the name, so "a..b.txt" is turned down as well as a
  // plain "..".
  if (safe == L"." || safe == L".." || safe.find(L"..") != std::wstring::npos) return L"";
  for (wchar_t c : safe) {
    if (c < 32 || std::wcschr(L"<>:\"/\\|?*", c)) return L"";
  }
  while (!safe.empty() && (safe.back() == L' ' || safe.back() == L'.')) safe.pop_back();
  // Trailing spaces and dots are gone by now, since Windows drops them itself when it makes the
  // file and the path kept here would differ from the real one. A name of nothing but spaces ends
  // up empty and so counts as refused.
  return safe;
}

// Zeroes the whole structure first, so fields that a caller leaves alone do not carry stack
// contents into the other process. The window handle travels in 32 bits, which is enough because
// Windows handles have no more significant bits than that.
ZTCourierRequest CZTSupportChatWithWebDlg::NewRequest() const {
  ZTCourierRequest request;
  std::memset(&request, 0, sizeof request);
  request.replyWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_hWnd));
  SetCourierText(request.accessKeyId, WideToUtf8(m_storage.keyId));
  SetCourierText(request.accessKeySecret, WideToUtf8(m_storage.keySecret));
  return request;
}

// Keeps the courier's window handle between calls and looks it up again once that window is gone.
// Without the start flag it only reports whether a courier is running; with it, a missing one is
// launched.
bool CZTSupportChatWithWebDlg::FindCourier(bool start) {
  if (m_courier && IsWindow(m_courier)) return true;
  m_courier = FindWindowW(kCourierClass, nullptr);
  if (m_courier || !start) return m_courier != nullptr;
  StartCloudcourier();
  // cloudcourier makes its window first thing; give it the time a cold start takes.
  for (int wait = 0; wait < 100 && !m_courier; ++wait) {
    // At most 100 waits of 50 ms, so the calling thread is held for about five seconds if the
    // window never turns up.
    Sleep(50);
    m_courier = FindWindowW(kCourierClass, nullptr);
  }
  return m_courier != nullptr;
}

void CZTSupportChatWithWebDlg::StartCloudcourier() {
  const std::wstring program = GetModuleFolder() + L"ZTOSS\\cloudcourier.exe";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Asks for the process handle, which then belongs to this method and has to be closed below.
  // Closing it does not end the courier.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    WriteLog(L"cloudcourier could not be started: " + program, L"imweb");
    return;
  }
  if (info.hProcess) CloseHandle(info.hProcess);
}

// Returns the courier's own answer, or 0 if no courier could be found or started. SendMessageW
// waits until the receiver is done with the copy-data, so the request may live on the caller's
// stack; a posted message would not allow that.
LRESULT CZTSupportChatWithWebDlg::SendToCourier(ZTCourierRequest& request) {
  if (!FindCourier(true)) return 0;
  COPYDATASTRUCT data{kCourierRequestKind, sizeof request, &request};
  return SendMessageW(m_courier, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&data));
}

// The window handle and the transfer id together name the transfer, as ids are counted separately
// in each chat window.
void CZTSupportChatWithWebDlg::SendCancel(int id, bool start) {
  if (!FindCourier(start)) return;
  ZTCourierCancel cancel{static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_hWnd)), id};
  COPYDATASTRUCT data{kCourierCancelKind, sizeof cancel, &cancel};
  SendMessageW(m_courier, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// Hands one file to the courier and returns before the transfer has ended; the outcome arrives in
// OnCourierReply. The url is filled in here, and for a file without a row localPath and fileName
// may change too, so callers must use the values as they are afterwards.
bool CZTSupportChatWithWebDlg::UploadFile(std::wstring& localPath, std::wstring& url, std::wstring& fileName,
                                          DWORD sizeLow, DWORD sizeHigh, bool withItem) {
  // Joins the two halves of the size: a high part of 1 and a low part of 0 make 4 GB.
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (size > kMaxTransferBytes) {
    if (m_chat) m_chat->AppendStatus(fileName + L"上传失败 错误码：FileTooLarge", CZTShowRichEditUI::kError);
    return false;
  }
  const int id = ++m_nextTransferId;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring keyName = MakeKeyName(m_agent ? m_agent->client_id : L"", now, GetTickCount(), fileName);
  // A picture is moved into the download folder under its storage name. If the move fails, the
  // path and name stay as given and the file is sent from where it is.
  if (!withItem) {
    const std::wstring moved = DownloadFolder() + keyName;
    MakeDownloadFolder();
    if (MoveFileW(localPath.c_str(), moved.c_str())) {
      localPath = moved;
      fileName = keyName;
    }
  }
  // The key starts with the bucket name and the company id, as in bucket/company/name, and the
  // public address is the storage base followed by this same key.
  const std::wstring objectKey = std::wstring(kBucket) + L"/" + (m_agent ? m_agent->company_id : L"") + L"/" + keyName;
  url = m_storage.urlBase + objectKey;

  ZTCourierRequest request = NewRequest();
  request.direction = 1;
  // OnCourierReply reads this flag to choose the message for the visitor: a negative one gives a
  // file link, 0 an inline image.
  request.progressFlag = withItem ? kWithItem : 0;
  request.transferId = id;
  SetCourierText(request.bucket, WideToUtf8(kBucket));
  SetCourierText(request.objectKey, WideToUtf8(objectKey));
  SetCourierText(request.endpoint, WideToUtf8(m_storage.endpoint));
  SetCourierText(request.fileName, WideToAnsi(fileName));
  SetCourierText(request.objectUrl, WideToUtf8(url));
  SetCourierText(request.localPath, WideToUtf8(localPath));
  SendToCourier(request);
  // A picture needs no row and no notice, so its id is not entered in m_uploads.
  if (!withItem) return true;

  auto* item = new CZTTransferUI;
  if (!item->CreateSendItem(&m_PaintManager, id, localPath, fileName, size, true)) {
    delete item;
    return false;
  }
  // The map owns the item from here on, and RemoveItem deletes it. Being in the map is also what
  // makes OnCourierReply accept replies for this id.
  m_uploads[id] = item;
  if (m_transferList) m_transferList->Add(item->GetRoot());
  ShowTransferList();
  SendText(L"正向您发送文件 [" + fileName + L"], 请稍后...");
  return true;
}

void CZTSupportChatWithWebDlg::UploadDroppedFiles(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    std::wstring local = path, url, name = AfterLastBackslash(path);
    UploadFile(local, url, name, 0, 0, true);
  }
}

// The link goes out when the upload is done.
void CZTSupportChatWithWebDlg::UploadPicture(std::wstring& localPath, std::wstring& fileName, std::wstring& url) {
  UploadFile(localPath, url, fileName, 0, 0, false);
}

// A negative tag stands for a file with a row and status lines in the chat. A tag from 0 up stands
// for a picture, whose placeholder at that tag is replaced when the download ends.
void CZTSupportChatWithWebDlg::DownloadFile(const std::wstring& givenUrl, const std::wstring& givenName, int tag) {
  const std::wstring url = LowerText(givenUrl);
  const std::wstring fileName = SafeFileName(givenName);
  if (fileName.empty()) {
    WriteLog(L"a visitor's file with an unusable name is not fetched: " + givenName.substr(0, 260), L"imweb");
    if (m_chat && tag < 0) m_chat->AppendStatus(L"下载文件 [" + givenName + L"] 失败", CZTShowRichEditUI::kError);
    return;
  }
  const std::wstring localPath = DownloadFolder() + fileName;
  MakeDownloadFolder();

  // Other addresses are fetched by the IM request worker as plain requests (it adds neither the
  // agent's IM name nor the token to them); the object store answers only signed requests, so its
  // addresses go to cloudcourier, which holds the key pair.
  const std::wstring storeBase = LowerText(m_storage.urlBase);
  // An empty storage base would match every address, so it is ruled out first.
  const bool inStore = !storeBase.empty() && url.compare(0, storeBase.size(), storeBase) == 0;
  if (m_imRequester && !inStore) {
    // The job travels through the worker as a plain integer. OnDirectDownloadDone turns it back
    // into a pointer and takes ownership, so nothing here may touch it after Enqueue.
    auto* job = new ZTDirectDownload{tag, 1, url, fileName, localPath};
    const HWND window = m_hWnd;
    // The result goes to the window by its handle: a window closed meanwhile drops it.
    auto poster = [window](CZTSupportChatWithWebDlg*, ZTWebCallbackBase* task) {
      if (!IsWindow(window) || !PostMessageW(window, kWebTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
    };
    auto handler = [](CZTSupportChatWithWebDlg* self, int kind, std::string& body, intptr_t context) {
      self->OnDirectDownloadDone(kind, body, context);
    };
    m_imRequester->Enqueue(url, L"GET", 0, kDirectDownloadTimeoutMs, std::string(),
                           new ZTAnyUICallback<CZTSupportChatWithWebDlg>(this, poster, handler),
                           reinterpret_cast<intptr_t>(job), std::wstring(), 0, localPath);
    return;
  }

  WriteLog(L"Download [" + fileName + L"] From : " + url, L"imweb");
  std::wstring bucket, endpoint, objectKey;
  if (!SplitObjectUrl(url, bucket, endpoint, objectKey)) {
    WriteLog(L"download file: not an object address: " + url.substr(0, 260), L"imweb");
    return;
  }
  // Pictures keep the id -1 and get no row; their replies are matched by the tag in the progress
  // flag instead.
  int id = -1;
  if (tag < 0) {
    id = ++m_nextTransferId;
    auto* item = new CZTTransferUI;
    if (!item->CreateSendItem(&m_PaintManager, id, localPath, fileName, 0, true)) {
      WriteLog(L"download file modify UI fail", L"imweb");
      delete item;
      return;
    }
    m_downloads[id] = item;
    if (m_transferList) m_transferList->Add(item->GetRoot());
    ShowTransferList();
  }
  ZTCourierRequest request = NewRequest();
  request.direction = 0;
  request.progressFlag = tag;
  request.transferId = id;
  SetCourierText(request.bucket, WideToUtf8(bucket));
  SetCourierText(request.objectKey, WideToUtf8(objectKey));
  SetCourierText(request.endpoint, WideToUtf8(endpoint));
  SetCourierText(request.fileName, WideToAnsi(fileName));
  // For a download this field carries the local path in the ANSI code page, not an address.
  // OnCourierReply reads the path back from the same field of the reply, so both sides must keep
  // to that encoding.
  SetCourierText(request.objectUrl, WideToAnsi(localPath));
  SetCourierText(request.localPath, WideToUtf8(localPath));
  // Checked separately so that a missing courier and a refused request leave different log lines;
  // SendToCourier then finds the handle already kept.
  if (!FindCourier(true)) {
    WriteLog(L"download file not find OSS", L"imweb");
    return;
  }
  if (SendToCourier(request) == 0) WriteLog(L"download file send message fail", L"imweb");
}

// Appends two links to the line and records where each lies. Positions count from 1 and the end is
// one past the last character: after a line of 11 characters, a link text of 4 covers 12 to 16,
// and after two spaces the next, of 5, covers 18 to 23.
std::vector<ZTTransferNotice> CZTSupportChatWithWebDlg::OpenLinks(const std::wstring& line,
                                                                   const std::wstring& localPath,
                                                                   std::wstring& text) const {
  const std::wstring open = Text(L"SupportWebTransfer", L"open", L"打开文件");
  const std::wstring folder = L"打开文件夹";
  std::vector<ZTTransferNotice> links(2);
  text = line;
  links[0].target = localPath;
  links[0].action = ZTTransferNotice::kOpen;
  links[0].start = static_cast<int32_t>(text.size() + 1);
  text += open;
  links[0].end = static_cast<int32_t>(text.size() + 1);
  text += L"  ";
  links[1].target = localPath;
  links[1].action = ZTTransferNotice::kShowInFolder;
  links[1].start = static_cast<int32_t>(text.size() + 1);
  text += folder;
  links[1].end = static_cast<int32_t>(text.size() + 1);
  return links;
}

// Success is judged by whether the local file exists, not by the worker's result. The unique_ptr
// frees the job on each path except a retry.
void CZTSupportChatWithWebDlg::OnDirectDownloadDone(int /*kind*/, std::string& /*body*/, intptr_t context) {
  std::unique_ptr<ZTDirectDownload> job(reinterpret_cast<ZTDirectDownload*>(context));
  if (!job) return;
  if (GetFileAttributesW(job->localPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (job->tryNumber < kDirectDownloadTries && m_imRequester) {
      // Once more, as the same job.
      ++job->tryNumber;
      // Ownership goes back to the worker for another try. The try count moves with the job and
      // limits how often this branch is taken.
      ZTDirectDownload* again = job.release();
      const HWND window = m_hWnd;
      auto poster = [window](CZTSupportChatWithWebDlg*, ZTWebCallbackBase* task) {
        if (!IsWindow(window) || !PostMessageW(window, kWebTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
      };
      auto handler = [](CZTSupportChatWithWebDlg* self, int k, std::string& b, intptr_t c) {
        self->OnDirectDownloadDone(k, b, c);
      };
      m_imRequester->Enqueue(again->url, L"GET", 0, kDirectDownloadTimeoutMs, std::string(),
                             new ZTAnyUICallback<CZTSupportChatWithWebDlg>(this, poster, handler),
                             reinterpret_cast<intptr_t>(again), std::wstring(), 0, again->localPath);
      return;
    }
    if (!m_chat) return;
    // A picture that could not be fetched gets the skin's close image in place of its placeholder;
    // a file gets an error line.
    if (job->tag >= 0) {
      m_chat->ReplaceImageAt(GetModuleFolder() + L"Skin\\close_over.png", job->tag);
    } else {
      m_chat->AppendStatus(L"下载文件 [" + job->fileName + L"] 失败", CZTShowRichEditUI::kError);
    }
    return;
  }
  if (!m_chat) return;
  if (job->tag >= 0) {
    m_chat->ReplaceImageAt(job->localPath, job->tag);
    return;
  }
  std::wstring text;
  std::vector<ZTTransferNotice> links = OpenLinks(job->fileName + L" 下载成功\n", job->localPath, text);
  m_chat->AppendLinkStatus(text, links, 0);
}

bool CZTSupportChatWithWebDlg::IsTransferRunning(int id) const {
  return m_uploads.count(id) != 0 || m_downloads.count(id) != 0;
}

// Handles progress, success and failure from the courier. It returns 0 for a message that is
// refused and 1 for one that is accepted, even when there is nothing to show for it.
LRESULT CZTSupportChatWithWebDlg::OnCourierReply(HWND sender, const COPYDATASTRUCT* data) {
  if (!data || !data->lpData) return 0;
  // Only the courier this window talks to may report on its transfers.
  if (!sender || sender != m_courier || !IsWindow(sender)) {
    WriteLog(L"a transfer reply from an unknown sender is ignored", L"imweb");
    return 0;
  }
  ZTCourierReply reply;
  // The sender's bytes are read into a local reply, and no field is used unless that succeeds.
  if (!ReadCourierReply(data->lpData, data->cbData, reply)) {
    WriteLog(L"a transfer reply of " + std::to_wstring(data->cbData) + L" bytes is ignored", L"imweb");
    return 0;
  }
  const bool upload = reply.direction != 0;
  const int id = reply.transferId;
  // A file transfer that is no longer in the maps was cancelled or has ended, so its late replies
  // are dropped. Pictures never enter the maps and pass because their flag is not negative.
  if (!IsTransferRunning(id) && reply.progressFlag < 0) return 1;
  std::map<int, CZTTransferUI*>& items = upload ? m_uploads : m_downloads;
  const std::wstring fileName = AnsiToWide(CourierText(reply.fileName));

  switch (data->dwData) {
    case kCourierProgressKind: {
      auto it = items.find(id);
      if (it == items.end() || !it->second) return 1;
      // Counts past the total, or beyond what a transfer may be, are not shown.
      if (reply.doneBytes > reply.totalBytes || reply.totalBytes > kMaxTransferBytes) return 1;
      it->second->ShowProgress(fileName, reply.totalBytes, reply.doneBytes);
      return 1;
    }
    case kCourierSucceededKind: {
      std::wstring text = fileName;
      if (reply.progressFlag == kWithItem) text += upload ? L"上传成功" : L"下载成功";
      text += L"\n";
      if (upload) {
        const std::wstring url = Utf8ToWide(CourierText(reply.objectUrl));
        if (m_chat) m_chat->AppendStatus(text + url + L" " + fileName, CZTShowRichEditUI::kOk);
        // The visitor receives the address only now, when the object can be fetched: as an image
        // for a picture, as a link for a file.
        if (reply.progressFlag >= 0) {
          SendChatText(L"<img src=\"" + url + L"\"/>");
        } else {
          SendText(L"<a href=\"" + url + L"\" target=\"_blank\">" + fileName + L"</a>");
        }
      } else {
        const std::wstring localPath = AnsiToWide(CourierText(reply.objectUrl));
        // The path comes from another process, so it is used only if it starts with the download
        // folder. The row is removed below either way.
        if (localPath.compare(0, DownloadFolder().size(), DownloadFolder()) != 0) {
          WriteLog(L"a download reply names a path outside the download folder", L"imweb");
        } else if (m_chat && reply.progressFlag == kWithItem) {
          std::wstring line;
          std::vector<ZTTransferNotice> links = OpenLinks(text, localPath, line);
          m_chat->AppendLinkStatus(line, links, 0);
        } else if (m_chat && reply.progressFlag >= 0) {
          m_chat->ReplaceImageAt(localPath, reply.progressFlag);
        }
      }
      EndItem(upload, id);
      return 1;
    }
    case kCourierFailedKind: {
      const std::wstring text = fileName + (upload ? L"上传失败" : L"下载失败") + L" 错误码：" +
                                AnsiToWide(CourierText(reply.statusText));
      if (m_chat) m_chat->AppendStatus(text, CZTShowRichEditUI::kError);
      EndItem(upload, id);
      return 1;
    }
    default:
      return 1;
  }
}

// The row's root is taken out of the list while the item still exists to name it; only then is the
// item deleted.
void CZTSupportChatWithWebDlg::RemoveItem(std::map<int, CZTTransferUI*>& items, int id) {
  auto it = items.find(id);
  if (it == items.end()) return;
  if (it->second) {
    if (m_transferList && it->second->GetRoot()) m_transferList->Remove(it->second->GetRoot());
    delete it->second;
  }
  items.erase(it);
}

// Does its work only once the list is empty or absent: ids start over, the transferring state ends
// and the side panel returns to the info page. Call it after RemoveItem, or the row just finished
// would still be counted.
void CZTSupportChatWithWebDlg::AfterItemRemoved() {
  if (m_transferList && m_transferList->GetCount() > 0) return;
  m_nextTransferId = 0;
  SetTransferring(false);
  ShowSidePanel(200, kInfoPage);
}

// An id without a row, such as a picture's, changes nothing, so the end of a picture transfer does
// not close the list.
void CZTSupportChatWithWebDlg::EndItem(bool upload, int id) {
  std::map<int, CZTTransferUI*>& items = upload ? m_uploads : m_downloads;
  if (!items.count(id)) return;
  RemoveItem(items, id);
  AfterItemRemoved();
}

// The row goes first and the courier is told last, so a reply that arrives in between finds no
// entry and is dropped. The visitor is told only about uploads, since only those were announced.
void CZTSupportChatWithWebDlg::CancelTransfer(int id) {
  if (auto it = m_uploads.find(id); it != m_uploads.end()) {
    // The name is read from the item, so this has to come before RemoveItem deletes it.
    if (m_chat && it->second) SendText(L"文件 [" + it->second->GetName() + L"] 被取消");
    RemoveItem(m_uploads, id);
  } else if (m_downloads.count(id)) {
    RemoveItem(m_downloads, id);
  }
  AfterItemRemoved();
  SendCancel(id, true);
}
