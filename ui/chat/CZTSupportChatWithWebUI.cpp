/*
 * Drives one support conversation between an agent and a visitor: it builds the panel from
 * chat.xml, sends what the agent types or picks, and renders what the visitor, a robot history or
 * the record store delivers. Outgoing text passes through the callback, the record store and the
 * display control, in that order. Pictures not yet on disk are fetched in the background; the
 * finished fetch posts a window message, which MessageHandler turns into OnFetched, and that puts
 * the file where a placeholder stands or appends a new line. Placeholders are found again by
 * character position, so replacing one must keep the text length unchanged. The input and display
 * controls exist once Init has built the layout, which is why most methods test them for null
 * first.
 */
#include "ui/chat/CZTSupportChatWithWebUI.h"

#include <json/json.h>

#include <algorithm>
#include <vector>

#include "foundation/CZTChatFont.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/chat/chat_dlg_helpers.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/webchat/CZTImageCore.h"
#include "ui/webchat/CZTImageDlg.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/ZTEmotionItem.h"
#include "ui/webchat/ZTPictureFetch.h"

using namespace DuiLib;

namespace {

// Shortest pause between two notification sounds in AppendRecordLine, so that a burst of lines
// rings once.
constexpr DWORD kSoundGapMs = 3000;

// Ends in a backslash, so callers append a file name directly.
std::wstring DownloadFolder() { return GetModuleFolder() + L"UserData\\Download\\"; }

// Keeps what follows the last slash, a query part included: "a/b.png?x=1" gives "b.png?x=1". Text
// without a slash comes back whole, and text ending in a slash gives an empty name. SendAnswer
// therefore passes the result through SafeFileName before using it in a path.
std::wstring BaseName(const std::wstring& url) {
  const size_t slash = url.rfind(L'/');
  return slash == std::wstring::npos ? url : url.substr(slash + 1);
}

// Builds a name from the local clock, to the second. The year is wider than its two-digit minimum
// and prints in full: 5 March 2024, 07:08:09 gives "20240305070809.jpg".
std::wstring TimeName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return FormatWStr(L"%02d%02d%02d%02d%02d%02d.jpg", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                    now.wSecond);
}

}  // namespace

CZTSupportChatWithWebUI::CZTSupportChatWithWebUI(CZTChatRecord* store, const std::wstring& visitorId,
                                                 const std::wstring& agentLabel, const std::wstring& visitorName,
                                                 CZTClient* profile, CZTSupportChatWithWebUICallback* callback)
    : m_store(store),
      m_callback(callback),
      m_visitorId(visitorId),
      m_visitorName(visitorName),
      m_agentLabel(agentLabel),
      m_profile(profile) {
  // Without a profile the account stays empty and m_imName is just "kf_". The account has to be
  // read before m_imName and the record viewer's source, which are both built from it.
  if (m_profile) m_account = m_profile->GetAccount();
  m_imName = L"kf_" + m_account;
  m_record = new CZTChatRecordUI;
  m_record->SetSource(m_store, m_account, m_visitorId, m_agentLabel, m_visitorName);
  LoadEmotionList();
}

CZTSupportChatWithWebUI::~CZTSupportChatWithWebUI() {
  // A running fetch can sit in two places, the list and the waiting answer, so both are gone
  // through before the panel goes.
  for (Fetch& fetch : m_fetches) fetch.fetch->Abandon();
  if (m_answer && m_answer->fetch) m_answer->fetch->Abandon();
  // m_filtering holds the result of AddMessageFilter in Init, so a filter that was not registered
  // is not removed.
  if (m_filtering && m_manager) m_manager->RemoveMessageFilter(this);
  // The sentence menu is a shared instance that got this panel as its owner in OpenSentenceMenu;
  // it must not keep the pointer after the panel is gone.
  CZTChatUsuallyInput::Instance().ForgetOwner(this);
  // A viewer the layout took is deleted with it.
  if (m_record && !m_record->GetParent()) delete m_record;
}

void CZTSupportChatWithWebUI::Init(HWND window, int displayWidth, CPaintManagerUI* manager) {
  m_window = window;
  m_manager = manager;
  CDialogBuilder builder;
  // While the layout is parsed, the builder calls CreateControl on this object, which fills
  // m_input and m_show. m_window must be set before this, because CreateControl hands it to both
  // controls.
  m_root = builder.Create(L"chat.xml", nullptr, this, manager);
  if (m_root) {
    Add(m_root);
  } else {
    WriteLog(L"web chat panel layout: " + builder.GetLastError(), L"ui");
  }
  // The filter brings window messages to MessageHandler; without it, finished fetches and the end
  // of a capture would go unnoticed. The flag keeps a second Init from registering twice.
  if (manager && !m_filtering) m_filtering = manager->AddMessageFilter(this);
  if (manager) {
    if (CControlUI* show = manager->FindSubControlByName(this, L"richedit_show")) show->SetMinHeight(250);
    CControlUI* holder = manager->FindSubControlByName(this, L"ver_record");
    // GetInterface gives null when the named control is no container, and the viewer then stays
    // without a parent and is deleted by the destructor.
    auto* box = holder ? static_cast<CContainerUI*>(holder->GetInterface(L"Container")) : nullptr;
    // Once Add succeeds the box owns the viewer, so Create runs only after that.
    if (box && box->Add(m_record)) m_record->Create(window, manager, true);
  }
  CZTChatFont font;
  const std::wstring saved = CZTConfig::GetInstance().GetChatFont();
  // With no saved font, the defaults of CZTChatFont are applied below.
  if (!saved.empty()) font.FromShortText(saved);
  if (m_input) {
    m_input->InitRichEdit();
    // The saved font is written into the control's own format first and then applied; the reverse
    // order would apply the old format.
    font.ToCharFormat(m_input->CharFormat());
    m_input->ApplyDefaultFormat();
  }
  if (m_show) {
    m_show->InitRichEdit();
    font.ToCharFormat(m_show->BodyFormat());
    m_show->SetAutoURLDetect(true);
    // Zero or a negative width leaves the width given by the layout.
    if (displayWidth > 0) m_show->SetFixedWidth(displayWidth);
  }
}

