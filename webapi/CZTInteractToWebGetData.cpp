/*
 * Turns a table row and its parameter values into a request specification and queues it on the web
 * client. BuildTarget makes the real target and its masked twin in one pass, and Send and
 * SendWithoutResult differ in whether this builder is named as the owner. Without a web client
 * nothing is queued and the sending methods return false.
 */
#include "webapi/CZTInteractToWebGetData.h"

#include <cstring>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "webapi/web_log.h"

CZTInteractToWebGetData::CZTInteractToWebGetData(CZTInteractToWebInterface* web) : web_(web) {}

// Requests are queued under this object's address, so they must be cancelled before the object
// goes away.
CZTInteractToWebGetData::~CZTInteractToWebGetData() { CancelRequests(); }

void CZTInteractToWebGetData::CancelRequests() {
  if (web_) web_->CancelRequests(this);
}

void CZTInteractToWebGetData::OnUnknownResult(const ZTWebResult& result) {
  WebLog(L"web result for an unknown request id " + std::to_wstring(result.requestId));
}

// Values pair with parameter names by position. For path "/a.php", parameters x and y and values 1
// and "b c", the result is "/a.php?x=1&y=b+c". On a count mismatch logTarget is left untouched.
std::string CZTInteractToWebGetData::BuildTarget(const ZTWebOperation& op, const std::vector<std::wstring>& values,
                                                 const ZTWebQueryItems& extra, std::string* logTarget) {
  if (values.size() != op.params.size()) return {};
  std::string target = op.path;
  std::string masked = op.path;
  // A path that already holds a query continues with "&"; otherwise the first item gets "?" and
  // add switches to "&" after it.
  char separator = target.find('?') == std::string::npos ? '?' : '&';
  auto add = [&](const std::string& name, const std::wstring& value, bool secret) {
    const std::string item = name + "=" + UrlEncode(WideToAnsi(value));
    target += separator + item;
    masked += separator + (secret ? name + "=***" : item);
    separator = '&';
  };
  for (size_t i = 0; i < values.size(); ++i) {
    bool secret = false;
    for (const char* s : op.secret) secret = secret || std::strcmp(s, op.params[i]) == 0;
    add(op.params[i], values[i], secret);
  }
  for (const auto& item : extra) add(item.first, item.second, false);
  if (logTarget) *logTarget = masked;
  return target;
}

bool CZTInteractToWebGetData::Send(const ZTWebOperation& op, const std::vector<std::wstring>& values, int context,
                                   const std::string& body, const std::string& contentType,
                                   const ZTWebQueryItems& extra, const std::wstring& tag) {
  ZTWebRequestSpec spec;
  spec.requestId = op.requestId;
  spec.context = context;
  spec.tag = tag;
  spec.method = op.method;
  spec.target = BuildTarget(op, values, extra, &spec.logTarget);
  // An empty target is how BuildTarget reports a wrong number of values.
  if (spec.target.empty()) {
    WebLog(L"web request " + Utf8ToWide(op.name) + L" not sent: " + std::to_wstring(values.size()) +
           L" values for " + std::to_wstring(op.params.size()) + L" parameters");
    return false;
  }
  spec.body = body;
  spec.contentType = contentType;
  return SendSpec(spec);
}

bool CZTInteractToWebGetData::SendWithoutResult(const ZTWebOperation& op, const std::vector<std::wstring>& values,
                                                const std::string& body, const std::string& contentType) {
  ZTWebRequestSpec spec;
  spec.requestId = op.requestId;
  spec.method = op.method;
  spec.target = BuildTarget(op, values, {}, &spec.logTarget);
  if (spec.target.empty() || !web_) return false;
  spec.body = body;
  spec.contentType = contentType;
  return web_->AddRequest(nullptr, spec);
}

bool CZTInteractToWebGetData::SendSpec(const ZTWebRequestSpec& spec) {
  if (!web_) return false;
  return web_->AddRequest(this, spec);
}
