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
};