// Called by the layout builder for element names it does not know itself. Null leaves an element
// unhandled. The two controls made here go into the layout's control tree, so m_input and m_show
// are plain pointers that the destructor does not delete.
CControlUI* CZTSupportChatWithWebUI::CreateControl(LPCTSTR pstrClass) {
  const std::wstring name = pstrClass ? pstrClass : L"";
  if (name == L"ZTInputRichEdit") {
    const std::wstring folder = GetModuleFolder() + L"UserData\\Image\\";
    CreateDirectories(folder);
    m_input = new CZTInputRichEditUI(m_window, folder, this);
    return m_input;
  }
  if (name == L"ZTShowRichEdit") {
    m_show = new CZTShowRichEditUI(m_window, L"", this);
    return m_show;
  }
  return nullptr;
}

// Sends, stored records and headers of arriving pictures read these fields at the moment they run,
// so the change applies to what follows, not to lines already shown.
void CZTSupportChatWithWebUI::SetVisitor(const std::wstring& id, const std::wstring& name) {
  m_visitorId = id;
  m_visitorName = name;
}

std::wstring CZTSupportChatWithWebUI::Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}

double CZTSupportChatWithWebUI::Now() const { return chat_dlg::ServerNow(); }

// Picture shown while a download runs. When the skin brings none of its own, the failure picture
// stands in.
std::wstring CZTSupportChatWithWebUI::WaitingPicture() {
  const std::wstring own = GetModuleFolder() + L"skin\\defaultimage.png";
  return FileExists(own) ? own : FailedPicture();
}

std::wstring CZTSupportChatWithWebUI::FailedPicture() { return GetModuleFolder() + L"icon\\image.bmp"; }

// Turns an emotion marker into a picture file, first through the emotion list and then by taking
// the word inside the marker as a file name: "[smile]" leads to "emotion\smile.gif". An empty
// result means that there is no picture for the marker. ParseWebMessage receives this method as
// its lookup.
ZTEmotionPicture CZTSupportChatWithWebUI::EmotionOf(const std::wstring& marker) {
  ZTEmotionPicture picture;
  if (const ZTEmotionItem* item = EmotionList().FindByValue(marker)) {
    picture.name = marker;
    picture.path = EmotionPicturePath(*item);
  } else {
    // Drops the first and last character, whatever they are; a marker shorter than two characters
    // gives an empty word and is refused below.
    const std::wstring word = marker.size() >= 2 ? marker.substr(1, marker.size() - 2) : std::wstring();
    // A word from outside names a file only when it cannot leave the folder.
    if (word.empty() || SafeFileName(word) != word || word.find(L"..") != std::wstring::npos) return {};
    picture.name = word + L".gif";
    picture.path = GetModuleFolder() + L"emotion\\" + picture.name;
  }
  // Applies to both ways above: a listed emotion whose file is gone also counts as unknown.
  if (!FileExists(picture.path)) return {};
  return picture;
}

// ---- The agent's own lines ------------------------------------------------------------------

void CZTSupportChatWithWebUI::AppendOwnHeader(double time) {
  if (!m_show) return;
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(time);
  m_show->AppendHeaderLine(Text(L"SupportChatWithWebDlg", L"I", L"我"), kOwnColor, &at);
}

// Stores one line under the current account and visitor, or nothing when there is no store. The
// type is 1 from the sending and status methods and 2 from RenderMessage.
void CZTSupportChatWithWebUI::AddRecord(int type, double time, const std::wstring& text,
                                        const std::vector<ZTChatImage>& pictures) {
  if (m_store) m_store->AddRecord(m_account, m_visitorId, type, time, text, L"", pictures, m_visitorName, L"");
}

// Swaps exactly one character for a picture, so the text length and later positions stay as they
// are. In "ab c" with position 2 the blank is taken out and the picture put in its place, and "c"
// remains at 3. The caller must have put a character there first; a position outside the text is
// ignored.
void CZTSupportChatWithWebUI::PutPicture(long pos, const std::wstring& path) {
  if (!m_show || pos < 0 || pos >= m_show->GetTextLength()) return;
  m_show->SetSel(pos, pos + 1);
  m_show->ReplaceSel(L"", false);
  if (!path.empty() && m_show->InsertImage(path.c_str(), pos)) return;
  // The failure picture is the second choice, and it is not tried again when it was the one asked
  // for.
  if (path != FailedPicture() && m_show->InsertImage(FailedPicture().c_str(), pos)) return;
  // Nothing could be shown: a plain mark keeps the place.
  m_show->SetSel(pos, pos);
  m_show->ReplaceSel(L"\u25A1", false);
}

