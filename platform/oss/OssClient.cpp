/*
 * Uploads a local file to object storage or downloads an object into one, with a single signed
 * libcurl request per call. Both public transfers check their arguments first, open the file, fill
 * a Transfer and hand it to Perform, which signs, sends and turns the outcome into a Status.
 * libcurl's callbacks get at the file, the progress function and the error body through that
 * Transfer, so it must outlive the request. Local and transport failures use negative codes, while
 * an HTTP failure keeps its status and takes its details from ParseErrorBody. Initialize has to
 * come before the first transfer.
 */
#include "platform/oss/OssClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <pugixml.hpp>

#include <cctype>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/oss/OssSigner.h"
#include "win32/files.h"
#include "win32/handle.h"
#include "win32/text.h"

namespace oss {

namespace {

// Used both in the string to sign and in the header sent. The two must agree, or the service
// computes another signature.
constexpr const char* kContentType = "application/octet-stream";
// An error body is kept in memory for its code; anything longer than this is not one.
constexpr size_t kMaxErrorBodyBytes = 64 * 1024;
constexpr size_t kFileChunkBytes = 256 * 1024;

// The first call measures and the second converts. The byte length is passed explicitly, so no
// terminator is counted, and empty input or a failed conversion gives an empty path.
std::wstring WidePath(const std::string& utf8) {
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
  return wide;
}

struct FileCloser {
  void operator()(void* handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using File = std::unique_ptr<void, FileCloser>;

// Turns INVALID_HANDLE_VALUE into null so callers can test the result with a plain !file. Reading
// shares the file with other readers but not with writers.
File OpenFile(const std::wstring& path, bool write) {
  HANDLE handle = write ? CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return File(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

Status Failure(long code, const std::string& errorCode, const std::string& message) {
  Status status;
  status.httpCode = code;
  status.errorCode = errorCode;
  status.errorMessage = message;
  return status;
}

struct Endpoint {
  std::string scheme;
  std::string host;  // with the port when one was given
  bool pathStyle = false;
};

Endpoint SplitEndpoint(const std::string& endpoint) {
  Endpoint e;
  std::string rest = endpoint;
  e.scheme = "https";
  for (const char* scheme : {"http", "https"}) {
    std::string prefix = std::string(scheme) + "://";
    if (rest.size() > prefix.size() && rest.compare(0, prefix.size(), prefix) == 0) {
      e.scheme = scheme;
      rest = rest.substr(prefix.size());
    }
  }
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  e.host = rest;
  // Cuts the port at the last colon. A bracketed IPv6 address without a port is cut inside the
  // brackets, but its leading '[' still selects path style below.
  std::string name = rest.substr(0, rest.rfind(':') == std::string::npos ? rest.size() : rest.rfind(':'));
  bool address = !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
  e.pathStyle = address || name == "localhost" || (!name.empty() && name.front() == '[');
  return e;
}

// Percent-encodes byte by byte and leaves '/' alone so the key's folders stay path segments: "a
// b/c" becomes "a%20b/c". The unsigned char keeps both kHex indexes within 0 to 15 for bytes above
// 127.
std::string EscapeKey(const std::string& key) {
  std::string out;
  static const char* const kHex = "0123456789ABCDEF";
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Refuses characters such as '/', '@' and '?', which would let an endpoint bring its own path,
// user part or query into the URL.
bool ValidHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']')) return false;
  }
  return true;
}

// ObjectUrl inserts the bucket unescaped, as a host label or a path segment, so the character set
// is checked here. 63 is also the longest DNS label.
bool ValidBucket(const std::string& bucket) {
  if (bucket.empty() || bucket.size() > 63) return false;
  for (unsigned char c : bucket) {
    if (!(std::islower(c) || std::isdigit(c) || c == '-')) return false;
  }
  return true;
}

// What one transfer shares with libcurl's callbacks.
struct Transfer {
  // The curl, file and progress pointers are borrowed; the function that starts the transfer keeps
  // their targets alive.
  CURL* curl = nullptr;
  HANDLE file = nullptr;
  const Progress* progress = nullptr;
  // Starts at -1, which no real count equals, so the first real pair passes the duplicate check in
  // OnProgress.
  int64_t reportedDone = -1;
  int64_t reportedTotal = -1;
  int64_t fileSize = 0;
  bool upload = false;
  // Lets Perform tell a failed local write from a network failure, since libcurl reports the
  // stopped callback as a transfer error.
  bool writeFailed = false;
  int64_t written = 0;
  std::string errorBody;
};

// At the end of the file got is 0, which tells libcurl that the body is complete. A read error
// aborts the transfer, and Perform reports it as ReadFileFailed.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  DWORD got = 0;
  if (!ReadFile(t->file, buffer, static_cast<DWORD>(size * count), &got, nullptr)) return CURL_READFUNC_ABORT;
  return got;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  long code = 0;
  // The status line has arrived before any body byte, so the code already tells whether these
  // bytes are the object or an error document.
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  if (code / 100 != 2) {
    // Kept for its error code; never goes to the file.
    if (t->errorBody.size() < kMaxErrorBodyBytes) t->errorBody.append(data, std::min(bytes, kMaxErrorBodyBytes - t->errorBody.size()));
    // Claims the whole chunk even when part of it was dropped. A smaller count would make libcurl
    // stop with a write error and hide the HTTP status.
    return bytes;
  }
  DWORD put = 0;
  if (!WriteFile(t->file, data, static_cast<DWORD>(bytes), &put, nullptr) || put != bytes) {
    t->writeFailed = true;
    return 0;
  }
  t->written += static_cast<int64_t>(bytes);
  return bytes;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (t->errorBody.size() < kMaxErrorBodyBytes) t->errorBody.append(data, std::min(bytes, kMaxErrorBodyBytes - t->errorBody.size()));
  return bytes;
}

// Passes on changed counts and returns 0 throughout, because another value would abort the
// transfer. A null pointer and an empty function both mean that nobody listens.
int OnProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->progress || !*t->progress) return 0;
  int64_t done = t->upload ? upNow : downNow;
  // Until libcurl knows the upload total, the file size stands in for it.
  int64_t total = t->upload ? (upTotal > 0 ? upTotal : t->fileSize) : downTotal;
  if (!t->upload) {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 0 && code / 100 != 2) return 0;  // an error page is no progress of the object
  }
  if (done == t->reportedDone && total == t->reportedTotal) return 0;
  // Nothing is known yet. An empty object stays at 0 of 0, so it produces no report.
  if (done == 0 && total == 0) return 0;
  t->reportedDone = done;
  t->reportedTotal = total;
  (*t->progress)(done, total);
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs the prepared request; fills the status from the transport result and the answer.
Status Perform(const Options& options, Transfer& t, const std::string& verb, const std::string& bucket,
               const std::string& key, const std::string& contentMd5) {
  SignedParts parts;
  parts.verb = verb;
  parts.contentMd5 = contentMd5;
  parts.contentType = t.upload ? kContentType : "";
  // Taken once and used for both the signature and the Date header; a second clock reading could
  // differ and break the signature.
  parts.date = HttpDate(std::time(nullptr));
  // The resource is signed with the raw key, while the URL carries the escaped one.
  parts.resource = CanonicalResource(bucket, key);
  std::string signature = Sign(options.keySecret, StringToSign(parts));

  std::unique_ptr<curl_slist, ListDeleter> headers;
  // curl_slist_append returns the head of the extended list, so the old pointer is released first.
  // Otherwise reset would free nodes the new list still uses.
  auto add = [&headers](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
  add("Date: " + parts.date);
  add("Authorization: " + AuthorizationValue(options.keyId, signature));
  // An empty value removes libcurl's own Expect header, so an upload does not wait for a 100
  // Continue answer.
  add("Expect:");
  if (t.upload) {
    add("Content-Type: " + parts.contentType);
    add("Content-MD5: " + contentMd5);
  }

  std::string url = ObjectUrl(options, bucket, key);
  char errorText[CURL_ERROR_SIZE] = {0};
  CURL* curl = t.curl;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl keeps the pointer and does not copy the list, so headers must live until the request
  // is done.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  // Less than one byte per second over the stall time ends in CURLE_OPERATION_TIMEDOUT. There is
  // no limit on the total time, so a slow but moving transfer continues.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
  // libcurl leaves the progress callback uncalled unless this is switched to 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (t.upload) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.fileSize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  CURLcode result = curl_easy_perform(curl);
  Status status;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status.httpCode);
  // Checked before result, where the same failure would fall to the default case and be named
  // ConnectionFailed.
  if (t.writeFailed) return Failure(kLocalFileFailure, "WriteFileFailed", "the local file could not be written");
  if (result != CURLE_OK) {
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(result);
    switch (result) {
      case CURLE_COULDNT_CONNECT:
        return Failure(kTransportFailure, "ConnectionRefused", detail);
      case CURLE_OPERATION_TIMEDOUT:
        return Failure(kTransportFailure, "RequestTimeout", detail);
      case CURLE_COULDNT_RESOLVE_HOST:
        return Failure(kTransportFailure, "NameNotResolved", detail);
      case CURLE_PARTIAL_FILE:
        return Failure(kTransportFailure, "IncompleteBody", detail);
      case CURLE_READ_ERROR:
      // The abort can only come from ReadBody, since OnProgress returns 0 on every path.
      case CURLE_ABORTED_BY_CALLBACK:
        return Failure(kLocalFileFailure, "ReadFileFailed", detail);
      default:
        return Failure(kTransportFailure, "ConnectionFailed", detail);
    }
  }
  // Redirects are not followed, so a 3xx answer goes on to the error handling below.
  if (status.Succeeded()) return status;
  if (!ParseErrorBody(t.errorBody, status)) {
    status.errorCode = "UnexpectedStatus";
    status.errorMessage = "the service answered HTTP " + std::to_string(status.httpCode);
  }
  return status;
}

