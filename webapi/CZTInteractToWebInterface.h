// What request builders see of a web API client, and the client's "result ready" callback.
#pragma once

#include <string>

#include "webapi/web_text.h"

class CZTInteractToWebGetData;

// One finished request as its builder gets it.
struct ZTWebResult {
  int requestId = 0;
  bool ok = false;         // the reply passed the check ("APIResult;00;") and the request did not fail
  ZTWebItems items;        // the reply's items, also for a failure reply
  int context = 0;
  std::wstring tag;
  std::string body;        // the reply body as received (empty when the request failed)
  int status = 0;          // the reply's HTTP status; 0 when no reply came
};

// One request to queue. `target` is the path with its query, every value already URL-encoded;
// `logTarget` is the same with secrets masked, for the log.
struct ZTWebRequestSpec {
  int requestId = 0;
  int context = 0;
  std::wstring tag;
  std::string method = "GET";
  std::string target;
  std::string logTarget;
  std::string body;
  std::string contentType;  // for a body; form-encoded when empty
  std::string url;          // a full http:// URL instead of the client's server (no token, no failover)
  bool rawReply = false;    // the reply is data, not an "APIResult;" text
};

class CZTInteractToWebCallback {
 public:
  virtual ~CZTInteractToWebCallback() = default;
  // A result is ready for ProcessResults. Called on the client's request thread.
  virtual void OnWebResultReady() = 0;
};

class CZTInteractToWebInterface {
 public:
  virtual ~CZTInteractToWebInterface() = default;
  // Queues a request of `owner`; false when the client is not running (nothing is queued).
  virtual bool AddRequest(CZTInteractToWebGetData* owner, const ZTWebRequestSpec& spec) = 0;
  // Drops every queued, running and finished-but-undelivered request of `owner`.
  virtual void CancelRequests(CZTInteractToWebGetData* owner) = 0;
  virtual std::wstring GetUserName() const = 0;
  virtual std::wstring GetVendorId() const = 0;
  virtual std::wstring GetSupportId() const = 0;
};
