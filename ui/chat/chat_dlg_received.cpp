// The chat window's second half: received messages, shakes and pictures, an answer whose
// pictures come from the web, the screenshot tool, and the file-offer buttons and transfer page.
#include <thread>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "transport/http_helpers.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/chat_dlg_helpers.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"

using namespace DuiLib;

namespace {

// The placeholder of a picture that has not arrived.
std::wstring PlaceholderPicture() { return GetModuleFolder() + L"icon\\image.bmp"; }

}  // namespace

// Sounds, flashes and scrolls for a new line. scroll counts only in the merged frame; a window of
// its own goes to the end each time.
void CZTChatDlg::NotifyNewLine(bool scroll) {
  if (CZTConfig::GetInstance().GetChatVoiceRemind()) {
    const DWORD now = GetTickCount();
    if (now - m_lastSoundTick > kSoundPauseMs) {
      PlayNotifySound(true);
      // Stored only when the sound plays, so the pause runs from the last sound and a steady
      // stream of lines can't silence it for good.
      m_lastSoundTick = now;
    }
  }
  if (IsMerged()) {
    FlashChat();
    if (scroll && m_pcShow) m_pcShow->EndDown();
    return;
  }
  if (m_pcShow) m_pcShow->EndDown();
  FlashWindow(m_hWnd, TRUE);
}

// Shows a message of the peer, or of senderName when one is given. The time handed in is not used:
// the header carries the server-corrected time now. Picture positions count from the start of the
// text, so they are shifted by the view's length taken after the header. With a length of 200 and
// a position of 5, the picture goes to 205.
void CZTChatDlg::ShowChatMessage(double, const std::wstring& text, const std::wstring& fontText,
                                 const std::vector<ZTChatImage>& pictures, const std::wstring& senderName) {
  OnChatActivity();
  if (!m_pcShow) return;
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(chat_dlg::ServerNow());
  if (!senderName.empty()) {
    m_pcShow->AppendHeaderLine(senderName, kSenderColor, &at);
  } else {
    m_pcShow->AppendHeaderLine(m_peerName, kPeerColor, &at);
  }
  const long start = m_pcShow->GetTextLength();
  if (!fontText.empty()) {
    // The peer's font stays for its later messages that carry none.
    CZTChatFont font;
    font.FromText(fontText);
    font.ToCharFormat(m_pcShow->NoticeFormat());
  }
  m_pcShow->AppendNoticeText(text);
  if (pictures.empty()) {
    NotifyNewLine(true);
    return;
  }
  const std::wstring program = GetModuleFolder();
  for (const ZTChatImage& picture : pictures) {
    // Each picture stands for one character of its message's text; a position outside the text
    // would replace another line's characters.
    if (picture.m_position < 0 || static_cast<size_t>(picture.m_position) >= text.size()) {
      WriteLog(L"picture " + picture.m_fileName + L" lies outside its message (" + std::to_wstring(picture.m_position) +
               L"): not shown");
      continue;
    }
    const long pos = start + picture.m_position;
    // The name becomes part of a path below, so an emotion that fails this check gets the
    // placeholder instead.
    const bool plain = chat_dlg::IsPlainFileName(picture.m_fileName);
    const bool emotion = picture.m_kind != ZTChatImage::kPictureFile;
    if (emotion && picture.m_present && plain) {
      const std::wstring folder = picture.m_kind == ZTChatImage::kBuiltInEmotion
                                      ? program + L"emotion\\"
                                      : program + L"emotion\\" + (m_peerProfile ? m_peerProfile->GetAccount() : L"") + L"\\";
      PutPicture(pos, folder + picture.m_fileName);
      continue;
    }
    PutPicture(pos, PlaceholderPicture());
    // Reached by picture files, and by emotions that are absent or have an unfit name. The slot is
    // keyed by the position inside the message, as OnPictureReceived gets it, and holds the
    // position in the view.
    m_pictureSlots[{picture.m_fileName, picture.m_position}] = pos;
  }
  NotifyNewLine(false);
}

// Puts an arrived picture over its placeholder. The slot is removed before the length is checked,
// so it is used once; a repeat that finds no new slot is only logged.
void CZTChatDlg::OnPictureReceived(const std::wstring& fileName, const std::wstring& path,
                                   const std::wstring& position) {
  auto slot = m_pictureSlots.find({fileName, WStrToInt(position)});
  if (slot == m_pictureSlots.end()) {
    WriteLog(L"ReceiveImage, Not Find:" + fileName);
    return;
  }
  const long pos = slot->second;
  m_pictureSlots.erase(slot);
  if (!m_pcShow || m_pcShow->GetTextLength() <= pos) {
    WriteLog(L"m_pcShow->GetTextLength() < iNewPosition");
    return;
  }
  PutPicture(pos, path);
  m_pcShow->EndDown();
}

