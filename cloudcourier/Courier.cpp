/*
 * Carries a job from the window thread to its final reply. AddJob queues it, the worker takes it
 * out and RunCourierTransfer checks it and makes the storage call, which reports through
 * OnCourierProgress. Refused, failed and successful jobs alike end in Finish, which sends one
 * reply and then writes a log line. Replies pass through m_sender, and the default sender names
 * the window last given to SetReplyFrom.
 */
#include "cloudcourier/Courier.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cloudcourier/CourierLog.h"
#include "cloudcourier/CourierPaths.h"
#include "foundation/string_helpers.h"
#include "platform/oss/OssClient.h"

namespace {

// An idle worker looks at the queue at least this often, and at once when a job arrives.
constexpr DWORD kIdlePollMs = 1000;

// The fixed texts of replies and log lines, in the system code page.
struct CourierTexts {
  std::string uploadSucceeded = AcpFromWide(L"上传成功");
  std::string downloadSucceeded = AcpFromWide(L"下载成功");
  std::string uploadFile = AcpFromWide(L"上传文件");
  std::string downloadFile = AcpFromWide(L"下载文件");
  std::string succeeded = AcpFromWide(L"成功");
  std::string failed = AcpFromWide(L"失败");
};

// Atomic because the window thread sets it while the worker reads it.
std::atomic<HWND> g_replyFrom{nullptr};

const CourierTexts& Texts() {
  static const CourierTexts texts;
  return texts;
}

}  // namespace

Courier::Courier(CourierSettings settings, ReplySender sender)
    : m_settings(std::move(settings)), m_sender(sender ? std::move(sender) : ReplySender(&Courier::SendReply)) {}

void Courier::AddJob(const CourierJob& job) {
  m_queue.Append(job);
  // The job is queued before this test, so if the thread cannot be created the job stays queued
  // and the next AddJob tries again.
  if (m_worker) return;
  m_worker = CreateThread(nullptr, 0, &Courier::WorkerStart, this, 0, nullptr);
  if (!m_worker) CourierLog("the worker thread could not be created\n");
}

DWORD WINAPI Courier::WorkerStart(LPVOID self) { static_cast<Courier*>(self)->CourierWorker(); }

void Courier::CourierWorker() {
  for (;;) {
    CourierJob job;
    if (!m_queue.Take(job, kIdlePollMs)) continue;
    // Must be set before the run: the progress callback receives only counts and finds the job's
    // flag and reply window here.
    m_current = job;
    RunCourierTransfer(job);
  }
}

void Courier::SendReply(HWND window, ULONG_PTR kind, const ZTCourierReply& reply) {
  char bytes[kCourierReplyCopySize] = {0};
  std::memcpy(bytes, &reply, sizeof reply);
  COPYDATASTRUCT data{kind, kCourierReplyCopySize, bytes};
  // SendMessageW returns only after the receiver has handled the message, so the local buffer
  // lives long enough; the worker waits meanwhile.
  SendMessageW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(g_replyFrom.load()), reinterpret_cast<LPARAM>(&data));
}

void Courier::SetReplyFrom(HWND window) { g_replyFrom = window; }

void Courier::OnCourierProgress(int64_t done, int64_t total) {
  if (m_current.request.progressFlag != kCourierWantsProgress) return;
  ZTCourierReply reply = MakeCourierReply(m_current.request);
  SetCourierReplyCounts(reply, done, total);
  m_sender(m_current.replyTo, COPYDATA_COURIER_PROGRESS, reply);
}

