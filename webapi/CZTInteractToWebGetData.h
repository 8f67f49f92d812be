// Base of every request builder: turns one row of a builder's operation table and the values
// of its parameters into a request on the web client, and takes the results back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "webapi/CZTInteractToWebInterface.h"

// One request operation: its request id, method, path and parameter names, in the order they
// are sent. Parameters named in `secret` are masked in the log.
struct ZTWebOperation {
  int requestId;
  const char* name;
  const char* method;
  const char* path;
  std::vector<const char*> params;
  std::vector<const char*> secret = {};
};

// Further query items after the operation's own (name, value); values are encoded like the rest.
typedef std::vector<std::pair<std::string, std::wstring>> ZTWebQueryItems;

class CZTInteractToWebGetData {
 public:
  explicit CZTInteractToWebGetData(CZTInteractToWebInterface* web);
  virtual ~CZTInteractToWebGetData();
  CZTInteractToWebGetData(const CZTInteractToWebGetData&) = delete;
  CZTInteractToWebGetData& operator=(const CZTInteractToWebGetData&) = delete;

  // Drops all requests of this builder; no result of them is delivered any more.
  void CancelRequests();

  // Base result operations, called by the web client's ProcessResults on the main thread:
  // every result arrives at OnWebReply, which hands it to the builder's own operation.
  virtual void OnWebReply(const ZTWebResult& result) = 0;
  // A result for which the builder has no operation; logged.
  virtual void OnUnknownResult(const ZTWebResult& result);

  CZTInteractToWebInterface* GetWebClient() const { return web_; }

  // The path and query a row gives with these values (values URL-encoded); secrets are masked
  // in `logTarget` when given. Empty when the count of values is not the row's.
  static std::string BuildTarget(const ZTWebOperation& op, const std::vector<std::wstring>& values,
                                 const ZTWebQueryItems& extra = {}, std::string* logTarget = nullptr);

 protected:
  // Queues the row with the values of its parameters; false when not queued (logged).
  bool Send(const ZTWebOperation& op, const std::vector<std::wstring>& values, int context = 0,
            const std::string& body = std::string(), const std::string& contentType = std::string(),
            const ZTWebQueryItems& extra = {}, const std::wstring& tag = std::wstring());
  bool SendSpec(const ZTWebRequestSpec& spec);
  // A request whose result nobody reads: it belongs to no builder, so it still goes out when
  // this builder is gone (its requests cancelled) before the request finished.
  bool SendWithoutResult(const ZTWebOperation& op, const std::vector<std::wstring>& values, const std::string& body,
                         const std::string& contentType);
  static std::wstring Flag(bool on) { return on ? L"1" : L"0"; }

  CZTInteractToWebInterface* web_;
};