void CZTSupportChatWithWebUI::SendInput() {
  if (!m_input) return;
  const double time = Now();
  m_input->SetFocus();
  // Text and pictures are both read before the control is cleared, since the picture positions
  // refer to this text.
  const std::wstring text = m_input->GetText();
  if (text.empty()) return;
  std::vector<ZTChatImage> pictures;
  // On failure the input is left as it was, so the agent's text is not lost.
  if (!m_input->GetContent(GetModuleFolder(), m_account.empty() ? m_account : m_account + L"\\", pictures)) return;
  m_input->SetText(L"");
  if (m_callback) {
    std::wstring out = text;
    // Picture positions refer to the original text, while each inserted marker pushes the rest
    // along. With the text "hi" plus two blanks, emotions at 2 and 3 and the marker "[a]", the
    // first goes in at 2 and the second at 3 + 3 = 6, giving "hi[a] [a] ". This relies on the
    // pictures being in ascending order.
    size_t offset = 0;
    for (ZTChatImage& picture : pictures) {
      const size_t at = static_cast<size_t>(picture.m_position) + offset;
      // Inserting past the end of a std::wstring throws, so a position beyond the text ends the
      // loop.
      if (at >= out.size()) break;
      if (picture.m_kind == ZTChatImage::kBuiltInEmotion) {
        const ZTEmotionItem* item = EmotionList().FindByIcon(picture.m_fileName);
        // An emotion missing from the list is named after its file without the four-character
        // ending: "smile.gif" becomes "[smile]". A name shorter than four characters becomes "[]".
        std::wstring insert = item ? item->value
                                   : L"[" + picture.m_fileName.substr(0, picture.m_fileName.size() >= 4
                                                                               ? picture.m_fileName.size() - 4
                                                                               : 0) +
                                         L"]";
        out.insert(at, insert);
        offset += insert.size();
      } else if (picture.m_kind == ZTChatImage::kPictureFile) {
        std::wstring result;
        m_callback->UploadPicture(picture.m_path, picture.m_fileName, result);
        while (!out.empty() && (out.back() == L' ' || out.back() == L'\t')) out.pop_back();
      }
    }
    // A message made of nothing but picture files has been trimmed to nothing by now; no text goes
    // out, yet the record is still stored with its pictures.
    if (!out.empty()) m_callback->SendChatText(m_visitorId, m_visitorName, out);
    AddRecord(1, time, text, pictures);
  }
  if (!m_show) return;
  AppendOwnHeader(time);
  // Taken after the header and before the body, so that picture positions counted from the start
  // of the text can be added to it.
  const long start = m_show->GetTextLength();
  m_show->AppendBodyText(text);
  // Unlike in the sent text, no running offset is needed: PutPicture replaces one character by
  // one.
  for (const ZTChatImage& picture : pictures) PutPicture(start + picture.m_position, picture.m_path);
  m_show->EndDown();
  m_input->ResetPictureState();
}

// Sends without showing or storing anything; callers that want either must do it themselves.
void CZTSupportChatWithWebUI::SendText(const std::wstring& text) {
  if (m_callback) m_callback->SendChatText(m_visitorId, m_visitorName, text);
}

void CZTSupportChatWithWebUI::SendLink(const std::wstring& url, const std::wstring& text) {
  if (m_callback) m_callback->SendChatText(m_visitorId, m_visitorName, L"<a href=\"" + url + L"\">" + text + L"</a>");
  if (m_input) m_input->ResetPictureState();
}

// The line is stored even when there is no display control, and under the same type as the agent's
// own text.
void CZTSupportChatWithWebUI::AppendStatus(const std::wstring& text, int kind) {
  const double time = Now();
  if (m_show) m_show->AppendStatusLine(text, chat_dlg::DateToSystemTime(time), kind);
  AddRecord(1, time, text, {});
}

void CZTSupportChatWithWebUI::AppendText(const std::wstring& text) {
  if (m_show) m_show->AppendBodyText(text);
}

void CZTSupportChatWithWebUI::PasteToInput() {
  if (!m_input) return;
  m_input->PasteFromClipboard();
  m_input->SetFocus();
}

void CZTSupportChatWithWebUI::FocusInput() {
  if (m_input) m_input->SetFocus();
}

int CZTSupportChatWithWebUI::GetDisplayWidth() const { return m_show ? m_show->GetWidth() : 0; }

void CZTSupportChatWithWebUI::ShowChatFrame(bool show) {
  if (m_callback) m_callback->ShowChatFrame(show);
}

// Sends a ready-made sentence straight from the menu, leaving whatever is being typed in the input
// alone. It is stored only if there was a callback to send it, but shown in either case.
void CZTSupportChatWithWebUI::OnSentenceChosen(const std::wstring& text) {
  const double time = Now();
  if (m_callback) {
    m_callback->SendChatText(m_visitorId, m_visitorName, text);
    AddRecord(1, time, text, {});
  }
  if (m_show) {
    AppendOwnHeader(time);
    m_show->AppendBodyText(text);
    m_show->EndDown();
  }
  if (m_input) m_input->ResetPictureState();
}

void CZTSupportChatWithWebUI::OnEmotionChosen(const std::wstring& picturePath) {
  if (!m_input) return;
  long start = 0, end = 0;
  m_input->GetSel(start, end);
  // A negative start means there is no usable selection, and the picture goes to the end.
  // Otherwise the selected text is removed and the picture takes its place.
  if (start < 0) {
    start = m_input->GetTextLength();
  } else {
    m_input->ReplaceSel(L"", false);
  }
  m_input->InsertImage(picturePath.c_str(), start);
  m_input->SetFocus();
  if (m_callback) m_callback->FocusChatWindow();
}

// Flips the stored setting that StartCapture reads; clicks from menus with another id are ignored.
void CZTSupportChatWithWebUI::OnMenuItemClick(int menuId, int) {
  if (menuId == kCaptureMenu) CZTConfig::GetInstance().SetHideChatDlg(!CZTConfig::GetInstance().IsHideChatDlg());
}

// ---- Screen capture -----------------------------------------------------------------------

void CZTSupportChatWithWebUI::OnCaptureClick(TNotifyUI& msg) {
  const RECT button = msg.pSender->GetPos();
  // One button serves two purposes: its left 25 pixels start a capture, the rest opens the option
  // menu. With the left edge at 100, a click at 124 captures and one at 125 opens the menu.
  if (msg.ptMouse.x - button.left < 25) {
    StartCapture();
    return;
  }
  ZTMenuItemInfo item(0, Text(L"ChatDlg", L"Hide_ChatDlg", L"截图时隐藏聊天窗口"));
  item.checked = CZTConfig::GetInstance().IsHideChatDlg();
  POINT at{button.left + 24, button.bottom + 7};
  // The button's position is relative to the window, while the menu is placed on the screen.
  ClientToScreen(m_window, &at);
  auto* menu = new CZTMenuDlg(kCaptureMenu, nullptr, this, false, false);
  menu->Popup(m_window, at.x, at.y, 150, {item}, true);
}

