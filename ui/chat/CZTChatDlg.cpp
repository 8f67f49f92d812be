/*
 * Runs one chat window: it builds the skin's controls, turns the agent's input into a shown,
 * recorded and sent message, and routes clicks, menus, keys and dropped files to the callback that
 * does the session's work. Init supplies the profiles and the record store that CreateControl and
 * OnInitWindow read, so it belongs before the window's creation. Send and SendText both end in
 * DeliverOwnMessage, with one server time for the display, the record and the peer. m_font and
 * m_fontSent link the font bar to the next delivery. Skin controls may be absent, so their
 * pointers are tested before use.
 */
#include "ui/chat/CZTChatDlg.h"

#include <cwchar>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/chat/chat_dlg_helpers.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/webchat/CZTImageDlg.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"

using namespace DuiLib;

CZTChatDlg::CZTChatDlg() : CZTWindowImplChildrenChat(false) {}

CZTChatDlg::CZTChatDlg(CZTChatDlgCallback* callback) : CZTWindowImplChildrenChat(false), m_callback(callback) {}

// OnVersionDlgClosed nulls the pointer when it deletes the dialog, so this frees one that is still
// held and does nothing otherwise.
CZTChatDlg::~CZTChatDlg() { delete m_versionDlg; }

// Stores the pointers without taking ownership: the destructor frees none of them, so they must
// outlive their use here. Clearing m_fontSent makes the first message of the new session carry the
// font.
void CZTChatDlg::Init(CZTChatRecord* recordStore, CZTClient* selfProfile, CZTClient* peerProfile,
                      const std::wstring& peerName, CZTChatDlgCallback* callback) {
  m_recordStore = recordStore;
  m_selfProfile = selfProfile;
  m_peerProfile = peerProfile;
  m_peerName = peerName;
  m_callback = callback;
  m_fontSent = false;
}

std::wstring CZTChatDlg::Text(const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(L"ChatDlg", key, fallback);
}

bool CZTChatDlg::IsMerged() const { return CZTConfig::GetInstance().IsMergeChatDlg(); }

// Runs while the skin is being built and keeps pointers to the two edits for later use. They stay
// null when the skin has no such element. Class names not matched here go to the base class.
CControlUI* CZTChatDlg::CreateControl(LPCTSTR pstrClass) {
  const std::wstring name(pstrClass ? pstrClass : L"");
  std::wstring pictures = m_selfProfile ? m_selfProfile->GetImageFolder() : std::wstring();
  // The edits get a folder they can append a file name to, so "pics" becomes "pics\", while an
  // empty folder stays empty.
  if (!pictures.empty() && pictures.back() != L'\\') pictures += L'\\';
  // Skin class names are compared without regard to case.
  if (EqualNoCase(name, L"ZTInputRichEdit")) return m_pcInput = new CZTInputRichEditUI(m_hWnd, pictures, this);
  if (EqualNoCase(name, L"ZTShowRichEdit")) return m_pcShow = new CZTShowRichEditUI(m_hWnd, pictures, this);
  if (EqualNoCase(name, L"smart_query_wnd")) return CreateSmartQueryHost();
  if (EqualNoCase(name, L"crm_external_wnd")) return CreateCrmHost();
  return CZTWindowImplChildrenChat::CreateControl(pstrClass);
}

