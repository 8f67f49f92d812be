// The request parsers of the control interface: the URI and its query, the imparam document and
// its members, the checks of the start parameters, the Host header, the page's Origin or Referer
// and the callback name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "linkservice/request_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string uri = "/apistartclient?" + input.substr(0, input.find('\0'));
  const QueryList query = ParseRequestQuery(uri);
  const std::string imparam = GetQueryValue(query, "imparam");
  for (const std::string& candidate : {imparam, input}) {
    Json::Value document;
    std::string decoded, text;
    if (DecodeImParam(candidate, document, decoded)) {
      for (const char* member : {"action", "username", "uniqueid"}) ReadImParamText(document, member, text);
    }
    CheckStartParameters(candidate);
  }
  IsLoopbackHost(input, 38580);
  PageHost(input);
  IsOwnWebPage(input.c_str(), nullptr, {"support.example.com"});
  IsSafeCallbackName(GetQueryValue(query, "jsoncallback"));
  return 0;
}