std::wstring CZTSupportChatWithWebUI::CaptureCommandLine(DWORD majorVersion) const {
  // The program is quoted: the folder may hold blanks ("C:\Program Files\...").
  const std::wstring tool = majorVersion < 10 ? L"grabshot.exe\"" : L"tracepost.exe\" -Proxy=grabshot.exe ";
  return L"\"" + GetModuleFolder() + tool + L" -w=" + std::to_wstring(reinterpret_cast<uintptr_t>(m_window));
}

void CZTSupportChatWithWebUI::StartCapture() {
  const std::wstring command = CaptureCommandLine(chat_dlg::WindowsMajorVersion());
  PROCESS_INFORMATION process{};
  if (!chat_dlg::StartTool(command, &process)) {
    WriteLog(L"web chat: the screenshot tool did not start: " + command + L", error " + std::to_wstring(GetLastError()),
             L"ui");
    return;
  }
  // The thread handle is not used. The process handle is kept a little longer, because the wait
  // below may need it.
  CloseHandle(process.hThread);
  // With the frame left visible there is nothing to restore, so nobody waits for the tool.
  if (!CZTConfig::GetInstance().IsHideChatDlg()) {
    CloseHandle(process.hProcess);
    return;
  }
  // Hidden before the wait is set up, so that the message that shows the frame again comes after
  // the hiding.
  ShowChatFrame(false);
  // The wait tells the window's thread, which shows the frame again: the frame is not touched
  // from the waiting thread.
  if (!chat_dlg::PostWhenProcessEnds(process.hProcess, m_window, kCaptureEndedMessage)) {
    // No wait was started, so the handle is closed here and the frame is shown at once; otherwise
    // it would stay hidden.
    CloseHandle(process.hProcess);
    ShowChatFrame(true);
  }
}

void CZTSupportChatWithWebUI::OpenPictureViewer(int width, int height, const RECT& screenRect,
                                                const std::wstring& path, bool animated) {
  auto* viewer = new CZTImageDlg(width, height, screenRect, path, animated);
  viewer->CreateWithStyle(m_window, L"");
}

// The last argument is the display position of a waiting picture where ShowRobotEntry makes the
// same call; -1 says that no placeholder belongs to this download.
void CZTSupportChatWithWebUI::OnLinkClicked(std::wstring target, std::wstring secondText) {
  if (m_callback) m_callback->DownloadFile(target, secondText, -1);
}

void CZTSupportChatWithWebUI::ToggleRecordView() {
  // Runs on opening and on closing alike, so the viewer is at its last page whenever it appears.
  if (m_record) m_record->ShowLastPage();
  if (m_manager) {
    // Border and viewer get the new state, and m_recordView is flipped afterwards, so flag and
    // controls agree once the method ends.
    for (const wchar_t* name : {L"ver_border", L"ver_record"}) {
      if (CControlUI* control = m_manager->FindSubControlByName(this, name)) control->SetVisible(!m_recordView);
    }
  }
  m_recordView = !m_recordView;
}

void CZTSupportChatWithWebUI::OpenEmotionPicker(CControlUI* button) {
  RECT window{};
  GetWindowRect(m_window, &window);
  // For a window at 100 and a button from 40 to 70, x below is 100 + 40 + 70 - 20 = 190.
  const RECT b = button->GetPos();
  // As the picker expects its anchor: not the button's centre.
  const int x = window.left + b.left + b.right - b.left / 2;
  const int y = window.top + b.top;
  auto* picker = new CZTEmotionDlg(x, y, m_profile, this, false);
  picker->Create(m_window, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
  picker->ShowWindow(true);
}

void CZTSupportChatWithWebUI::OpenSentenceMenu(CControlUI* button) {
  const RECT b = button->GetPos();
  POINT point{b.left - 5, b.bottom - 5};
  ClientToScreen(m_window, &point);
  // The menu is shared, so the owner is set before it opens; the chosen sentence then comes back
  // to this panel's OnSentenceChosen.
  CZTChatUsuallyInput::Instance().SetOwner(this);
  CZTChatUsuallyInput::Instance().ShowMenu(m_window, point, true);
}

// Dispatches clicks by control name, ignoring case. The names must match those in chat.xml; other
// notifications are dropped.
void CZTSupportChatWithWebUI::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (EqualNoCase(name, L"btn_send")) {
    SendInput();
  } else if (EqualNoCase(name, L"btn_setence")) {
    OpenSentenceMenu(msg.pSender);
  } else if (EqualNoCase(name, L"btn_settings")) {
    CZTChatUsuallyInput::Instance().OpenEditor(m_window, true);
  } else if (EqualNoCase(name, L"btn_record")) {
    ToggleRecordView();
  } else if (EqualNoCase(name, L"btn_screenshots")) {
    OnCaptureClick(msg);
  } else if (EqualNoCase(name, L"btn_emotion")) {
    OpenEmotionPicker(msg.pSender);
  } else if (name.size() >= 5) {
    // Buttons with one of these four prefixes belong to the record viewer, which gets the
    // notification unchanged.
    const std::wstring head = name.substr(0, 5);
    if ((EqualNoCase(head, L"btn_f") || EqualNoCase(head, L"btn_p") || EqualNoCase(head, L"btn_n") ||
         EqualNoCase(head, L"btn_l")) &&
        m_record) {
      m_record->OnNotify(msg);
    }
  }
}

// ---- What arrives -------------------------------------------------------------------------