void CZTChatDlg::OnInitWindow() {
  if (auto* files = FindControlAs<CComboUI>(L"combo_file", L"Combo"); files && m_selfProfile) {
    for (const CZTClient::NamedFile& entry : m_selfProfile->m_namedFiles) {
      auto* element = new CListLabelElementUI;
      element->SetText(entry.name.c_str());
      files->Add(element);
    }
    // The last false suppresses the select event. With it, OnNotify would take the preselected
    // entry for a choice by the agent and send that file.
    if (files->GetCount() > 0) files->SelectItem(0, false, false);
  }
  if (CControlUI* title = FindControl(L"label_title")) {
    wchar_t text[512] = {};
    // 511 leaves the last element of the zeroed buffer as terminator; a longer title is cut.
    GetWindowTextW(m_hWnd, text, 511);
    title->SetText(text);
  }
  m_pcSwitch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  m_pcSwitchTools = FindControlAs<CTabLayoutUI>(L"switch_tools", L"TabLayout");
  m_pcTransferList = FindControl(L"_transfer_list");
  if (m_pcSwitch) {
    m_pcRecord = new CZTChatRecordUI;
    m_pcRecord->SetSource(m_recordStore, m_selfProfile ? m_selfProfile->GetAccount() : L"",
                          m_peerProfile ? m_peerProfile->GetAccount() : L"",
                          m_selfProfile ? m_selfProfile->GetDisplayName() : L"", m_peerName);
    // A successful AddAt hands the page to the tab layout, which then owns it. On failure it is
    // still ours, so it is deleted and the pointer nulled, because OnNotify and OnRecordClick test
    // it. Create follows AddAt so that the page is already in the tree.
    if (m_pcSwitch->AddAt(m_pcRecord, kRecordPage)) {
      m_pcRecord->Create(m_hWnd, &m_PaintManager, true);
    } else {
      delete m_pcRecord;
      m_pcRecord = nullptr;
    }
  }
  RestoreSidePanel(false);
  DragAcceptFiles(m_hWnd, TRUE);
  const std::wstring saved = CZTConfig::GetInstance().GetChatFont();
  // With nothing saved, m_font keeps its default values.
  if (!saved.empty()) m_font.FromShortText(saved);
  if (m_pcInput) {
    m_pcInput->InitRichEdit();
    m_font.ToCharFormat(m_pcInput->CharFormat());
    m_pcInput->ApplyDefaultFormat();
  }
  if (m_pcShow) {
    m_pcShow->InitRichEdit();
    m_font.ToCharFormat(m_pcShow->BodyFormat());
    // Notices get a default-constructed font, so the agent's own font choice does not change how
    // they look.
    CZTChatFont().ToCharFormat(m_pcShow->NoticeFormat());
    m_pcShow->SetAutoURLDetect(true);
  }
  // No derived window announces it: the unit may start its session's work now.
  if (m_callback) m_callback->OnChatDialogCreated();
}

void CZTChatDlg::OnFinalMessage(HWND hWnd) {
  // The callback and the delete flag are copied first because no member may be read after the base
  // call. The callback hears of the closing only if the window does not delete itself, in which
  // case the object is still there for its owner.
  CZTChatDlgCallback* callback = m_callback;
  const bool deleteSelf = IsDeleteSelf();
  CZTWindowImplChildrenChat::OnFinalMessage(hWnd);  // a self-deleting window is gone after this
  if (!deleteSelf && callback) callback->OnChatDialogClosed();
}

void CZTChatDlg::Close() {
  if (!IsWindow(m_hWnd)) return;
  CWindowWnd::Close(IDOK);
}

void CZTChatDlg::FocusInput() {
  if (m_pcInput) m_pcInput->SetFocus();
  ::PostMessageW(m_hWnd, WM_SETFOCUS, 0, 0);
}

void CZTChatDlg::ClearChatBackground() {
  CControlUI* background = FindControl(L"bg_chat");
  if (!background) return;
  background->SetBkImage(L"");
  // Tag 1 marks the background as cleared for good: OnSkinChanged sees it and leaves the picture
  // out on later skin changes.
  background->SetTag(1);
}

void CZTChatDlg::PasteToInput() {
  if (!m_pcInput) return;
  m_pcInput->PasteFromClipboard();
  m_pcInput->SetFocus();
}

bool CZTChatDlg::OnSkinChanged(const std::wstring& imagePath) {
  if (!CZTWindowImplChildrenChat::OnSkinChanged(imagePath)) return false;
  CControlUI* background = FindControl(L"bg_chat");
  if (!background || background->GetTag() == 1) return true;
  // The path is wrapped in DuiLib's image syntax, where corner keeps the outer 4 pixels
  // unstretched. An empty path removes the picture.
  background->SetBkImage(imagePath.empty() ? L"" : (L"file='" + imagePath + L"' corner='4,4,4,4'").c_str());
  background->Invalidate();
  return true;
}

