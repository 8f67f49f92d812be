// The customer's earlier tickets, those of the contact and those of the contact's company, from
// the web API's reply text (JSON) the owner fetched. The agent views a ticket in the browser,
// relates the session to a listed ticket or to a ticket number typed in, or goes on and creates
// a new ticket; each choice goes to the owner through CZTOldTicketDlgCallback.
//
// The reply's texts (subjects, states, times) are shown as plain control texts. A reply that is
// not JSON, or a ticket that lacks fields, leaves empty lists or empty labels, with a log line.
//
// Main thread only; the owner deletes the dialog after OnOldTicketDlgClosed.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"

class CZTClient;

class CZTOldTicketDlgCallback {
 public:
  virtual ~CZTOldTicketDlgCallback() = default;
  virtual void OnOldTicketDlgClosed() = 0;
  // The selected ticket is to be viewed: the owner fetches a pass phrase for OpenTicketPage.
  virtual void OnViewTicket() = 0;
  virtual void OnRelateTicket(const std::wstring& ticketId) = 0;
  virtual void OnCreateNewTicket() = 0;
};

class CZTOldTicketDlg : public CZTWindowImplBase {
 public:
  struct Ticket {
    std::wstring id;
    std::wstring status;
    std::wstring subject;
    std::wstring updated;
  };
  static constexpr const wchar_t* kTicketPath = L"/vmt2016/agent/ticketView.php?tId=";

  CZTOldTicketDlg(CZTClient* profile, const std::wstring& replyText, CZTOldTicketDlgCallback* owner);
  ~CZTOldTicketDlg() override;

  // The reply's two lists; false when the text is no JSON object.
  static bool ParseReply(const std::wstring& replyText, std::vector<Ticket>& contact, std::vector<Ticket>& company);
  // The label colour of a status; 0 keeps the skin's.
  static DWORD StatusColor(const std::wstring& status);
  void OpenTicketPage(const std::wstring& passPhrase);
  const std::wstring& SelectedTicket() const { return m_selected; }
  // Closes without telling the owner (the owner goes away first).
  void DetachOwner() { m_owner = nullptr; }

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTOldTicketDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"old_ticket.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Fill(DuiLib::CListUI* list, const std::vector<Ticket>& tickets);
  void RelateTyped();

  CZTClient* m_profile;
  std::wstring m_reply;
  CZTOldTicketDlgCallback* m_owner;
  std::wstring m_selected;
  DuiLib::CDialogBuilder m_itemBuilder;
};
