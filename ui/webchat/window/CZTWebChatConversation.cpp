/*
 * Writes a chat's lines into the display control and takes the typed text out of the input
 * control. A chat line is a coloured header with name and time, followed by its body; a status
 * line goes out in one call instead, stamped with the local time of that call. Either control may
 * be null: operations on it then do nothing, and reads give an empty text.
 */
#include "ui/webchat/window/CZTWebChatConversation.h"

#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"

namespace {
constexpr COLORREF kVisitorColour = RGB(0, 0, 255);
constexpr COLORREF kAgentColour = RGB(0, 128, 64);
}  // namespace

CZTWebChatConversation::CZTWebChatConversation(CZTShowRichEditUI* display, CZTInputRichEditUI* input,
                                               const std::wstring& agentLabel)
    : m_display(display), m_input(input), m_agentLabel(agentLabel) {}

void CZTWebChatConversation::ShowMessage(const std::wstring& sender, const std::wstring& text,
                                         const SYSTEMTIME& time) {
  if (!m_display) return;
  // The calls append, so the header has to come before the body. The visitor colour goes with
  // whatever sender is passed here, a colleague included.
  m_display->AppendHeaderLine(sender, kVisitorColour, &time);
  m_display->AppendBodyText(text);
}

void CZTWebChatConversation::ShowOwnLine(const std::wstring& text, const SYSTEMTIME& time) {
  if (!m_display) return;
  m_display->AppendHeaderLine(m_agentLabel, kAgentColour, &time);
  m_display->AppendBodyText(text);
}

void CZTWebChatConversation::AppendStatus(const std::wstring& text, int kind) {
  if (!m_display) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  m_display->AppendStatusLine(text, now, kind);
}

void CZTWebChatConversation::AppendLinkStatus(const std::wstring& text, std::vector<ZTTransferNotice>& links,
                                              int kind) {
  if (!m_display) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  m_display->AppendStatusLineWithLinks(text, now, links, kind);
}

void CZTWebChatConversation::AppendText(const std::wstring& text) {
  if (m_display) m_display->AppendCenteredLine(text);
}

void CZTWebChatConversation::ReplaceImageAt(const std::wstring& path, int /*position*/) {
  AppendStatus(path, CZTShowRichEditUI::kInfo);
}

void CZTWebChatConversation::ClearDisplay() {
  if (m_display) m_display->SetText(L"");
}

std::wstring CZTWebChatConversation::TakeInput() {
  if (!m_input) return L"";
  // The text is copied out before the input is emptied. An input holding only "\r\n" loses both
  // characters below and comes back empty, the same result as a missing input.
  std::wstring text = m_input->GetText().GetData();
  m_input->SetText(L"");
  // A line break at either end goes with the send key, not with the message.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

void CZTWebChatConversation::FocusInput() {
  if (m_input) m_input->SetFocus();
}

std::wstring CZTWebChatConversation::DisplayText() const {
  return m_display ? std::wstring(m_display->GetText().GetData()) : std::wstring();
}