void CZTChatDlg::OpenWebDialog(const wchar_t* title, const wchar_t* url, HWND parent, int width, int height) {
  if (m_callback) m_callback->OpenExtensionPage(title ? title : L"", url ? url : L"", parent, width, height);
}

// ---- Sending ----------------------------------------------------------------------------------

void CZTChatDlg::AppendOwnHeader(double time) {
  // Dereferences m_pcShow without a test, so callers check it first, as Send and SendText do.
  const SYSTEMTIME at = chat_dlg::DateToSystemTime(time);
  m_pcShow->AppendHeaderLine(m_selfProfile ? m_selfProfile->GetDisplayName() : std::wstring(), kOwnColor, &at);
}

// Sends what is in the input. Each early return comes before the input is emptied, so text that is
// too long or whose content cannot be collected stays there for another try.
void CZTChatDlg::Send() {
  BeforeSend();
  if (!m_pcInput || !m_pcShow) return;
  m_pcInput->SetFocus();
  std::wstring text = m_pcInput->GetText();
  if (text.empty()) return;
  if (text.size() > kMaxMessageChars) {
    // The text stays in the input, so nothing the agent wrote is lost.
    ShowStatusMessage(FormatWStr(Text(L"message_too_long", L"消息过长（最多%d个字），请分开发送。").c_str(),
                                 static_cast<int>(kMaxMessageChars)),
                      5, false);
    return;
  }
  std::vector<ZTChatImage> pictures;
  const std::wstring account = m_selfProfile ? m_selfProfile->GetAccount() : std::wstring();
  // Pictures have to be collected while the input still holds them, hence before SetText empties
  // it. With an account "abc" the second argument is "abc\"; without one it stays empty.
  if (!m_pcInput->GetContent(GetModuleFolder(), account.empty() ? account : account + L"\\", pictures)) return;
  OnChatActivity();
  // Turns each pair of carriage returns into CR LF by overwriting the second one. The length does
  // not change, so the picture positions collected above still fit. Stepping by 2 keeps pairs
  // apart: four CRs become CR LF CR LF.
  for (size_t at = text.find(L"\r\r"); at != std::wstring::npos; at = text.find(L"\r\r", at + 2)) text[at + 1] = L'\n';
  m_pcInput->SetText(L"");
  const double time = chat_dlg::ServerNow();
  AppendOwnHeader(time);
  // Measured after the header and before the body, so it is where the text begins in the display.
  // With a start of 120, a picture at position 5 of the message belongs at 125.
  const long start = m_pcShow->GetTextLength();
  m_pcShow->AppendBodyText(text);
  DeliverOwnMessage(time, text, pictures);
  // Works through positions counted in the original text, so each swap has to put exactly one
  // character in place of one; otherwise the pictures after it would land beside their places.
  for (const ZTChatImage& picture : pictures) PutPicture(start + picture.m_position, picture.m_path);
  m_pcShow->EndDown();
}

// Sends a given text without touching the input: the length limit, the line-break conversion and
// the pictures of Send do not apply here.
void CZTChatDlg::SendText(const std::wstring& text) {
  if (!m_pcShow) return;
  const double time = chat_dlg::ServerNow();
  AppendOwnHeader(time);
  m_pcShow->AppendBodyText(text);
  m_pcShow->EndDown();
  DeliverOwnMessage(time, text, {});
}

// Display only: nothing is recorded or sent, and no header line is added.
void CZTChatDlg::AppendText(const std::wstring& text) {
  if (!m_pcShow) return;
  m_pcShow->AppendBodyText(text);
  m_pcShow->EndDown();
}

