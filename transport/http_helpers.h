// Blocking and asynchronous HTTP requests (http:// and https://).
//
// Every request runs with a monitor thread that ends it when its time-out passes, whatever the
// peer does: a stalled server cannot hold the caller longer than the time-out. Failures are
// written to the log and give an empty result.
#pragma once

#include <string>

#include "windows.h"

// Result of HttpGetAsync, called on the download's worker thread.
class CZTDownloadFileCallback {
 public:
  virtual ~CZTDownloadFileCallback() = default;
  // success 1: the file is complete; 0: the download failed and no partial file is left.
  virtual void OnDownloaded(int success, int reserved, void* userData) = 0;
};

// An OLE date: days since 1899-12-30 00:00 local time, the fraction being the time of day.
typedef double ZTOleDate;

// url: a full URL, or a path ("/x/y.php?a=b") that is sent to `host` over http://.
// method: "GET", "POST" ...; empty means GET without a body and POST with one.
// extraText: further request header lines ("Name: value", separated by CR LF).
// Returns the reply body as received (also for a status other than 200, which is logged).
std::string HttpRequest(const std::wstring& url, const std::wstring& method, DWORD timeoutMs,
                        const std::wstring& host, const std::string& body,
                        const std::wstring& extraText = L"");

// The file form: the reply body is written raw to a new file at filePath. Returns the path in
// the system code page, or empty when the request failed or the file could not be written (a
// partial file is deleted then).
std::string HttpRequestToFile(const std::wstring& url, const std::wstring& method, DWORD timeoutMs,
                              const std::wstring& host, const std::string& body,
                              const std::wstring& filePath);

// A GET of a full URL through HttpRequest, with further header lines and a body (sent as it is
// when not empty).
std::string HttpGet(const std::wstring& url, const std::wstring& extraText = L"", DWORD timeoutMs = 6000,
                    const std::string& body = std::string());

// A GET of an http:// or https:// address (anything else is refused) whose reply must have
// status 200 and at most maxBytes of body; false, with a log line, otherwise. Blocking: for
// worker threads.
bool HttpGetBounded(const std::wstring& url, DWORD timeoutMs, size_t maxBytes, std::string* body);

// Starts a worker thread that GETs url into filePath. With status 200 the body goes to the file
// and the callback gets (1, 0, userData) at its end; a failed connection or a cut transfer gives
// (0, 0, userData) and leaves no file; any other status is logged and not reported. Returns true
// when the worker was started.
bool HttpGetAsync(const std::wstring& url, const std::wstring& filePath, CZTDownloadFileCallback* callback,
                  int reserved, void* userData);

// The same with a size limit (maxBytes > 0), and every outcome reported: a status other than 200,
// a body over maxBytes, a failed or cut transfer give (0, 0, userData) and leave no file.
bool HttpGetAsyncBounded(const std::wstring& url, const std::wstring& filePath, size_t maxBytes,
                         CZTDownloadFileCallback* callback, void* userData);

// Waits until every worker of HttpGetAsync has ended (for an orderly shutdown); false when some
// are still running after timeoutMs.
bool WaitForHttpDownloads(DWORD timeoutMs);

// GETs url and gives the server's time from the reply's Date header, as a local OLE date.
// False when the request fails, times out or the reply has no readable Date header.
bool HttpGetServerTime(const std::wstring& url, DWORD timeoutMs, ZTOleDate* serverTime);