void CZTSupportChatWithWebUI::ShowMessage(const std::wstring& sender, const std::wstring& text, double time,
                                          bool noSave) {
  // A message counts as the agent's own when its sender is exactly "kf_" plus the account.
  RenderMessage(sender, text, sender == m_imName, time, noSave);
}

void CZTSupportChatWithWebUI::RenderMessage(const std::wstring& sender, const std::wstring& text, bool own,
                                            double time, bool noSave) {
  // Without a display control the message is neither stored nor fetched.
  if (!m_show) return;
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(time);
  const std::wstring header = own ? Text(L"SupportChatWithWebDlg", L"I", L"我") : sender;
  const COLORREF color = own ? kOwnColor : kVisitorColor;
  // Parsing decides the form, and each form below writes its own header. A message without content
  // can thus leave without a trace in the display.
  const ZTWebMessage message = ParseWebMessage(text, &CZTSupportChatWithWebUI::EmotionOf);
  switch (message.form) {
    case ZTWebMessage::kNothing:
      WriteLog(L"web chat: a picture or file message without its address is not shown", L"ui");
      return;
    case ZTWebMessage::kText: {
      m_show->AppendHeaderLine(header, color, &at);
      const long start = m_show->GetTextLength();
      m_show->AppendBodyText(message.text);
      std::vector<ZTChatImage> pictures;
      for (const ZTWebMessage::Emotion& emotion : message.emotions) {
        m_show->InsertImage(emotion.path.c_str(), start + emotion.position);
        ZTChatImage picture;
        picture.m_kind = ZTChatImage::kBuiltInEmotion;
        picture.m_fileName = emotion.name;
        picture.m_path = emotion.path;
        picture.m_position = emotion.position;
        pictures.push_back(std::move(picture));
      }
      if (!noSave) AddRecord(2, time, message.text, pictures);
      break;
    }
    case ZTWebMessage::kPicture: {
      m_pictureName = message.name;
      m_url = message.url;
      m_localPath = DownloadFolder() + message.name;
      // A file already in the download folder under this name is shown directly instead of being
      // fetched again.
      const bool fetch = !FileExists(m_localPath);
      m_show->AppendHeaderLine(header, color, &at);
      // Two blanks are appended and the picture goes between them: at length 10 the blanks take 10
      // and 11, and the picture is inserted at 11. This position is also where the fetched file
      // will replace the waiting picture.
      const long pos = m_show->GetTextLength() + 1;
      m_show->AppendBodyText(L"  ");
      if (!m_show->InsertImage((fetch ? WaitingPicture() : m_localPath).c_str(), pos)) {
        // The mark takes one character like the picture would, so the later replacement still
        // finds something at this position.
        m_show->SetSel(pos, pos);
        m_show->ReplaceSel(L"\u25A1", false);
      }
      if (!noSave) {
        ZTChatImage picture;
        picture.m_fileName = message.name;
        AddRecord(2, time, L"", {picture});
      }
      // Must come after the placeholder is in the text: if the fetch cannot start, StartFetch
      // replaces it at once.
      if (fetch) StartFetch(Fetch::kPlaceholder, message.url, m_localPath, pos, time);
      break;
    }
    case ZTWebMessage::kWeChat: {
      // The logged text is cut to 300 characters; substr accepts shorter text as it is.
      WriteLog(L"web chat: WeChat picture " + text.substr(0, 300), L"ui");
      m_url = message.url;
      m_pictureName = TimeName();
      // OnPictureDownloaded recognises these pictures by "wx" and ".jpg" in the path, so a change
      // of folder or ending has to be made there too.
      m_localPath = DownloadFolder() + L"wx\\" + m_pictureName;
      if (!noSave) {
        ZTChatImage picture;
        picture.m_fileName = m_pictureName;
        AddRecord(2, time, L"", {picture});
      }
      // The position is unused for this kind, because no placeholder was written.
      StartFetch(Fetch::kWeChat, message.url, m_localPath, 0, time);
      return;  // the line comes with the picture
    }
    case ZTWebMessage::kFile: {
      m_url = message.url;
      m_pictureName = message.name;
      m_localPath = DownloadFolder() + message.name;
      m_show->AppendHeaderLine(header, color, &at);
      std::vector<ZTTransferNotice> links;
      std::wstring line;
      if (!FileExists(m_localPath)) {
        line = FormatWStr(L"对方向您发送文件 %s", message.name.c_str()) + L"  ";
        ZTTransferNotice link;
        // The address and the file name are the pair that OnLinkClicked passes on to DownloadFile.
        link.target = message.url;
        link.secondText = message.name;
        link.download = 1;
        link.start = static_cast<int32_t>(line.size()) + 1;
        line += L"下载";
        link.end = static_cast<int32_t>(line.size()) + 1;
        links.push_back(link);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        m_show->AppendStatusLineWithLinks(line, now, links, CZTShowRichEditUI::kOk);
        // Flashing is meant for a file that still has to be downloaded, and only when chats have
        // windows of their own.
        if (!CZTConfig::GetInstance().IsMergeChatDlg() && m_window) FlashWindow(m_window, TRUE);
      } else {
        line = message.name + L"\r\n";
        ZTTransferNotice open;
        open.target = m_localPath;
        open.action = ZTTransferNotice::kOpen;
        // Link ranges are measured while the line grows, with the end just past the last
        // character. For "a.txt" the line is 7 long after the line break, so the first link covers
        // 7 to 11, and after two blanks the second covers 13 to 18. Changing a caption needs no
        // other change.
        open.start = static_cast<int32_t>(line.size());
        line += L"打开文件";
        open.end = static_cast<int32_t>(line.size());
        line += L"  ";
        ZTTransferNotice folder;
        folder.target = m_localPath;
        folder.action = ZTTransferNotice::kShowInFolder;
        folder.start = static_cast<int32_t>(line.size());
        line += L"打开文件夹";
        folder.end = static_cast<int32_t>(line.size());
        links = {open, folder};
        m_show->AppendStatusLineWithLinks(line, at, links, 0);
      }
      if (!noSave) {
        ZTChatImage file;
        // Here the record keeps the full local path under kind 3, whereas the picture forms store
        // the bare file name.
        file.m_kind = 3;
        file.m_fileName = m_localPath;
        AddRecord(2, time, L"", {file});
      }
      break;
    }
  }
  // With noSave the display is not scrolled, which leaves that to the caller.
  if (!noSave) m_show->EndDown();
}

