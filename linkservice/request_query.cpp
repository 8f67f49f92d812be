/*
 * Takes apart and checks the text that arrives with a request. ParseRequestQuery turns the URI
 * into a list from which GetQueryValue picks items; an imparam then goes through
 * CheckStartParameters, which judges the whole document, or DecodeImParam and ReadImParamText,
 * which fetch single members. The host functions decide whether the Host header and the calling
 * page belong to this machine or to a listed site. The functions share no state and report bad
 * input through their return values.
 */
#include "linkservice/request_query.h"

#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"

namespace {

constexpr size_t kMaxImParamChars = 900;  // what fits the launcher's command line with its prefix

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The limit of five digits keeps the conversion from overflowing. Signs, blanks and empty text are
// refused; leading zeros are accepted. The value is not written when the text itself is refused.
bool IsDecimal(const std::string& text, unsigned long max, unsigned long* value) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::strtoul(text.c_str(), nullptr, 10);
  return *value <= max;
}

bool IsLoopbackName(const std::string& name) {
  if (EqualsNoCase(name, "localhost") || name == "[::1]") return true;
  // 127.0.0.0/8 in dotted decimal, four parts.
  if (name.compare(0, 4, "127.") != 0) return false;
  size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    size_t dot = name.find('.', start);
    if ((part < 3) != (dot != std::string::npos)) return false;
    std::string piece = name.substr(start, part < 3 ? dot - start : std::string::npos);
    unsigned long value = 0;
    if (piece.size() > 3 || !IsDecimal(piece, 255, &value)) return false;
    start = dot + 1;
  }
  return true;
}

// Padding may stand only at the end: "QQ==" passes, "Q=Q" fails at the second Q. The length is not
// checked to be a multiple of four, and empty text passes.
bool IsBase64Text(const std::string& text) {
  size_t padding = 0;
  for (char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
    if (c == '=') {
      ++padding;
    } else if (!letter || padding > 0) {
      return false;
    }
  }
  return padding <= 2;
}

bool HasControlCharacter(const std::string& text) {
  // Unsigned, so that the bytes of UTF-8 text from 0x80 up are not taken for values below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

QueryList ParseRequestQuery(const std::string& uri) {
  QueryList list;
  // The library allocates the decoded copy with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> decoded(evhttp_decode_uri(uri.c_str()), &std::free);
  if (!decoded) return list;
  evkeyvalq headers;
  // An empty queue set up by hand: its tail pointer must refer to its own head before the library
  // appends to it or clears it.
  headers.tqh_first = nullptr;
  headers.tqh_last = &headers.tqh_first;
  if (evhttp_parse_query(decoded.get(), &headers) != 0) {
    evhttp_clear_headers(&headers);
    return list;
  }
  for (evkeyval* item = headers.tqh_first; item; item = item->next.tqe_next) {
    list.emplace_back(item->key ? item->key : "", item->value ? item->value : "");
  }
  evhttp_clear_headers(&headers);
  return list;
}

// The first item wins when a name is repeated, and names match without regard to case. A missing
// item and an empty one both give empty text.
std::string GetQueryValue(const QueryList& query, const std::string& name) {
  for (const auto& [key, value] : query) {
    if (EqualsNoCase(key, name)) return value;
  }
  return std::string();
}

// The port is required and must be the service's own: with port 38580, "localhost:38580" and
// "[::1]:38580" pass, "localhost" alone does not.
bool IsLoopbackHost(const std::string& host, uint16_t servicePort) {
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned long port = 0;
  if (!IsDecimal(host.substr(colon + 1), 65535, &port) || port != servicePort) return false;
  return IsLoopbackName(host.substr(0, colon));
}

std::string PageHost(const std::string& address) {
  size_t start = 0;
  for (const char* scheme : {"http://", "https://"}) {
    const size_t length = std::strlen(scheme);
    if (address.size() >= length && EqualsNoCase(address.substr(0, length), scheme)) start = length;
  }
  if (start == 0) return std::string();
  const size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.empty() || authority[0] == ':') return std::string();
  // The port, when there is one, after the last colon that is not inside an IPv6 address.
  const size_t colon = authority.rfind(':');
  // In "[::1]" a bracket follows the last colon, so that colon belongs to the address; in
  // "[::1]:38580" none does, so a port follows.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    unsigned long port = 0;
    if (!IsDecimal(authority.substr(colon + 1), 65535, &port)) return std::string();
    authority.resize(colon);
  }
  const bool bracketed = authority.front() == '[';
  if (bracketed && (authority.size() < 3 || authority.back() != ']')) return std::string();
  std::string host;
  for (size_t i = 0; i < authority.size(); ++i) {
    const char c = authority[i];
    const bool name = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool inBrackets = bracketed && ((i == 0 && c == '[') || (i + 1 == authority.size() && c == ']') ||
                                          (i > 0 && i + 1 < authority.size() && c == ':'));
    if (!name && !upper && !inBrackets) return std::string();
    host += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return host;
}

