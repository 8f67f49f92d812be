// The sign-in's web replies as the server could send them: the reply text split into items as
// the web client does, then read as a login reply, agent settings and a service list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/sign_in_replies.h"
#include "webapi/web_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZTWebItems items;
  webreply::CheckApiReply(std::string(reinterpret_cast<const char*>(data), size), items);
  CZTClient profile;
  ReadLoginReply(items, profile);
  std::wstring notice;
  ReadSupportSetting(items, profile, notice);
  std::vector<ZTServiceChargeInfo> services;
  ReadServiceList(items, services);
  for (size_t i = 1; i < services.size(); ++i)
    if (services[i].price < services[i - 1].price) __builtin_trap();
  return 0;
}