// Shows a fetched WeChat picture as a complete new line, since RenderMessage wrote none for it.
// The time is that of the message, not of the download.
void CZTSupportChatWithWebUI::OnPictureDownloaded(const std::wstring& localPath, double time) {
  if (localPath.find(L".jpg") != std::wstring::npos && localPath.find(L"wx") != std::wstring::npos) {
    // A WeChat picture is written again as the imaging kit saves JPEG (what the visitor's side
    // sent may carry more than the picture); a file that is no JPEG is left as it came.
    CZTImageCore picture;
    if (picture.Load(localPath) && picture.GetImageType() == imaging::kFormatJpeg && !picture.SaveJpeg(localPath)) {
      WriteLog(L"web chat: the WeChat picture " + localPath + L" could not be saved again", L"ui");
    }
  }
  if (!m_show) return;
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(time);
  m_show->AppendHeaderLine(m_visitorName, kVisitorColor, &at);
  const long start = m_show->GetTextLength();
  // One blank for PutPicture to replace.
  m_show->AppendBodyText(L" ");
  PutPicture(start, localPath);
  m_show->SetSelNone();
  m_show->EndDown();
}

void CZTSupportChatWithWebUI::AppendRecordLine(double time, const std::wstring& text, const std::wstring&,
                                               const std::vector<ZTChatImage>& pictures, const std::wstring& title) {
  if (!m_show) return;
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(time);
  m_show->AppendHeaderLine(title, RGB(0, 0, 0), &at);
  const long start = m_show->GetTextLength();
  m_show->AppendBodyText(text);
  if (pictures.empty()) {
    // Only a line without pictures rings. After a sound at tick 10000, a line at 13000 stays
    // silent and one at 13001 rings again. The subtraction is unsigned, so it holds when the tick
    // counter wraps; the flag lets the first line ring whatever the counter says.
    if (CZTConfig::GetInstance().GetChatVoiceRemind() &&
        (!m_soundPlayed || GetTickCount() - m_lastSound > kSoundGapMs)) {
      PlayNotifySound(true);
      m_lastSound = GetTickCount();
      m_soundPlayed = true;
    }
    m_show->EndDown();
    return;
  }
  for (const ZTChatImage& picture : pictures) {
    const long p = start + picture.m_position;
    if (picture.m_kind == ZTChatImage::kBuiltInEmotion && picture.m_present) {
      m_show->InsertImage((GetModuleFolder() + L"emotion\\" + SafeFileName(picture.m_fileName)).c_str(), p);
      continue;
    }
    // Other pictures start out as the failure picture, which remains if no file ever arrives.
    PutPicture(p, FailedPicture());
    m_show->SetSelNone();
    // Remembers where the placeholder stands under the picture's position in its own text;
    // ReplaceImageByKey is called with that number.
    m_imagePositions[picture.m_position] = p;
  }
}

void CZTSupportChatWithWebUI::ReplaceImageByKey(const std::wstring& localPath, int key) {
  auto it = m_imagePositions.find(key);
  if (it == m_imagePositions.end()) {
    WriteLog(L"it == m_mapImagePosition.end()", L"ui");
    return;
  }
  const long position = it->second;
  // An entry serves once: it is removed before the length check, so a second call with the same
  // key is logged and changes nothing.
  m_imagePositions.erase(it);
  if (!m_show || m_show->GetTextLength() < position) {
    WriteLog(L"m_pcShow->GetTextLength() < iNewPosition", L"ui");
    return;
  }
  PutPicture(position, localPath);
  m_show->SetSelNone();
  m_show->EndDown();
}

// Does not scroll, unlike ReplaceImageByKey, so a picture arriving late does not pull the reader
// to the end.
void CZTSupportChatWithWebUI::ReplaceImageAt(const std::wstring& localPath, long position) {
  // The one character there (the placeholder) gives way to the picture, so that nothing after it
  // moves: later placeholders keep their places.
  if (!m_show || position < 0 || position >= m_show->GetTextLength()) return;
  PutPicture(position, localPath);
}

// Shown with the local clock and not stored, in contrast to AppendStatus.
void CZTSupportChatWithWebUI::AppendLinkStatus(const std::wstring& text, std::vector<ZTTransferNotice>& links,
                                               int kind) {
  if (!m_show) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  m_show->AppendStatusLineWithLinks(text, now, links, kind);
  m_show->EndDown();
}

