// The conversation area of a web visitor's chat window, built from "chat.xml": the conversation
// display and the input box, the tool buttons (send, canned sentences, emotions, record view)
// and the chat-record viewer. It shows what the agent types and what arrives from the visitor
// (text with emotions, pictures, WeChat pictures, file offers), stored lines, answers of the
// smart query with their pictures, and status lines.
//
// Pictures are never fetched on the main thread: a message's remote picture stands as a
// placeholder while a worker fetches it (http and https only, bounded in size and time) and
// takes its place when it arrives, whatever came after it; a picture that does not arrive, or
// does not decode, shows the placeholder for a failed picture.
//
// Main thread only. The window that holds the panel hands it window messages through the paint
// manager (the panel filters its own fetch message there).
//
// Hosting (the web visitor's chat window): create the panel in the window's initialisation, add it
// to the layout, call Init once with the window and its paint manager, and pass the window's
// notifications to Notify. HasTicket and StartTicketCreation of the owner interface go to the
// window's CZTWebContactPanel.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "session/ZTChatImage.h"
#include "ui/chat/CZTChatUsuallyInput.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/webchat/CZTEmotionDlg.h"
#include "ui/webchat/CZTRichEditUICallback.h"
#include "ui/webchat/ZTTransferNotice.h"
#include "ui/webchat/ZTWebMessage.h"

class CZTChatRecord;
class CZTChatRecordUI;
class CZTClient;
class CZTInputRichEditUI;
class CZTShowRichEditUI;
class ZTPictureFetch;

// What the panel asks of the window that holds it.
class CZTSupportChatWithWebUICallback {
 public:
  virtual ~CZTSupportChatWithWebUICallback() = default;
  virtual void SendChatText(const std::wstring& visitorId, const std::wstring& visitorName,
                            const std::wstring& text) = 0;
  // Shows or hides the chat frame that hosts the window; nothing when the window is not hosted.
  virtual void ShowChatFrame(bool show) = 0;
  virtual void FocusChatWindow() = 0;
  virtual bool HasTicket() = 0;
  virtual void StartTicketCreation() = 0;
  // A file of the visitor (a link of the display that was clicked); position -1.
  virtual void DownloadFile(const std::wstring& url, const std::wstring& fileName, int position) = 0;
  // A picture the agent sends: uploaded, its link sent later. The owner may change the name and
  // the path it was given.
  virtual void UploadPicture(std::wstring& localPath, std::wstring& fileName, std::wstring& result) = 0;
};