// Each header that is present must name a loopback host or a listed one; an absent header is
// skipped. Hosts are compared exactly after PageHost has lowered them, so the entries of ownHosts
// must be in lower case.
bool IsOwnWebPage(const char* origin, const char* referer, const std::vector<std::string>& ownHosts) {
  for (const char* header : {origin, referer}) {
    if (!header) continue;
    const std::string host = PageHost(header);
    if (host.empty()) return false;
    if (IsLoopbackName(host)) continue;
    if (std::find(ownHosts.begin(), ownHosts.end(), host) == ownHosts.end()) return false;
  }
  return true;
}

// The name is put in front of the reply as script, so nothing that could end or extend the call
// gets through: "jQuery1.cb" passes, "alert(1)" fails at the bracket.
bool IsSafeCallbackName(const std::string& name) {
  if (name.empty() || name.size() > kMaxCallbackChars) return false;
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '$' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Success means the text parsed, not that it is an object; ReadImParamText checks that. Repeated
// names are not refused here as they are in CheckStartParameters.
bool DecodeImParam(const std::string& imparam, Json::Value& document, std::string& decoded) {
  decoded = Base64DecodeString(imparam);
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::string errors;
  document = Json::Value();
  return ParseOutsideJson(builder, decoded.data(), decoded.data() + decoded.size(), &document, &errors);
}

// A missing or null member is success with empty text. False means the document is no object or
// the member is a number, list or object.
bool ReadImParamText(const Json::Value& document, const char* member, std::string& text) {
  text.clear();
  if (!document.isObject()) return false;
  const Json::Value& value = document[member];
  if (value.isNull()) return true;
  if (value.isBool()) {
    text = value.asBool() ? "true" : "false";
    return true;
  }
  if (!value.isString()) return false;
  text = value.asString();
  return true;
}

// Returns the reason for refusal, or empty text when the parameters are accepted. The cheap checks
// of size and alphabet come first, so the decoder and parser see only short, plain input.
std::string CheckStartParameters(const std::string& imparam) {
  if (imparam.size() > kMaxImParamChars) return "too long";
  if (!IsBase64Text(imparam)) return "not plain base64";
  const std::string decoded = Base64DecodeString(imparam);
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // With a repeated name, two readers of the same document could each take a different value.
  builder["rejectDupKeys"] = true;
  Json::Value document;
  std::string errors;
  if (!ParseOutsideJson(builder, decoded.data(), decoded.data() + decoded.size(), &document, &errors)) return "repeated or bad items";
  if (!document.isObject()) return "not an object";
  for (const std::string& name : document.getMemberNames()) {
    if (name.empty() || HasControlCharacter(name)) return "bad item name";
    const Json::Value& value = document[name];
    // Members must be flat; numbers, booleans and null pass without further checks.
    if (value.isObject() || value.isArray()) return "nested item " + name;
    if (value.isString() && HasControlCharacter(value.asString())) return "control character in " + name;
  }
  return std::string();
}
