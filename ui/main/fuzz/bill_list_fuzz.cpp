// The service-order JSON of the web API and of the order notices (server text): any bytes are
// read as an order list, a change and a notice without a crash, and the lists hold no more
// orders than the text names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "ui/main/CZTBillListUI.h"
#include "ui/main/ZTBillInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = AnsiToWide(std::string(reinterpret_cast<const char*>(data), size));
  for (bool dispatched : {false, true}) {
    std::vector<ZTBillInfo> orders;
    if (!ReadBillList(text, dispatched, orders, L"fuzz") && !orders.empty()) std::abort();
    if (!dispatched) {
      for (const ZTBillInfo& order : orders) {
        if (!order.servicerName.empty()) std::abort();
      }
    }
  }
  Json::Value value;
  if (ParseBillJson(text, value, L"fuzz")) {
    for (bool encoded : {false, true}) {
      ZTBillChange change;
      if (ReadBillChange(value, encoded, change) && change.order.orderId.empty()) std::abort();
    }
    ZTBillNoticeText notice;
    ReadBillNotice(value, notice);
  }
  // The lists without a window: nothing is shown, the records still follow the replies.
  CZTBillListUI lists(nullptr, nullptr, nullptr, nullptr);
  lists.Init();
  lists.SetWaitDealList({text});
  lists.SetDispatchList({text});
  lists.ApplyOrderChange(text, Json::Value(), true);
  if (lists.GetWaitDealCount() != static_cast<int>(lists.GetWaitDealOrders().size())) std::abort();
  if (lists.GetDispatchCount() != static_cast<int>(lists.GetDispatchedOrders().size())) std::abort();
  return 0;
}