class CZTSupportChatWithWebUI : public DuiLib::CContainerUI,
                                public DuiLib::IDialogBuilderCallback,
                                public CZTRichEditUICallback,
                                public CZTEmotionDlgCallback,
                                public CZTChatUsuallyInputCallback,
                                public CZTMenuDlgCallback,
                                public DuiLib::IMessageFilterUI {
 public:
  // Posted to the window by the panel's picture fetches.
  static constexpr UINT kPictureFetchedMessage = 19385;
  static constexpr COLORREF kVisitorColor = RGB(5, 161, 219);
  static constexpr COLORREF kOwnColor = RGB(16, 172, 133);

  CZTSupportChatWithWebUI(CZTChatRecord* store, const std::wstring& visitorId, const std::wstring& agentLabel,
                          const std::wstring& visitorName, CZTClient* profile,
                          CZTSupportChatWithWebUICallback* callback);
  ~CZTSupportChatWithWebUI() override;

  // Once, after the panel was added to the window's layout.
  using DuiLib::CContainerUI::Init;
  void Init(HWND window, int displayWidth, DuiLib::CPaintManagerUI* manager);
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  void SetVisitor(const std::wstring& id, const std::wstring& name);
  void Notify(DuiLib::TNotifyUI& msg);

  // ---- What the agent does ----
  void SendInput();
  void SendText(const std::wstring& text);
  void SendLink(const std::wstring& url, const std::wstring& text);
  // kind: CZTShowRichEditUI::kInfo, kOk or kError.
  void AppendStatus(const std::wstring& text, int kind);
  void AppendText(const std::wstring& text);
  void PasteToInput();
  // Starts the screenshot tool for the window; false when it did not start.
  bool StartCaptureTool(HWND window);
  void FocusInput();
  int GetDisplayWidth() const;
  HWND GetWindowHandle() const { return m_window; }
  void ShowChatFrame(bool show);
  void ToggleRecordView();

  // ---- What the agent did not type ----
  // own when the sender is the agent's IM name.
  void ShowMessage(const std::wstring& sender, const std::wstring& text, double time, bool noSave);
  void RenderMessage(const std::wstring& sender, const std::wstring& text, bool own, double time, bool noSave);
  // A WeChat picture arrived in the file (the time is the message's).
  void OnPictureDownloaded(const std::wstring& localPath, double time);
  void AppendRecordLine(double time, const std::wstring& text, const std::wstring& fontText,
                        const std::vector<ZTChatImage>& pictures, const std::wstring& title);
  void ReplaceImageByKey(const std::wstring& localPath, int key);
  void ReplaceImageAt(const std::wstring& localPath, long position);
  void AppendLinkStatus(const std::wstring& text, std::vector<ZTTransferNotice>& links, int kind);
  // answer: JSON {"text": base64 UTF-8, "image": [base64 UTF-8 of an <img> element, ...]}.
  void SendAnswer(const std::string& answer, double time);
  void OnAnswerPicturesReady();
  void ClearDisplay();

  // ---- Callbacks ----
  void InsertCannedSentence(const std::wstring& text) override { OnSentenceChosen(text); }
  void OnSentenceChosen(const std::wstring& text);
  void OnEmotionChosen(const std::wstring& picturePath) override;
  void OnMenuItemClick(int menuId, int itemId) override;
  void OpenPictureViewer(int width, int height, const RECT& screenRect, const std::wstring& path,
                         bool animated) override;
  void OnLinkClicked(std::wstring target, std::wstring secondText) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // ---- For the window and its tests ----
  CZTShowRichEditUI* GetDisplay() const { return m_show; }
  CZTInputRichEditUI* GetInput() const { return m_input; }
  CZTChatRecordUI* GetRecordViewer() const { return m_record; }
  const std::wstring& GetImName() const { return m_imName; }
  bool IsRecordView() const { return m_recordView; }
  bool HasPendingAnswer() const { return m_answer != nullptr; }
  // Picture fetches still on their way.
  size_t PendingFetches() const { return m_fetches.size(); }
  // The placeholders of a picture on its way and of one that did not come.
  static std::wstring WaitingPicture();
  static std::wstring FailedPicture();
  // The emotion pictures of a visitor's markers, as the display shows them.
  static ZTEmotionPicture EmotionOf(const std::wstring& marker);

 private:
  struct Answer {
    std::wstring text;
    std::vector<ZTChatImage> pictures;
    std::shared_ptr<ZTPictureFetch> fetch;
  };
  // What a fetch is for.
  struct Fetch {
    enum Kind { kPlaceholder, kWeChat, kAnswer } kind = kPlaceholder;
    std::shared_ptr<ZTPictureFetch> fetch;
    long position = 0;  // kPlaceholder
    double time = 0;    // kWeChat
    unsigned generation = 0;
  };

  double Now() const;
  std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const;
  void AppendOwnHeader(double time);
  void AddRecord(int type, double time, const std::wstring& text, const std::vector<ZTChatImage>& pictures);
  // Replaces the one character at pos by the picture (or a mark when none can be shown).
  void PutPicture(long pos, const std::wstring& path);
  void StartFetch(Fetch::Kind kind, const std::wstring& url, const std::wstring& path, long position, double time);
  void OnFetched();
  void OpenEmotionPicker(DuiLib::CControlUI* button);
  void OpenSentenceMenu(DuiLib::CControlUI* button);

  HWND m_window = nullptr;
  DuiLib::CPaintManagerUI* m_manager = nullptr;
  CZTChatRecord* m_store;
  CZTChatRecordUI* m_record = nullptr;  // in "ver_record" once the layout is built
  CZTInputRichEditUI* m_input = nullptr;
  CZTShowRichEditUI* m_show = nullptr;
  CZTSupportChatWithWebUICallback* m_callback;
  std::wstring m_visitorId;
  std::wstring m_visitorName;
  std::wstring m_agentLabel;
  bool m_recordView = false;
  DuiLib::CControlUI* m_root = nullptr;
  CZTClient* m_profile;
  std::wstring m_account;
  std::wstring m_imName;
  std::map<int, long> m_imagePositions;
  std::unique_ptr<Answer> m_answer;
  DWORD m_lastSound = 0;
  bool m_soundPlayed = false;
  std::wstring m_pictureName, m_localPath, m_url;
  std::vector<Fetch> m_fetches;
  unsigned m_generation = 0;  // counts ClearDisplay: placeholders of an earlier display are gone
  bool m_filtering = false;
};