// Runs before any file is opened or request is sent. The first failed check decides the code, and
// the key limit counts bytes, not characters.
bool CheckArguments(const Options& options, const std::string& bucket, const std::string& key, Status& failure) {
  if (!ValidHost(SplitEndpoint(options.endpoint).host)) {
    failure = Failure(kBadArgument, "InvalidEndpoint", "the endpoint is not a host name or address");
    return false;
  }
  if (!ValidBucket(bucket)) {
    failure = Failure(kBadArgument, "InvalidBucketName", "the bucket name is empty or has characters a bucket cannot have");
    return false;
  }
  if (key.empty() || key.size() > 1023) {
    failure = Failure(kBadArgument, "InvalidObjectName", "the object key is empty or too long");
    return false;
  }
  return true;
}

// Hashes the file in chunks, so its size does not matter for memory. ok stays false unless the
// whole file was read and the position is back at the start.
std::string FileMd5(HANDLE file, bool& ok) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
  std::vector<char> buffer(kFileChunkBytes);
  ok = false;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return "";
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), got);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  // ReadBody continues from the current position, so without the rewind the upload would begin at
  // the end of the file.
  ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  return Base64(std::string(reinterpret_cast<char*>(digest), length));
}

}  // namespace

// A later call returns the result of the first one, a failure included; libcurl is not initialized
// again.
int Initialize() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] { result = static_cast<int>(curl_global_init(CURL_GLOBAL_DEFAULT)); });
  return result;
}