// Records the message, then sends it. The font goes along only with the first message after Init
// or ApplyFont, in its short form for the record and its full form for the peer. Later messages
// carry an empty font, so after three messages with no font change only the first has one.
void CZTChatDlg::DeliverOwnMessage(double time, const std::wstring& text, const std::vector<ZTChatImage>& pictures) {
  if (!m_callback) return;
  if (!m_fontSent) {
    m_fontSent = true;
    m_callback->SaveRecord(1, time, text, m_font.ToShortText(), pictures);
    m_callback->SendChatMessage(time, text, m_font.ToText(), pictures);
    return;
  }
  m_callback->SaveRecord(1, time, text, L"", pictures);
  m_callback->SendChatMessage(time, text, L"", pictures);
}

void CZTChatDlg::PutPicture(long pos, const std::wstring& path) {
  // A position outside the shown text is ignored. The test also ensures there is a character at
  // pos for the selection below to remove.
  if (pos < 0 || pos >= m_pcShow->GetTextLength()) return;
  m_pcShow->SetSel(pos, pos + 1);
  m_pcShow->ReplaceSel(L"", false);
  if (!path.empty() && m_pcShow->InsertImage(path.c_str(), pos)) return;
  // Nothing could be shown: a plain mark keeps the place.
  m_pcShow->SetSel(pos, pos);
  m_pcShow->ReplaceSel(L"\u25A1", false);
}

// Makes m_font effective everywhere after a change: in the input, for later body text, and in the
// saved configuration. Clearing m_fontSent is what makes the next message tell the peer about the
// new font.
void CZTChatDlg::ApplyFont() {
  m_fontSent = false;
  if (m_pcInput) {
    m_font.ToCharFormat(m_pcInput->CharFormat());
    m_pcInput->ApplyDefaultFormat();
  }
  if (m_pcShow) m_font.ToCharFormat(m_pcShow->BodyFormat());
  CZTConfig::GetInstance().SetChatFont(m_font.ToShortText());
}

void CZTChatDlg::ShowSidePanel(int width, int page) {
  CControlUI* panel = FindControl(L"r_vlayout");
  if (!panel) return;
  // Fixed and minimum width are set together, so that an older, larger minimum cannot override the
  // new width.
  panel->SetFixedWidth(width);
  panel->SetMinWidth(width);
  panel->SetVisible(true);
  // For this vendor a request for page 1 opens page 7 instead; other page numbers pass unchanged.
  if (page == 1 && CZTConfig::GetInstance().GetVendorId() == L"kqmrt") page = 7;
  if (m_pcSwitch) m_pcSwitch->SelectItem(page);
}

// Shows a status line and, if asked, records it with the same time, so both agree. The line
// appears even without a callback, and the record is made even without a display.
void CZTChatDlg::ShowStatusMessage(const std::wstring& text, int kind, bool record) {
  const double time = chat_dlg::ServerNow();
  if (record && m_callback) m_callback->SaveRecord(kind, time, text, L"", {});
  if (m_pcShow) {
    m_pcShow->AppendStatusLine(text, chat_dlg::DateToSystemTime(time), kind);
    m_pcShow->EndDown();
  }
  if (IsMerged()) {
    FlashChat();
    // In merged mode a message of kind 5 ends the transferring state, unless the transfer page is
    // the one being shown. The return then skips FlashWindow, as FlashChat has already drawn
    // attention.
    if (kind == 5 && !(m_pcSwitch && m_pcSwitch->GetCurSel() == kTransferPage)) SetTransferring(false);
    return;
  }
  FlashWindow(m_hWnd, TRUE);
}

// ---- Tool bar, font bar and popups ------------------------------------------------------------