// Takes a JSON object with Base64 text under "text" and an array of Base64 image elements under
// "image". Without pictures the answer is sent and shown at once. With pictures it is kept in
// m_answer until they are fetched, and OnAnswerPicturesReady then sends it with the time of that
// moment instead of the one given here.
void CZTSupportChatWithWebUI::SendAnswer(const std::string& answer, double time) {
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(answer, root) || !root.isObject()) {
    WriteLog(L"web chat: an answer that is no JSON object is dropped", L"ui");
    return;
  }
  if (m_answer) {
    // One answer at a time: the one still waiting for its pictures is shown without them.
    OnAnswerPicturesReady();
  }
  auto pending = std::make_unique<Answer>();
  const Json::Value& text = root["text"];
  // A missing text or one that is no string counts as empty, and the answer goes on.
  pending->text = Utf8ToWide(Base64DecodeString(text.isString() ? text.asString() : std::string()));
  const Json::Value& images = root["image"];
  std::vector<ZTPictureFetch::Item> items;
  if (images.isArray()) {
    for (const Json::Value& image : images) {
      if (!image.isString()) continue;
      const std::wstring element = Utf8ToWide(Base64DecodeString(image.asString()));
      // The address runs from the first "http" to the last closing quote of the tag. Elements
      // lacking either, or having them in the wrong order, are skipped.
      const size_t start = element.find(L"http");
      const size_t end = element.rfind(L"\" />");
      if (start == std::wstring::npos || end == std::wstring::npos || end <= start) continue;
      ZTChatImage picture;
      picture.m_extra = element.substr(start, end - start);
      picture.m_fileName = SafeFileName(BaseName(picture.m_extra));
      picture.m_path = DownloadFolder() + picture.m_fileName;
      // Every picture is placed at the end of the text, so they share one position;
      // OnAnswerPicturesReady spreads them out.
      picture.m_position = static_cast<int>(pending->text.size());
      picture.m_kind = ZTChatImage::kPictureFile;
      ZTPictureFetch::Item item;
      // Taken before the picture is pushed, so the id equals its index in the list.
      item.id = pending->pictures.size();
      item.url = picture.m_extra;
      item.path = picture.m_path;
      items.push_back(std::move(item));
      pending->pictures.push_back(std::move(picture));
    }
  }
  if (!pending->pictures.empty()) {
    CreateDirectories(DownloadFolder());
    pending->fetch = ZTPictureFetch::Start(std::move(items), m_window, kPictureFetchedMessage);
    // The answer must be in m_answer before the next line, because OnAnswerPicturesReady works on
    // that member. If no fetch could be started, it goes out right away.
    m_answer = std::move(pending);
    if (!m_answer->fetch) OnAnswerPicturesReady();
    return;
  }
  if (m_callback) m_callback->SendChatText(m_visitorId, m_visitorName, pending->text);
  AddRecord(1, time, pending->text, {});
  if (m_show) {
    AppendOwnHeader(time);
    m_show->AppendBodyText(pending->text);
    m_show->EndDown();
  }
  if (m_input) m_input->ResetPictureState();
}

// Finishes the waiting answer, whether its pictures are there or not: OnFetched calls it when the
// fetch is done, SendAnswer when a newer answer arrives or no fetch started.
void CZTSupportChatWithWebUI::OnAnswerPicturesReady() {
  if (!m_answer) return;
  // Moved out first, so m_answer is already empty while the callback runs and the answer cannot be
  // sent twice.
  std::unique_ptr<Answer> answer = std::move(m_answer);
  if (answer->fetch) answer->fetch->Abandon();
  const double time = LocalDateValueNow();
  if (m_callback) {
    m_callback->SendChatText(m_visitorId, m_visitorName, answer->text);
    AddRecord(1, time, answer->text, answer->pictures);
  }
  if (m_show) {
    AppendOwnHeader(time);
    const long start = m_show->GetTextLength();
    std::wstring body = answer->text;
    // One blank for each picture to stand on.
    body.append(answer->pictures.size(), L' ');
    m_show->AppendBodyText(body);
    // The pictures share one position, so n moves each to its own blank. For "hello" with two
    // pictures the body has 7 characters and they go to 5 and 6.
    long n = 0;
    for (const ZTChatImage& picture : answer->pictures) {
      // OnFetched deletes the file of a failed item, so a missing file here means the failure
      // picture.
      PutPicture(start + picture.m_position + n, FileExists(picture.m_path) ? picture.m_path : FailedPicture());
      ++n;
    }
    m_show->EndDown();
  }
  if (m_input) m_input->ResetPictureState();
}

// Shows one robot history entry with its pictures and links. The display control must exist;
// ShowRobotHistory checks that before calling.
void CZTSupportChatWithWebUI::ShowRobotEntry(const ZTRobotHistoryEntry& entry) {
  const std::wstring sayer = Utf8ToWide(entry.sayer);
  const ZTRobotTime read = ParseRobotTime(entry.time);
  SYSTEMTIME at{};
  at.wYear = static_cast<WORD>(read.year);
  at.wMonth = static_cast<WORD>(read.month);
  at.wDay = static_cast<WORD>(read.day);
  at.wHour = static_cast<WORD>(read.hour);
  at.wMinute = static_cast<WORD>(read.minute);
  at.wSecond = static_cast<WORD>(read.second);
  ZTRobotContent content = ParseRobotContent(entry.content);
  // Content that cannot be parsed is left out before a header is written.
  if (!content.parsed) return;
  // A visitor's name has "u" first and an underscore third: "u1_abc" matches, "robot" does not.
  const bool visitor = sayer.size() >= 3 && sayer[0] == L'u' && sayer[2] == L'_';
  m_show->AppendHeaderLine(sayer, visitor ? kVisitorColor : kOwnColor, &at);
  const long start = m_show->GetTextLength();
  m_show->AppendBodyText(content.text);
  // Each picture takes a character of its own: inserted from the last one back, each lands at
  // its place in the text, and what follows a picture moves on by the pictures before it.
  std::vector<std::wstring> paths;
  std::vector<bool> fetch;
  for (const ZTRobotContent::Picture& picture : content.pictures) {
    const std::wstring local = DownloadFolder() + picture.name;
    // Kept in step with paths by index, since the download loop at the end needs to know which
    // pictures are still missing.
    fetch.push_back(!FileExists(local));
    paths.push_back(fetch.back() ? WaitingPicture() : local);
  }
  for (size_t i = content.pictures.size(); i > 0; --i) {
    m_show->InsertImage(paths[i - 1].c_str(), start + content.pictures[i - 1].position);
  }
  // Turns a position in the plain text into one in the display by adding the pictures at or before
  // it. With pictures at 2 and 5, a link from 5 to 8 becomes start + 7 to start + 10.
  auto shift = [&](int position) {
    long before = 0;
    for (const ZTRobotContent::Picture& picture : content.pictures) before += picture.position <= position ? 1 : 0;
    return static_cast<int32_t>(start + position + before);
  };
  std::vector<ZTTransferNotice> links;
  for (const ZTRobotContent::Link& link : content.links) {
    ZTTransferNotice notice;
    notice.target = link.target;
    notice.action = ZTTransferNotice::kOpen;
    notice.start = shift(link.start);
    notice.end = shift(link.end);
    links.push_back(std::move(notice));
  }
  if (!links.empty()) m_show->MarkLinkRanges(links);
  // Downloads begin after all insertions, when positions are final. The picture with index i has i
  // pictures before it, so those at 2 and 5 stand at start + 2 and start + 6. This needs the
  // pictures to be in text order.
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    if (fetch[i] && m_callback) {
      m_callback->DownloadFile(content.pictures[i].src, content.pictures[i].name,
                               static_cast<int>(start + content.pictures[i].position + static_cast<long>(i)));
    }
  }
}