// For bucket "files" and key "a b", localhost gives the path "/files/a%20b", while a host name
// gets "files." in front and the path "/a%20b".
std::string ObjectUrl(const Options& options, const std::string& bucket, const std::string& key) {
  Endpoint e = SplitEndpoint(options.endpoint);
  if (e.pathStyle) return e.scheme + "://" + e.host + "/" + bucket + "/" + EscapeKey(key);
  return e.scheme + "://" + bucket + "." + e.host + "/" + EscapeKey(key);
}

// Reads the file twice, once for the MD5 and once for the body. The handle stays open without
// write sharing in between, so the size, hash and content sent belong together.
Status PutObjectFromFile(const Options& options, const std::string& bucket, const std::string& key,
                         const std::string& localPath, const Progress& progress) {
  Status failure;
  if (!CheckArguments(options, bucket, key, failure)) return failure;
  File file = OpenFile(WidePath(localPath), false);
  if (!file) return Failure(kLocalFileFailure, "OpenFileFailed", "the local file could not be opened for reading");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return Failure(kLocalFileFailure, "OpenFileFailed", "the local file size is unknown");
  bool ok = false;
  std::string md5 = FileMd5(file.get(), ok);
  if (!ok) return Failure(kLocalFileFailure, "ReadFileFailed", "the local file could not be read");

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Failure(kTransportFailure, "ConnectionFailed", "no transfer handle");
  Transfer t;
  t.curl = curl.get();
  t.file = file.get();
  t.progress = &progress;
  t.upload = true;
  t.fileSize = size.QuadPart;
  return Perform(options, t, "PUT", bucket, key, md5);
}

