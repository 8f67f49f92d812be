// One service order that an agent hands to a colleague: a remote service for a customer, or a
// visit (address, time, note). 32 wide texts counted from 0, then the visit-form byte, a number and
// the target-agent-offline byte. CZTUdpContainer::SendWaitService sends it as the items of a
// "wait_service" message. A plain copyable value.
#pragma once

#include <cstdint>
#include <string>

class ZTOrderInfo {
 public:
  enum Field {
    kCustomerUniqueId = 0,  // the customer's 9-character client id
    kProxyUniqueId = 1,
    kVendorId = 2,
    kTargetSupportId = 3,
    kTargetSupportName = 4,
    kVisitOrderId = 5,
    kDispatchSupportName = 6,
    kVisitTime = 7,
    kVisitAddress = 8,
    kVisitNote = 9,
    // 10 to 16 are carried but not used; 16 is "2" after construction.
    kSecondProblemId = 17,
    kSecondProblemType = 18,
    kDispatchSupportId = 19,
    kDispatchTime = 20,
    kCustomerCompanyId = 21,
    kCompanyName = 22,
    kComputerName = 23,
    kContactPerson = 24,
    kContactPhone = 25,
    kProblemId = 26,
    kProblemType = 27,
    kProblem = 28,
    kServicePrice = 29,
    kSoftwareVersion = 30,
    kServiceDue = 31,
  };
  static constexpr int kFieldCount = 32;

  ZTOrderInfo();

  const std::wstring& Get(int field) const;
  // Out-of-range fields are ignored.
  void Set(int field, const std::wstring& value);

  void SetTargetOffline(unsigned char value) { m_targetOffline = value; }
  unsigned char IsTargetOffline() const { return m_targetOffline; }

  // Appends the order's items, each preceded by the item separator: the remote-service form, or
  // with the visit-form byte set the visit form.
  void ToItems(std::wstring& text) const;

  unsigned char visitForm = 0;
  int32_t number = 0;

 private:
  std::wstring m_fields[kFieldCount];
  unsigned char m_targetOffline = 0;
};