void CZTChatDlg::OnShakeReceived() {
  ::PostMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (IsMerged()) {
    ShakeChat();
  } else {
    ShakeWindow(m_hWnd);
  }
  ShowStatusMessage(m_peerName + Text(L"send_shake_to_you", L" 给您发送了一个窗口抖动"), 4, true);
}

// ---- An answer with pictures from the web -----------------------------------------------------

void CZTChatDlg::SendRichAnswer(const std::wstring& json) {
  if (m_pendingSend) {
    // One answer waits for its pictures at a time; a second is refused rather than lost later.
    WriteLog(L"answer not sent: the pictures of the last one are still on their way");
    return;
  }
  const std::wstring folder =
      GetModuleFolder() + L"UserData\\" + (m_selfProfile ? m_selfProfile->GetAccount() : L"") + L"\\Image\\";
  auto content = std::make_unique<ZTChatContent>();
  if (!chat_dlg::ParseRichAnswer(WideToUtf8(json), folder, *content)) {
    WriteLog(L"answer not sent: it is no JSON object");
    return;
  }
  if (content->pictures.empty()) {
    const double time = LocalDateValueNow();
    DeliverOwnMessage(time, content->text, {});
    if (m_pcShow) {
      AppendOwnHeader(time);
      m_pcShow->AppendBodyText(content->text);
      m_pcShow->EndDown();
    }
    return;
  }
  // The worker gets copies: it never touches the window, and the window never waits for it.
  std::vector<std::pair<std::wstring, std::wstring>> jobs;
  for (size_t i = 0; i < content->pictures.size(); ++i) {
    jobs.emplace_back(content->addresses[i], content->pictures[i].m_path);
  }
  // The number goes to the worker and comes back in its message; OnPicturesDownloaded compares it,
  // so a late message of another answer can't release this one.
  m_pendingAnswer = m_nextAnswer++;
  m_pendingSend = std::move(content);
  const HWND window = m_hWnd;
  const unsigned answer = m_pendingAnswer;
  // The lambda captures copies and no this, so the window may close while it runs. A failed fetch
  // is logged and the loop goes on; the message is posted either way, so missing pictures don't
  // hold the answer back.
  std::thread([jobs, folder, window, answer] {
    CreateDirectories(folder);
    for (const auto& [address, path] : jobs) {
      std::string body;
      if (!HttpGetBounded(address, kPictureTimeoutMs, kMaxPictureBytes, &body) || !WriteStringToFile(path, body)) {
        WriteLog(L"answer picture not fetched: " + address);
      }
    }
    // A window that has gone takes no message; one that lives checks the number.
    ::PostMessageW(window, kPicturesDownloadedMessage, answer, 0);
  }).detach();
}

void CZTChatDlg::OnPicturesDownloaded(WPARAM answer) {
  if (!m_pendingSend || answer != m_pendingAnswer) return;
  // Moving the content out of m_pendingSend ends the wait, so SendRichAnswer takes the next answer
  // from here on.
  std::unique_ptr<ZTChatContent> content = std::move(m_pendingSend);
  m_pendingAnswer = 0;
  const double time = LocalDateValueNow();
  long end = 0;
  if (m_pcShow) {
    AppendOwnHeader(time);
    const long start = m_pcShow->GetTextLength();
    m_pcShow->AppendBodyText(content->text);
    end = start + static_cast<long>(content->text.size());
  }
  // Delivery comes before the test of the view: the answer is sent even when there is no view to
  // show it in.
  DeliverOwnMessage(time, content->text, content->pictures);
  if (!m_pcShow) return;
  // After the text, in their order; a picture that did not come shows nothing.
  for (const ZTChatImage& picture : content->pictures) {
    // end moves only when a picture went in: with the text ending at 130, the first goes to 130
    // and the next to 131, or to 130 again if the first failed.
    if (m_pcShow->InsertImage(picture.m_path.c_str(), end)) ++end;
  }
  m_pcShow->EndDown();
}

// ---- Screenshots ------------------------------------------------------------------------------

std::wstring CZTChatDlg::ScreenshotCommandLine(DWORD majorVersion) const {
  // The program is quoted: the folder may hold blanks ("C:\Program Files\...").
  const std::wstring tool = majorVersion < 10 ? L"grabshot.exe\"" : L"tracepost.exe\" -Proxy=grabshot.exe ";
  return L"\"" + GetModuleFolder() + tool + L" -w=" + std::to_wstring(reinterpret_cast<uintptr_t>(m_hWnd));
}