// Shows the robot's part of the conversation, closes it with a divider if there was one, and then
// greets the visitor. The greeting goes out even when the history is empty.
void CZTSupportChatWithWebUI::ShowRobotHistory(const std::vector<ZTRobotHistoryEntry>& entries) {
  if (m_show) {
    for (const ZTRobotHistoryEntry& entry : entries) ShowRobotEntry(entry);
    if (!entries.empty()) m_show->AppendCenteredLine(L"\n----    以上为机器人聊天记录    ----\n");
  }
  const std::wstring greeting = L"客服 [工号 " + (m_profile ? m_profile->work_num : std::wstring()) + L"] 很高兴为您服务!";
  if (m_input) {
    // Going through the input lets SendInput show and store the greeting as well; SendText below
    // merely sends it.
    m_input->SetText(greeting.c_str());
    SendInput();
  } else {
    SendText(greeting);
  }
}

void CZTSupportChatWithWebUI::ClearDisplay() {
  if (m_show) m_show->SetText(L"");
  m_imagePositions.clear();
  // Positions held by running fetches refer to the text just cleared. The new number makes
  // OnFetched drop their results instead of replacing characters in newer text.
  ++m_generation;
}

// ---- Fetching -----------------------------------------------------------------------------

void CZTSupportChatWithWebUI::StartFetch(Fetch::Kind kind, const std::wstring& url, const std::wstring& path,
                                         long position, double time) {
  const size_t cut = path.rfind(L'\\');
  if (cut != std::wstring::npos) CreateDirectories(path.substr(0, cut + 1));
  // Removes an earlier file of that name, so that what is found there afterwards comes from this
  // fetch.
  DeleteFileW(path.c_str());
  ZTPictureFetch::Item item;
  item.url = url;
  item.path = path;
  Fetch fetch;
  fetch.kind = kind;
  fetch.position = position;
  fetch.time = time;
  // Ties the position to the present content of the display; see ClearDisplay.
  fetch.generation = m_generation;
  fetch.fetch = ZTPictureFetch::Start({item}, m_window, kPictureFetchedMessage);
  if (!fetch.fetch) {
    // The placeholder would otherwise wait for a picture that cannot come. For a WeChat picture
    // nothing has been shown yet, so there is nothing to replace.
    if (kind == Fetch::kPlaceholder) ReplaceImageAt(FailedPicture(), position);
    return;
  }
  m_fetches.push_back(std::move(fetch));
}

// Runs on the window's thread for messages of the window. Messages other than the two used here
// leave bHandled untouched and take their normal way.
LRESULT CZTSupportChatWithWebUI::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
  if (uMsg == kCaptureEndedMessage) {
    bHandled = true;
    // Counterpart of the hiding in StartCapture.
    ShowChatFrame(true);
    return 0;
  }
  if (uMsg != kPictureFetchedMessage) return 0;
  bHandled = true;
  // The message parameters are not read, so OnFetched asks every fetch for finished items.
  OnFetched();
  return 0;
}

void CZTSupportChatWithWebUI::OnFetched() {
  // Each fetch ends in its own time; a later one may be done first.
  for (size_t i = 0; i < m_fetches.size();) {
    Fetch& fetch = m_fetches[i];
    std::vector<ZTPictureFetch::Item> done = fetch.fetch->TakeFinished();
    for (const ZTPictureFetch::Item& item : done) {
      // The display was cleared since this fetch began, so its result is not shown; the file stays
      // on disk.
      if (fetch.generation != m_generation) continue;
      if (fetch.kind == Fetch::kPlaceholder) {
        // A leftover of a failed download would pass the FileExists test in RenderMessage and be
        // shown as the picture next time.
        if (!item.ok) DeleteFileW(item.path.c_str());
        ReplaceImageAt(item.ok ? item.path : FailedPicture(), fetch.position);
      } else if (fetch.kind == Fetch::kWeChat) {
        // A WeChat picture that does not arrive is never shown.
        if (item.ok) OnPictureDownloaded(item.path, fetch.time);
      }
    }
    if (fetch.fetch->Done()) {
      // The next fetch moves into slot i, so the index stays. The reference taken at the top of
      // the loop is invalid from here on.
      m_fetches.erase(m_fetches.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  if (m_answer && m_answer->fetch) {
    for (const ZTPictureFetch::Item& item : m_answer->fetch->TakeFinished()) {
      if (!item.ok) DeleteFileW(item.path.c_str());
    }
    // The answer waits until its whole fetch is done. The call empties m_answer, so nothing of it
    // may be used afterwards.
    if (m_answer->fetch->Done()) OnAnswerPicturesReady();
  }
}
