/*
 * Posts JSON to a CRM server and hands the unescaped replies to a callback. The constructor splits
 * the chosen address into a host, for which it starts a web client of its own, and a path that
 * begins each request target. A login setter stores the login query, which PostRequest joins with
 * path and request number, next to a masked twin for the log. ProcessResults lets the client
 * deliver replies to OnWebReply on the calling thread. Without a usable address or a started
 * client web_ stays null and PostRequest returns false.
 */
#include "webapi/CZTInteractToCRM.h"

#include <atomic>
#include <mutex>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "webapi/web_log.h"

namespace {

// One counter for all instances in the process; the pre-increment in PostRequest makes the first
// number 1.
std::atomic<unsigned> g_crmIndex{0};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unit of "\uXXXX" at `at`, or -1.
long EscapedUnit(const std::string& text, size_t at) {
  // The length test comes first, so the indexes behind it stay inside the text.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// "scheme://host[:port]/path" -> host and path; false when either mark is missing.
bool SplitCrmAddress(const std::string& address, std::string& host, std::string& path) {
  size_t scheme = address.find("://");
  if (scheme == std::string::npos) return false;
  size_t slash = address.find('/', scheme + 3);
  if (slash == std::string::npos || slash == scheme + 3) return false;
  host = address.substr(scheme + 3, slash - scheme - 3);
  path = address.substr(slash);
  return true;
}

}  // namespace

bool CZTInteractToCRM::CheckServerAddress(const std::wstring& text) {
  std::string host, path;
  static std::mutex lock;
  static std::wstring lastRefused;
  std::lock_guard<std::mutex> guard(lock);
  if (SplitCrmAddress(WideToUtf8(text), host, path)) {
    // A good address clears the memory, so a bad one that comes back after it is logged again.
    lastRefused.clear();
    return true;
  }
  if (text != lastRefused) WebLog(L"crm 域名解析失败 " + text);
  lastRefused = text;
  return false;
}

std::string CZTInteractToCRM::UnescapeUnicode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own: each branch moves i on, by one for a plain byte and by six
  // for an escape.
  for (size_t i = 0; i < text.size();) {
    long unit = EscapedUnit(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 6;
    std::u16string units(1, static_cast<char16_t>(unit));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long low = EscapedUnit(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        units += static_cast<char16_t>(low);
        i += 6;
      } else {
        units[0] = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      units[0] = 0xFFFD;
    }
    out += WideToUtf8(utf::WideFromUtf16(units, utf::Surrogates::kKeep));
  }
  return out;
}

CZTInteractToCRM::CZTInteractToCRM(const std::wstring& firstCrmAddress, const std::wstring& secondCrmAddress,
                                   CZTInteractToCRMCallback* callback, bool useSecond)
    : CZTInteractToWebGetData(nullptr), callback_(callback) {
  const std::wstring& address = useSecond ? secondCrmAddress : firstCrmAddress;
  std::string host;
  if (!CheckServerAddress(address)) return;
  SplitCrmAddress(WideToUtf8(address), host, crmPath_);
  // The flag marks a customer server, for which the client sets no token rule and never fails over
  // to a built-in host.
  client_ = std::make_unique<CZTInteractToWeb>(Utf8ToWide(host), true);
  if (!client_->Start()) {
    client_.reset();
    return;
  }
  web_ = client_.get();
}

// The order matters: the cancel needs web_ still set, to remove this object's jobs and results
// from the client, and Stop then joins the request thread before the members go.
CZTInteractToCRM::~CZTInteractToCRM() {
  CancelRequests();
  Stop();
  web_ = nullptr;  // the base's cancel must not reach the client that goes with this object
}

void CZTInteractToCRM::SetResultReadyCallback(CZTInteractToWebCallback* callback) {
  if (client_) client_->SetCallback(callback);
}

void CZTInteractToCRM::ProcessResults() {
  if (client_) client_->ProcessResults();
}

void CZTInteractToCRM::SetPasswordLogin(const std::wstring& loginName, const std::wstring& crmUser,
                                        const std::wstring& crmCredential) {
  // The head is shared by the real query and the log query, so the two differ in the secret alone.
  const std::string head = "supportname=" + UrlEncode(WideToAnsi(loginName)) + "&crmname=" + UrlEncode(WideToAnsi(crmUser));
  loginQuery_ = head + "&pwd=" + UrlEncode(WideToAnsi(crmCredential));
  loginQueryForLog_ = head + "&pwd=***";
  ready_ = true;
}

void CZTInteractToCRM::SetAuthCodeLogin(const std::wstring& loginName, const std::wstring& code) {
  const std::string head = "supportname=" + UrlEncode(WideToAnsi(loginName));
  loginQuery_ = head + "&authcode=" + UrlEncode(WideToAnsi(code));
  loginQueryForLog_ = head + "&authcode=***";
  ready_ = true;
}

bool CZTInteractToCRM::PostRequest(int kind, int contextValue, const std::wstring& path, const std::wstring& jsonBody,
                                   const std::wstring& tag) {
  if (!web_) return false;
  std::string line = crmPath_ + WideToUtf8(path);
  // The whole line is tested, as the "?" may come from the CRM path or from the caller's path:
  // "/a" is joined with "?", "/a?x=1" with "&".
  const char* join = line.find('?') == std::string::npos ? "?" : "&";
  const std::string index = "&QZXCrmIndex=" + std::to_string(++g_crmIndex);
  ZTWebRequestSpec spec;
  spec.requestId = kind;
  spec.context = contextValue;
  spec.tag = tag;
  spec.method = "POST";
  spec.target = line + join + loginQuery_ + index;
  spec.logTarget = line + join + loginQueryForLog_ + index;
  spec.body = WideToUtf8(jsonBody);
  spec.contentType = "application/json";
  // With a raw reply the client judges by the HTTP status alone and does not look for its own API
  // reply format in the CRM's text.
  spec.rawReply = true;
  WebLog(L"crm url:" + MaskSecrets(Utf8ToWide(spec.logTarget)) + L" crm post data: " +
         MaskContactData(MaskSecrets(jsonBody)));
  return SendSpec(spec);
}

void CZTInteractToCRM::Stop() {
  if (client_) client_->Stop();
}

void CZTInteractToCRM::OnWebReply(const ZTWebResult& result) {
  WebLog(L"Recv CRMData:" + MaskContactData(MaskSecrets(Utf8ToWide(result.body))));
  if (!callback_) return;
  // Any reply counts, whatever its HTTP status: the handlers read the CRM server's own answer
  // in the text. Only a request that got no reply fails.
  const int outcome = result.status != 0 && result.status != -1 ? 0 : -1;
  // An exception from the handler ends here; otherwise it would leave the client's ProcessResults
  // loop and the results behind it would stay queued.
  try {
    callback_->OnCrmResult(outcome, result.requestId, result.context, UnescapeUnicode(result.body), result.tag);
  } catch (...) {
    WebLog(L"Interact To CRM exception");
  }
}
