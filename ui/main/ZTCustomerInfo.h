// One customer of the contact lists (a client installation of a customer), or one contact
// person of a company. A plain record; the lists own it.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

namespace DuiLib {
struct UserListNode;
class CControlUI;
}  // namespace DuiLib

struct ZTCustomerInfo {
  std::wstring groupId;
  std::wstring groupName;
  std::wstring companyId;
  std::wstring companyName;
  // "yyyy-mm-dd hh:mm:ss"; rows show "mm-dd hh:mm".
  std::wstring lastServiceTime;
  std::wstring customerId;  // the id the agent connects to
  std::wstring proxyId;
  std::wstring crmContactId;
  std::wstring contactId;
  std::wstring contactName;
  std::wstring phone;
  std::wstring computerName;
  std::wstring lastAgent;
  std::map<std::wstring, std::wstring> uniqueIds;  // unique id -> note
  bool powerOn = false;
  std::wstring routerId;
  std::wstring macAddress;
  std::wstring powerOnCheck;
  DuiLib::UserListNode* row = nullptr;    // not owned
  DuiLib::CControlUI* rowControl = nullptr;  // not owned
  bool first = false;
  bool editable = true;

  // Computer name, contact name (or the customer id without one), blank-separated.
  std::wstring GetTitle() const;
  // What the connect area shows for the customer: "proxy-customer (computer)".
  std::wstring GetConnectText() const;
  // The customer id, or one of the further unique ids.
  bool HasId(const std::wstring& id) const { return customerId == id || uniqueIds.count(id) != 0; }
};