void CZTChatDlg::OnNotify(TNotifyUI& msg) {
  // Handles the window's own controls by event type and control name. Afterwards every
  // notification also goes to the record page and to OnFileButtonClick, so a branch here must not
  // return early, or those two would miss it.
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
  if (EqualNoCase(type, DUI_MSGTYPE_CLICK)) {
    if (EqualNoCase(name, L"opt_font")) {
      ToggleFontBar();
    } else if (EqualNoCase(name, L"helpbtn")) {
      // Created on the first click and reused until OnVersionDlgClosed drops it, so repeated
      // clicks bring up the same dialog.
      if (!m_versionDlg) {
        m_versionDlg = new CZTVersionDlg(this);
        m_versionDlg->CreateWithStyle(m_hWnd, L"");
      }
      m_versionDlg->CenterWindow();
      m_versionDlg->ShowWindow(true);
    } else if (EqualNoCase(name, L"btn_messagetip")) {
      msg.pSender->SetVisible(false);
      if (m_pcShow) m_pcShow->EndDown();
    } else if (EqualNoCase(name, L"btn_emotion")) {
      OpenEmotionPicker(msg.pSender);
    } else if (EqualNoCase(name, L"btn_shake")) {
      OnShakeClick();
    } else if (EqualNoCase(name, L"btn_record")) {
      OnRecordClick();
    } else if (EqualNoCase(name, L"btn_transfer") || EqualNoCase(name, L"btn_file")) {
      if (m_callback) m_callback->ChooseFiles();
    } else if (EqualNoCase(name, L"btn_choose") || EqualNoCase(name, L"btn_file_choose")) {
      CControlUI* anchor = FindControl(L"control_file");
      const RECT button = msg.pSender->GetPos();
      // The menu lines up with control_file where the skin has it, otherwise with the button. An
      // anchor whose left edge is at 300 gives x = 295.
      const int x = (anchor ? anchor->GetPos().left : button.left) - 5;
      PopupMenu(kFileMenu, msg.pSender, x, button.bottom - 5, 111,
                {{0, Text(L"send_file", L"发送文件")}, {1, Text(L"send_folder", L"发送文件夹")}});
    } else if (EqualNoCase(name, L"btn_send")) {
      Send();
    } else if (EqualNoCase(name, L"btn_screenshots")) {
      OnScreenshotClick(msg);
    }
  } else if (EqualNoCase(type, L"scrolled")) {
    if (CControlUI* tip = FindControl(L"btn_messagetip")) tip->SetVisible(false);
  } else if (EqualNoCase(type, DUI_MSGTYPE_SELECTCHANGED)) {
    // Null when the sender is no option control, which is why the style branches test it before
    // reading its state.
    auto* option = msg.pSender ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")) : nullptr;
    if (EqualNoCase(name, L"opt_color")) {
      OpenColorPicker(msg.pSender);
    } else if (option && EqualNoCase(name, L"opt_bold")) {
      m_font.m_bold = option->IsSelected();
      ApplyFont();
    } else if (option && EqualNoCase(name, L"opt_italic")) {
      m_font.m_italic = option->IsSelected();
      ApplyFont();
    } else if (option && EqualNoCase(name, L"opt_underline")) {
      m_font.m_underline = option->IsSelected();
      ApplyFont();
    }
  } else if (EqualNoCase(type, DUI_MSGTYPE_ITEMSELECT)) {
    if (EqualNoCase(name, L"combo_font_type")) {
      m_font.m_face = msg.pSender->GetText();
      ApplyFont();
    } else if (EqualNoCase(name, L"combo_font_size")) {
      const int size = WStrToInt(std::wstring(msg.pSender->GetText()));
      // A text that does not yield a positive number is dropped, and the previous size stays.
      if (size > 0) {
        m_font.m_size = size;
        ApplyFont();
      }
    } else if (EqualNoCase(name, L"combo_file")) {
      auto* files = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"));
      if (files && files->GetCurSel() >= 0 && m_selfProfile && m_callback) {
        // The combo holds only the names from m_namedFiles, so the value to send is looked up by
        // the chosen name.
        m_callback->SendFile(m_selfProfile->LookupListValue(std::wstring(files->GetText())));
      }
    }
  } else if (EqualNoCase(type, DUI_MSGTYPE_TIMER) && msg.wParam == kShakeTimer) {
    // Killing the timer makes it one-shot: it ends the block that OnShakeClick started.
    KillTimer(kShakeTimer);
    m_shakeAllowed = true;
  }
  if (m_pcRecord) m_pcRecord->OnNotify(msg);
  OnFileButtonClick(msg);
}

