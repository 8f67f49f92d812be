// The conversation area of the web chat window until the web chat panel takes its place: the
// display "richedit_show" and the input "richedit_input" of the window's layout, with the few
// operations the window needs of a conversation (the panel offers the same ones). Visitor texts
// are shown as text, never as markup.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/webchat/ZTTransferNotice.h"
#include "windows.h"

class CZTShowRichEditUI;
class CZTInputRichEditUI;

class CZTWebChatConversation {
 public:
  CZTWebChatConversation(CZTShowRichEditUI* display, CZTInputRichEditUI* input, const std::wstring& agentLabel);

  // A line of the visitor (or of a colleague in the room) with its time.
  void ShowMessage(const std::wstring& sender, const std::wstring& text, const SYSTEMTIME& time);
  // The agent's own line, as it goes out.
  void ShowOwnLine(const std::wstring& text, const SYSTEMTIME& time);
  // kind: CZTShowRichEditUI's status kinds (4 ok, 5 error).
  void AppendStatus(const std::wstring& text, int kind);
  void AppendLinkStatus(const std::wstring& text, std::vector<ZTTransferNotice>& links, int kind);
  void AppendText(const std::wstring& text);
  // A picture of the conversation has arrived at path; the plain area shows where it is.
  void ReplaceImageAt(const std::wstring& path, int position);
  void ClearDisplay();
  // The input's text, taken out of the input (empty when there is none).
  std::wstring TakeInput();
  void FocusInput();

  std::wstring DisplayText() const;

 private:
  CZTShowRichEditUI* m_display;  // owned by the layout
  CZTInputRichEditUI* m_input;   // owned by the layout
  std::wstring m_agentLabel;
};
