// The chat windows as the UI controller sees them: the chat frame, made after the sign-in when
// the chat windows are merged ([Main] merge_chatdlg) and closed with the controller's other
// windows, and the colleague chooser of a hand-over. The windows themselves live with the chat
// windows; the program's entry hands the controller this factory.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

class CZTSelectSupportDlg;
struct ZTSupportInfo;

// The owner of the colleague selection dialog (ui/chat/CZTSelectSupportDlg.h).
class CZTSelectSupportDlgCallback {
 public:
  virtual ~CZTSelectSupportDlgCallback() = default;
  virtual void RequestParentCompanies() = 0;
  virtual void RequestParentAgents(const std::wstring& companyId) = 0;
  virtual bool TransferToAgent(const std::wstring& peerId, bool parentCompany) = 0;
  // The window had its final message (a dialog that does not delete itself): the owner deletes it.
  virtual void OnSelectSupportDlgClosed(CZTSelectSupportDlg* dialog) = 0;
};

// The colleague selection dialog, as its owner drives it; deleting it through this interface
// deletes the dialog.
class CZTColleagueChooser {
 public:
  virtual ~CZTColleagueChooser() = default;
  virtual HWND GetChooserWindow() = 0;
  // Rows of the web API's replies: the parent companies, and one company's agents.
  virtual void OnParentCompaniesResult(const std::vector<std::wstring>& rows) = 0;
  virtual void OnParentAgentsResult(const std::vector<std::wstring>& rows) = 0;
};

class CZTChatFrameFactory {
 public:
  virtual ~CZTChatFrameFactory() = default;
  // Makes the frame of the process, its window centred and hidden; false when it cannot be made.
  virtual bool CreateChatFrame() = 0;
  // Closes the frame's window and forgets the frame; hideOnly (the program exits) only hides it.
  virtual void CloseChatFrame(bool hideOnly) = 0;
  // The frame's window; null while there is no frame.
  virtual HWND ChatFrameWindow() = 0;
  // The colleague selection over parent (not deleting itself), centred and shown; null when it
  // cannot be made. ownAgents (may be null) outlives it.
  virtual CZTColleagueChooser* CreateColleagueChooser(HWND parent, const std::vector<ZTSupportInfo*>* ownAgents,
                                                      const std::wstring& ownLoginName,
                                                      CZTSelectSupportDlgCallback* owner) = 0;
};
