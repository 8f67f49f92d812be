// The agent's main window as the support hub sees it: the connect area, the session list and the
// contact lists that support sessions report to. The main window (a higher layer) implements it
// and the user-interface controller hands it out (CZTUIContainerInterface::GetMainDlg). Every
// operation has a harmless default, so an implementation names what it shows.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

struct ZTWaitUserInfo;

class CZTMainDlgInterface {
 public:
  virtual ~CZTMainDlgInterface() = default;
  virtual HWND GetHWND() const { return nullptr; }

  // The connect area.
  virtual void ShowCreatingSession() {}
  virtual void ShowWaitConnect(const std::string& /*peer*/) {}
  virtual void ResetConnectArea() {}

  // The session list.
  virtual void AddSessionListRow(const std::string& /*peer*/, const std::wstring& /*customId*/,
                                 uint16_t /*chatIndex*/) {}
  virtual void RemoveSessionListRow(const std::string& /*peer*/, uint16_t /*chatIndex*/) {}

  // Services and contacts.
  virtual void OnBeginService(const std::wstring& /*agent*/, const std::string& /*customer*/) {}
  virtual void OnEndService(const std::wstring& /*agent*/, const std::string& /*customer*/) {}
  virtual void FindUserNames(const std::string& /*peer*/, std::wstring& company, std::wstring& computer) {
    company.clear();
    computer.clear();
  }
  virtual bool CheckUserAllowed(const std::string& /*peer*/, const std::wstring& /*a*/, const std::wstring& /*b*/,
                                const std::wstring& /*c*/) {
    return false;
  }
  virtual void UpdateContactInfo(const std::string& /*peer*/, const std::wstring& /*company*/,
                                 const std::wstring& /*computer*/, const std::wstring& /*contact*/,
                                 const std::wstring& /*phone*/) {}
  virtual std::wstring GetCustomerGroup(const std::string& /*peer*/) { return std::wstring(); }
  virtual void GetCustomerField(const std::string& /*peer*/, std::wstring& /*value*/) {}
  virtual void OnCustomerSessionStarted(const std::string& /*peer*/) {}
  virtual void OnCompanyAdded(const std::wstring& /*id*/, const std::wstring& /*name*/) {}
  // A unit of the party is gone.
  virtual void OnUnitFinished(const std::string& /*peer*/, uint16_t /*chatIndex*/) {}

  // What the peer protocol reports of colleagues (agent ids "f%08d") and customers: the agent
  // list and the waiting queue follow it. The out values answer the peer (count, maximum and
  // tip stay as the caller set them unless the window sets them; position -1: not queued).
  virtual void OnSupportOnline(const std::string& /*agent*/, int /*state*/, bool /*mobile*/,
                               const std::wstring& /*position*/, const std::wstring& /*address*/) {}
  virtual void OnSupportOffline(const std::string& /*agent*/) {}
  virtual void OnUserOnline(const std::string& /*customer*/, int /*state*/) {}
  virtual void OnUserOffline(const std::string& /*customer*/) {}
  virtual void OnWaitInfoRequest(int& /*count*/, int& /*maximum*/, std::wstring& /*tip*/) {}
  virtual void QueueDispatchedCustomer(const std::string& /*customer*/, const std::string& /*proxy*/,
                                       const ZTWaitUserInfo& /*record*/, int& /*position*/, int& /*maximum*/,
                                       std::wstring& /*tip*/) {}
  virtual void OnUnwaitService(const std::string& /*customer*/, const std::wstring& /*supportId*/,
                               const std::wstring& /*companyId*/) {}
  // A colleague took ("deal_bill") or withdrew ("cacel_remote_bill") a dispatched customer.
  virtual void OnDealBill(const std::wstring& /*customer*/, const std::wstring& /*proxy*/) {}
  virtual void OnCancelRemoteBill(const std::wstring& /*customer*/, const std::wstring& /*proxy*/) {}
};
