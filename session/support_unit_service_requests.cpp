// The chat window's requests for services, payments and the remote view, as the customer's
// program is asked for them.
#include "foundation/string_helpers.h"
#include "session/CZTNotifyDatabase.h"
#include "session/CZTSupportUnit.h"
#include "session/unit_items.h"
#include "transport/ZTKeyValueMessage.h"


using unit_items::Clean;
using unit_items::Item;
using unit_items::Sep;

// The payment and service requests here go to the customer's program as one SendText message each:
// a header item, then name:value items joined by Sep(). Text values pass through Clean before they
// are placed between the separators.
void CZTSupportUnit::SendPayDeposit(const std::wstring& money, const std::wstring& quan, const std::wstring& sum) {
  SendText(L"header:pay_deposit?" + Sep() + L"money:" + Clean(money) + Sep() + L"quan:" + Clean(quan) + Sep() +
           L"sum:" + Clean(sum));
}

void CZTSupportUnit::RequestService(const ZTServiceChargeInfo& item) {
  // A free item is sent with id, name and type only and returns here, so the version check below
  // applies to paid items alone.
  if (!item.IsPaid()) {
    SendText(L"header:free_service?" + Sep() + L"id:" + Clean(item.id) + Sep() + L"name:" + Clean(item.name) + Sep() +
             L"type:" + Clean(item.type));
    return;
  }
  if (!m_peerProgramVersion.empty() && CompareProgramVersions(m_peerProgramVersion, L"5.0.2.0") < 0) {
    StatusText(L"ClipBoardTip", L"对方客户端版本低于5.0.2.0,可能导致远程剪切板功能不可用,建议提示对方升级");
  }
  SendText(L"header:pay_service?" + Sep() + L"id:" + Clean(item.id) + Sep() + L"price:" + Clean(item.priceText) +
           Sep() + L"count:" + std::to_wstring(item.count) + Sep() + L"name:" + Clean(item.name) + Sep() +
           L"bDeuctFeeSuccess:" + (item.deductSuccess ? L"1" : L"0") + Sep() + L"remain_service_charge:" +
           Clean(item.remainServiceCharge) + Sep() + L"error_type:" + std::to_wstring(item.errorType));
}

void CZTSupportUnit::AskPay(const ZTChargeItem& chargeItem) {
  SendText(L"header:ask_pay?" + Sep() + L"name:" + Clean(chargeItem.name) + Sep() + L"price:" + Clean(chargeItem.price) +
           Sep() + L"remain_service_charge:" + Clean(chargeItem.remainServiceCharge));
}

void CZTSupportUnit::SendEndService() { SendText(L"header:end_service?"); }

void CZTSupportUnit::StartRemote() {
  // A view that does not open is only logged; the session goes on.
  if (!OpenVncSocket()) Log(L"remote view not opened");
}

void CZTSupportUnit::StopRemote() { CloseVncSocket(L"Chat Dlg Stop Remote"); }

void CZTSupportUnit::StartRemoteAfterOverdueTip() { StartRemote(); }