void Courier::RunCourierTransfer(const CourierJob& job) {
  const ZTCourierRequest& r = job.request;
  // Any direction but kCourierDownload runs as an upload. Finish repeats this test, so the reply
  // text and log line match what ran.
  const bool upload = r.direction != kCourierDownload;
  const std::string key = FieldText(r.objectKey);
  const std::string localPath = FieldText(r.localPath);
  // Both checks come before any network call, and kBadArgument then stands where the log shows the
  // HTTP code.
  if (!IsSafeObjectKey(key)) {
    Finish(job, false, oss::kBadArgument, "InvalidObjectName", "the object key may not be used");
    return;
  }
  // Only a download writes to localPath, so only a download is held to the receive folder.
  if (!upload && !IsPathInsideFolder(localPath, m_settings.receiveFolder)) {
    Finish(job, false, oss::kBadArgument, "AccessDenied", "the download path lies outside the receive folder");
    return;
  }
  oss::Options options;
  options.endpoint = FieldText(r.endpoint);
  // The configured keyId decides for both fields, so an id from the settings is never paired with
  // a secret from the request.
  options.keyId = m_settings.keyId.empty() ? FieldText(r.accessKeyId) : m_settings.keyId;
  options.keySecret = m_settings.keyId.empty() ? FieldText(r.accessKeySecret) : m_settings.keySecret;
  options.stallTimeoutSeconds = m_settings.stallTimeoutSeconds;
  auto progress = [this](int64_t done, int64_t total) { OnCourierProgress(done, total); };
  oss::Status status = upload ? oss::PutObjectFromFile(options, FieldText(r.bucket), key, localPath, progress)
                              : oss::GetObjectToFile(options, FieldText(r.bucket), key, localPath, progress);
  std::fputs(upload ? (status.Succeeded() ? "put object from file succeeded\n" : "put object from file failed\n")
                    : (status.Succeeded() ? "get object to file succeeded\n" : "get object to file failed\n"),
             stdout);
  Finish(job, status.Succeeded(), status.httpCode, status.errorCode, status.errorMessage);
}

void Courier::Finish(const CourierJob& job, bool succeeded, long httpCode, const std::string& errorCode,
                     const std::string& errorMessage) {
  const ZTCourierRequest& r = job.request;
  const bool upload = r.direction != kCourierDownload;
  ZTCourierReply reply = MakeCourierReply(r);
  if (succeeded) {
    SetFieldText(reply.statusText, upload ? Texts().uploadSucceeded : Texts().downloadSucceeded);
  } else {
    // A failed reply carries the error code alone; the HTTP code and message go only to the log.
    SetFieldText(reply.statusText, errorCode, kCourierStatusTextMax);
  }
  m_sender(job.replyTo, succeeded ? COPYDATA_COURIER_SUCCEEDED : COPYDATA_COURIER_FAILED, reply);

  const std::string path = AcpFromUtf8(FieldText(r.localPath));
  // A refused key gives "InvalidObjectName: the object key may not be used"; with an empty message
  // the code stands alone.
  const std::string detail = errorCode + (errorMessage.empty() ? "" : ": " + AcpFromUtf8(errorMessage));
  if (upload) {
    if (succeeded) {
      CourierLog("%s [%s] %s\n", Texts().uploadFile.c_str(), path.c_str(), Texts().succeeded.c_str());
    } else {
      CourierLog("%s [%s] %s:[%ld, %s]\n", Texts().uploadFile.c_str(), path.c_str(), Texts().failed.c_str(), httpCode,
                 detail.c_str());
    }
    return;
  }
  std::string prefix = m_settings.objectAddressPrefix;
  if (prefix.empty()) {
    oss::Options where;
    where.endpoint = FieldText(r.endpoint);
    // An empty key yields the address up to where the key belongs, which is appended below.
    prefix = oss::ObjectUrl(where, FieldText(r.bucket), "");
  }
  const std::string object = AcpFromUtf8(prefix + FieldText(r.objectKey));
  if (succeeded) {
    CourierLog("%s [%s][%s] %s\n", Texts().downloadFile.c_str(), path.c_str(), object.c_str(), Texts().succeeded.c_str());
  } else {
    CourierLog("%s [%s][%s] %s:[%ld, %s]\n", Texts().downloadFile.c_str(), path.c_str(), object.c_str(),
               Texts().failed.c_str(), httpCode, detail.c_str());
  }
}