Status GetObjectToFile(const Options& options, const std::string& bucket, const std::string& key,
                       const std::string& localPath, const Progress& progress) {
  Status failure;
  if (!CheckArguments(options, bucket, key, failure)) return failure;
  if (localPath.empty()) return Failure(kBadArgument, "InvalidPath", "no local path");
  const std::wstring target = WidePath(localPath);
  const std::wstring temporary = target + L".tmp";
  // A fresh file, never whatever sits under the temporary name (a link would be written through).
  DeleteFileW(temporary.c_str());
  // CREATE_NEW fails if the name exists, for instance when the delete above did not succeed.
  File file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  // INVALID_HANDLE_VALUE is not null, so it is dropped here for the !file test to catch the
  // failure.
  if (file.get() == INVALID_HANDLE_VALUE) file.release();
  if (!file) return Failure(kLocalFileFailure, "OpenFileFailed", "the local file could not be created");

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    // The file was opened without sharing, so it must be closed before it can be deleted.
    file.reset();
    DeleteFileW(temporary.c_str());
    return Failure(kTransportFailure, "ConnectionFailed", "no transfer handle");
  }
  Transfer t;
  t.curl = curl.get();
  t.file = file.get();
  t.progress = &progress;
  Status status = Perform(options, t, "GET", bucket, key, "");
  if (status.Succeeded()) {
    curl_off_t announced = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // The announced length is -1 when the service gave none, as with a chunked answer, and then
    // there is nothing to compare.
    if (announced >= 0 && announced != t.written) {
      status = Failure(kTransportFailure, "IncompleteBody", "fewer bytes arrived than the service announced");
    }
  }
  // Flushed before the rename, so a write error that shows up late still leaves the target
  // untouched.
  bool flushed = status.Succeeded() && FlushFileBuffers(file.get());
  // Closed on success and failure alike, because neither the move nor the delete below works on an
  // unshared open file.
  file.reset();
  if (status.Succeeded() && !flushed) status = Failure(kLocalFileFailure, "WriteFileFailed", "the local file could not be written");
  if (status.Succeeded() && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    status = Failure(kLocalFileFailure, "WriteFileFailed", "the downloaded file could not be put in place");
  }
  if (!status.Succeeded()) DeleteFileW(temporary.c_str());
  return status;
}

// Writes to status only after the document has proved to have a non-empty Code, so a refused body
// leaves it unchanged. A missing Message or RequestId becomes an empty string.
bool ParseErrorBody(const std::string& body, Status& status) {
  if (body.empty()) return false;
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size())) return false;
  pugi::xml_node error = document.child("Error");
  std::string code = error.child("Code").text().as_string();
  if (!error || code.empty()) return false;
  status.errorCode = code;
  status.errorMessage = error.child("Message").text().as_string();
  status.requestId = error.child("RequestId").text().as_string();
  return true;
}

}  // namespace oss