// Shows or hides the font bar. When it appears, its controls are set from m_font; the selections
// are made without events, since these would come back through OnNotify and run ApplyFont although
// nothing had changed.
void CZTChatDlg::ToggleFontBar() {
  CControlUI* bar = FindControl(L"fontbar");
  if (!bar) return;
  bar->SetVisible(!bar->IsVisible());
  if (!bar->IsVisible()) return;
  if (auto* faces = FindControlAs<CComboUI>(L"combo_font_type", L"Combo")) {
    // The text is set first, so a face missing from the list is still shown although no item gets
    // selected.
    faces->SetText(m_font.m_face.c_str());
    for (int i = 0; i < faces->GetCount(); ++i) {
      if (std::wstring(faces->GetItemAt(i)->GetText()) == m_font.m_face) {
        faces->SelectItem(i, false, false);
        break;
      }
    }
  }
  if (auto* sizes = FindControlAs<CComboUI>(L"combo_font_size", L"Combo")) {
    sizes->SetText(std::to_wstring(m_font.m_size).c_str());
    for (int i = 0; i < sizes->GetCount(); ++i) {
      if (WStrToInt(std::wstring(sizes->GetItemAt(i)->GetText())) == m_font.m_size) {
        sizes->SelectItem(i, false, false);
        break;
      }
    }
  }
  const std::pair<const wchar_t*, bool> flags[] = {
      {L"opt_bold", m_font.m_bold}, {L"opt_italic", m_font.m_italic}, {L"opt_underline", m_font.m_underline}};
  for (const auto& [option, on] : flags) {
    if (auto* control = FindControlAs<COptionUI>(option, L"Option")) control->Selected(on, false);
  }
}