void CZTChatDlg::OnScreenshotClick(TNotifyUI& msg) {
  const RECT button = msg.pSender->GetPos();
  // The left 24 pixels take the screenshot, the rest opens the menu: with the button's left at
  // 100, x 124 takes it and 125 opens the menu.
  if (msg.ptMouse.x - button.left <= 24) {
    TakeScreenshot();
    return;
  }
  ZTMenuItemInfo item(0, Text(L"Hide_ChatDlg", L"截图时隐藏聊天窗口"));
  item.checked = CZTConfig::GetInstance().IsHideChatDlg();
  PopupMenu(kScreenshotMenu, msg.pSender, button.left + 24, button.bottom + 7, 150, {item});
}

void CZTChatDlg::TakeScreenshot() {
  std::wstring command = ScreenshotCommandLine(chat_dlg::WindowsMajorVersion());
  PROCESS_INFORMATION process{};
  if (!chat_dlg::StartTool(command, &process)) {
    WriteLog(L"the screenshot tool did not start: " + command + L", error " + std::to_wstring(GetLastError()));
    ShowStatusMessage(Text(L"screenshot_fail", L"截图工具无法启动。"), 5, false);
    return;
  }
  // StartTool leaves both handles to this method. The thread's is not needed; the process's is
  // closed just below, by the waiting thread, or after a wait that could not start, once on each
  // path.
  CloseHandle(process.hThread);
  if (!CZTConfig::GetInstance().IsHideChatDlg() || !IsHosted()) {
    CloseHandle(process.hProcess);
    return;
  }
  // Hidden only after the tool has started, so a failed start leaves the frame in view. The flag
  // is set before the wait begins, as OnScreenshotEnded does nothing without it.
  ShowFrame(false);
  m_frameHiddenForScreenshot = true;
  // The waiter holds the process handle and the window's handle only; the window shows the
  // frame again when it hears that the tool ended.
  if (!chat_dlg::PostWhenProcessEnds(process.hProcess, m_hWnd, kScreenshotEndedMessage)) {
    CloseHandle(process.hProcess);
    OnScreenshotEnded();
    ShowStatusMessage(Text(L"screenshot_fail", L"截图工具无法启动。"), 5, false);
  }
}

void CZTChatDlg::OnScreenshotEnded() {
  if (!m_frameHiddenForScreenshot) return;
  m_frameHiddenForScreenshot = false;
  ShowFrame(true);
}

// ---- File offers and the transfer page --------------------------------------------------------

void CZTChatDlg::OnFileButtonClick(TNotifyUI& msg) {
  if (!EqualNoCase(std::wstring(msg.sType), DUI_MSGTYPE_CLICK) || !msg.pSender || !m_callback) return;
  static const std::pair<const wchar_t*, int> kActions[] = {
      {L"btn_acceptsend", 0},    {L"btn_continuesend", 1}, {L"btn_saveas", 2},
      {L"btn_refusereceive", 3}, {L"btn_cancelsend", 4},   {L"btn_cancelreceive", 5}};
  const std::wstring name = msg.pSender->GetName();
  for (const auto& [button, action] : kActions) {
    if (name != button) continue;
    m_callback->OnTransferButton(static_cast<int>(msg.pSender->GetTag()), action);
    return;
  }
}

void CZTChatDlg::OnTransferStarted() {
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
  ShowSidePanel(kSidePanelWidth, kTransferPage);
  FlashChat();
  if (IsMerged()) SetTransferring(true);
}

CContainerUI* CZTChatDlg::GetTransferList() const {
  return m_pcTransferList ? static_cast<CContainerUI*>(m_pcTransferList->GetInterface(L"Container")) : nullptr;
}

void CZTChatDlg::HideTransferPanel() {
  RestoreSidePanel(true);
  if (CControlUI* files = FindControl(L"hor_file")) files->SetVisible(false);
}

// The record and the view get the same time. The links are copied for the record before the view
// gets the modifiable list, and of each action only whether it is kShowInFolder is kept.
void CZTChatDlg::ShowStatusMessageWithLinks(const std::wstring& text, std::vector<ZTTransferNotice>& links, int kind) {
  const double time = chat_dlg::ServerNow();
  if (m_callback) {
    std::vector<ZTChatLink> stored;
    for (const ZTTransferNotice& link : links) {
      stored.push_back({link.start, link.end, link.target, link.action == ZTTransferNotice::kShowInFolder});
    }
    m_callback->SaveRecordLine(kind, time, text, stored);
  }
  if (m_pcShow) {
    m_pcShow->AppendStatusLineWithLinks(text, chat_dlg::DateToSystemTime(time), links, kind);
    m_pcShow->EndDown();
  }
  if (IsMerged()) {
    FlashChat();
    // The transfer mark is left as it is while the transfer page is the selected one.
    if (!(m_pcSwitch && m_pcSwitch->GetCurSel() == kTransferPage)) SetTransferring(false);
    return;
  }
  FlashWindow(m_hWnd, TRUE);
}
