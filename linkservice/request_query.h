// Reading a request of the control interface: its query parameters, the imparam document, and
// the checks that keep other web sites and other programs out (the Host header, the JSONP
// callback name, the start parameters that are handed on to the agent client).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using QueryList = std::vector<std::pair<std::string, std::string>>;

// The request URI decoded once (percent escapes; after the "?" also "+" as a blank), then
// parsed as a URI whose query values are decoded once more. A decoded URI that is no valid URI,
// or a query item without "=" or with an empty name, gives an empty list.
QueryList ParseRequestQuery(const std::string& uri);

// The first parameter of that name (compared without regard to ASCII letter case); empty when
// it is missing.
std::string GetQueryValue(const QueryList& query, const std::string& name);

// The Host header names this machine's loopback interface and the service's port:
// "localhost", "127.x.y.z" or "[::1]", followed by ":" and the port.
bool IsLoopbackHost(const std::string& host, uint16_t servicePort);

// The host of a web page's address as an Origin or Referer header names it: "http://" or
// "https://", the host (a name, or an IPv6 address in brackets), an optional ":port", then the
// path. Lower-cased; empty when the text is no such address ("null", another scheme, a user
// part, characters no host name holds).
std::string PageHost(const std::string& address);

// Whether the page that made a request is one of the installation's own: its Origin and its
// Referer header, each that it carries, name one of ownHosts (lower case) or this machine's
// loopback interface. A request with neither header (a program, not a page) is left to the
// other checks.
bool IsOwnWebPage(const char* origin, const char* referer, const std::vector<std::string>& ownHosts);

// A JSONP callback is a JavaScript name path: letters, digits, "_", "$" and ".", not starting
// with a digit or ".", at most kMaxCallbackChars characters.
constexpr size_t kMaxCallbackChars = 128;
bool IsSafeCallbackName(const std::string& name);

// The imparam text decoded from base64 and parsed as JSON (comments allowed); false when it is
// no JSON.
bool DecodeImParam(const std::string& imparam, Json::Value& document, std::string& decoded);

// A member of imparam read as text: a string as it stands, a boolean as "true"/"false", missing
// or null as empty text. Numbers, arrays and objects cannot be read as text (false).
bool ReadImParamText(const Json::Value& document, const char* member, std::string& text);

// The start parameters are handed on to the agent client inside its start link, so the whole of
// them is checked: the text is plain base64 (nothing else can reach the command line or add an
// item to the link), it decodes to one JSON object without repeated member names, and every
// member holds text, a number, a boolean or null without control characters. The reason of a
// refusal, or empty.
std::string CheckStartParameters(const std::string& imparam);