void CZTChatDlg::OpenEmotionPicker(CControlUI* button) {
  CControlUI* tools = FindControl(L"hor_tool");
  if (!tools) return;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const RECT pos = button->GetPos();
  // The picker is placed at the button's horizontal centre in screen coordinates: with the window
  // at 100 and a button from 40 to 70, x is 100 + 40 + 15 = 155.
  const int x = window.left + pos.left + (pos.right - pos.left) / 2;
  const int y = window.top + tools->GetPos().top;
  auto* picker = new CZTEmotionDlg(x, y, m_selfProfile, this, true);
  picker->Create(m_hWnd, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
  picker->ShowWindow(true);
}

void CZTChatDlg::OpenColorPicker(CControlUI* button) {
  CControlUI* bar = FindControl(L"fontbar");
  if (!bar) return;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const RECT pos = button->GetPos();
  const int x = window.left + pos.left + (pos.right - pos.left) / 2;
  const int y = window.top + bar->GetPos().top;
  // The current colour goes in, and the choice comes back through OnColorPicked. The height is
  // taken from the font bar, not the tool bar as in OpenEmotionPicker.
  auto* picker = new CColorPicker(true, x, y, m_font.m_color, this);
  picker->Create(m_hWnd, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
  picker->ShowWindow(true);
}

void CZTChatDlg::OnColorPicked(COLORREF color) {
  m_font.m_color = color;
  ApplyFont();
}

void CZTChatDlg::OnEmotionChosen(const std::wstring& picturePath) {
  if (!m_pcInput) return;
  long start = 0, end = 0;
  m_pcInput->GetSel(start, end);
  // A negative start means no usable caret, so the picture goes to the end. Otherwise a selection
  // is removed first and the picture takes its place at start.
  if (start < 0) {
    start = m_pcInput->GetTextLength();
  } else if (end > start) {
    m_pcInput->ReplaceSel(L"", false);
  }
  m_pcInput->InsertImage(picturePath.c_str(), start);
  m_pcInput->SetFocus();
  ::PostMessageW(m_hWnd, WM_SETFOCUS, 0, 0);
}

void CZTChatDlg::OpenPictureViewer(int width, int height, const RECT& screenRect, const std::wstring& path,
                                   bool animated) {
  auto* viewer = new CZTImageDlg(width, height, screenRect, path, animated);
  viewer->CreateWithStyle(m_hWnd, L"");
}

// Frees the dialog and nulls the pointer so that the next help click creates a new one. A dialog
// other than the held one is ignored. The caller must not use the dialog after this returns.
void CZTChatDlg::OnVersionDlgClosed(CZTVersionDlg* dialog) {
  if (dialog != m_versionDlg) return;
  delete m_versionDlg;
  m_versionDlg = nullptr;
}

// Allows one shake per kShakeBlockMs. A click during the block only adds a recorded status line;
// without a callback nothing is sent and no block starts.
void CZTChatDlg::OnShakeClick() {
  if (!m_shakeAllowed) {
    ShowStatusMessage(Text(L"send_shake_tip", L"您发送窗口抖动过于频繁，请稍后再发。"), 4, true);
    return;
  }
  if (!m_callback) return;
  m_callback->SendShake();
  ShowStatusMessage(Text(L"send_shake", L"您发送了一个窗口抖动。"), 4, true);
  m_shakeAllowed = false;
  SetTimer(kShakeTimer, kShakeBlockMs);
}

// Works as a toggle: with the record page already open, the click restores the side panel.
// Otherwise the page opens at its last records and the two named layouts are hidden.
void CZTChatDlg::OnRecordClick() {
  if (!m_pcSwitch) return;
  if (m_pcSwitch->GetCurSel() == kRecordPage) {
    RestoreSidePanel(false);
    return;
  }
  ShowSidePanel(kSidePanelWidth, kRecordPage);
  if (m_pcRecord) m_pcRecord->ShowLastPage();
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
}

void CZTChatDlg::PopupMenu(int menuId, CControlUI*, int x, int y, int width, const std::vector<ZTMenuItemInfo>& items) {
  // The point arrives in client coordinates and the menu needs screen coordinates. The unnamed
  // control parameter is not used, so callers such as ShowRightMenu may pass null.
  POINT point{x, y};
  ClientToScreen(m_hWnd, &point);
  auto* menu = new CZTMenuDlg(menuId, nullptr, this, false, false);
  menu->Popup(m_hWnd, point.x, point.y, width, items, true);
}

// Item ids have a meaning only together with the menu id: 0 is cut in the input menu but copy in
// the display menu. They have to match the lists built in ShowRightMenu and OnNotify.
void CZTChatDlg::OnMenuItemClick(int menuId, int itemId) {
  switch (menuId) {
    case kFileMenu:
      if (!m_callback) return;
      if (itemId == 0) m_callback->ChooseFiles();
      if (itemId == 1) m_callback->ChooseFolder();
      return;
    case kInputMenu:
      if (!m_pcInput) return;
      if (itemId == 0) {
        // Cutting is copying followed by deleting, in that order because the deletion removes the
        // selection. The true makes the deletion undoable.
        m_pcInput->CopySelection(false);
        m_pcInput->ReplaceSel(L"", true);
      }
      if (itemId == 1) m_pcInput->CopySelection(true);
      if (itemId == 2 && m_callback) {
        std::vector<std::wstring> files;
        // Copied files take precedence: they are sent as files, and only a clipboard without any
        // is pasted into the input.
        GetClipboardFiles(m_hWnd, files);
        if (!files.empty()) {
          m_callback->SendDroppedFiles(files);
        } else {
          m_pcInput->PasteFromClipboard();
        }
      }
      if (itemId == 3) m_pcInput->SetSelAll();
      return;
    case kDisplayMenu:
      if (itemId == 0 && m_pcShow) m_pcShow->CopySelection(true);
      if (itemId == 1 && m_pcShow) m_pcShow->SetSelAll();
      if (itemId == 2) OnSmartSearchSelection();
      return;
    case kScreenshotMenu:
      // The entry is a switch: each click inverts the stored setting.
      CZTConfig::GetInstance().SetHideChatDlg(!CZTConfig::GetInstance().IsHideChatDlg());
      return;
    default:
      return;
  }
}

// Builds the menu for the display or the input. The search entry is left out for peers with an
// F-prefixed account; without a peer profile it is offered. The menu widens from 86 to 100 when it
// is present.
void CZTChatDlg::ShowRightMenu(bool display, POINT point) {
  std::vector<ZTMenuItemInfo> items;
  int width = 86;
  if (display) {
    items = {{0, Text(L"copy", L"复制")}, {1, Text(L"select_all", L"全选")}};
    if (!m_peerProfile || !m_peerProfile->IsFPrefixedAccount()) {
      items.emplace_back(2, Text(L"smart_query", L"智能搜索"));
      width = 100;
    }
  } else {
    items = {{0, Text(L"cut", L"剪切")}, {1, Text(L"copy", L"复制")}, {2, Text(L"paste", L"粘贴")},
             {3, Text(L"select_all", L"全选")}};
  }
  PopupMenu(display ? kDisplayMenu : kInputMenu, nullptr, point.x, point.y, width, items);
}

// ---- Keys, mouse and messages -----------------------------------------------------------------

LRESULT CZTChatDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  // Escape never closes a chat.
  if (wParam == VK_ESCAPE) return TRUE;
  // Enter in the record page's page box goes to that page (the viewer ignores pages out of
  // range), and goes on to the keys below. skin-optional: edit_curpage (the record page's own layout)
  if (wParam == VK_RETURN && m_pcRecord && m_pcSwitch && m_pcSwitch->GetCurSel() == kRecordPage) {
    CControlUI* page = FindControl(L"edit_curpage");
    const std::wstring text = page ? std::wstring(page->GetText()) : std::wstring();
    // The box counts pages from 1 and GoToPage from 0, so an entered 3 goes to page index 2.
    if (!text.empty()) m_pcRecord->GoToPage(WStrToInt(text) - 1);
  }
  return FALSE;
}

LRESULT CZTChatDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Presumes the message is handled. Cases that return keep it so, while those that break reach
  // the end, where it is reset to FALSE and the message goes on to further handling.
  bHandled = TRUE;
  switch (uMsg) {
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      if (wParam == VK_RETURN) {
        const bool byEnter = CZTConfig::GetInstance().IsSendByEnter();
        // Sends when exactly one of the two holds. With send-by-Enter on, plain Enter sends and
        // Ctrl+Enter passes on; with it off, Ctrl+Enter sends and plain Enter passes on.
        if (byEnter != ctrl) {
          Send();
          return 0;
        }
        break;
      }
      // Ctrl+V is taken over only when the clipboard holds files. Otherwise the key passes on, and
      // the focused control can paste.
      if (wParam == 'V' && ctrl && m_callback) {
        std::vector<std::wstring> files;
        GetClipboardFiles(m_hWnd, files);
        if (!files.empty()) {
          m_callback->SendDroppedFiles(files);
          return 0;
        }
      }
      break;
    }
    case WM_RBUTTONDOWN: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Looks for the edit under the mouse, which decides between the display menu and the input
      // menu. Either pointer may be null, and a click outside both is left unhandled.
      for (CControlUI* edit : {static_cast<CControlUI*>(m_pcShow), static_cast<CControlUI*>(m_pcInput)}) {
        if (!edit) continue;
        const RECT pos = edit->GetPos();
        if (!PtInRect(&pos, point)) continue;
        ShowRightMenu(edit == m_pcShow, point);
        return 0;
      }
      break;
    }
    case WM_DROPFILES: {
      std::vector<std::wstring> files;
      GetDroppedFiles(reinterpret_cast<HDROP>(wParam), files);
      if (m_callback && !files.empty()) m_callback->SendDroppedFiles(files);
      return 0;
    }
    case kPicturesDownloadedMessage:
      OnPicturesDownloaded(wParam);
      return 0;
    case kScreenshotMessage:
      PasteToInput();
      return 0;
    case kScreenshotEndedMessage:
      OnScreenshotEnded();
      return 0;
    default:
      break;
  }
  bHandled = FALSE;
  return 0;
}
