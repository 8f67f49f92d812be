// The canned sentences of the chat windows: one process-wide list, kept in config.ini's section
// "Sentence", shown as a popup menu beside a chat window's sentence button and changed in the
// editor window. A chosen sentence goes to the window that opened the menu last.
//
// The list's shape: entries 0 to 2 the built-in sentences of a desktop customer's chat
// (greeting, end of service, start of remote control), the last entry the sentence for web
// visitors, the agent's own in between. Web mode hides the first three and shows the web
// sentence first.
//
// Stored as "count" and one key per index ("1000" for a one-line last sentence); a sentence of
// several lines (CR between them) as the count of lines under "<index>_0" and its lines under
// "<index>_1" onwards.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/webchat/CZTChatSentenceSetDlg.h"

class CZTChatUsuallyInputCallback {
 public:
  virtual ~CZTChatUsuallyInputCallback() = default;
  virtual void InsertCannedSentence(const std::wstring& text) = 0;
};

class CZTChatUsuallyInput : public CZTChatSentenceSetDlgCallback, public CZTMenuDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"Sentence";
  static constexpr int kWebSentenceId = 1000;
  static constexpr int kMenuWidth = 425;

  static CZTChatUsuallyInput& Instance();

  void SetOwner(CZTChatUsuallyInputCallback* owner) { m_owner = owner; }
  // A window that goes away stops being the owner.
  void ForgetOwner(CZTChatUsuallyInputCallback* owner) {
    if (m_owner == owner) m_owner = nullptr;
  }
  void ShowMenu(HWND ownerWindow, POINT point, bool webMode);
  void OpenEditor(HWND ownerWindow, bool webMode);

  void OnMenuItemClick(int menuId, int itemId) override;
  void OnSentenceSetDlgClosed(CZTChatSentenceSetDlg* dialog) override;

  // The entries the menu shows, with their ids (web mode or not).
  std::vector<ZTMenuItemInfo> MenuEntries(bool webMode);
  const std::vector<std::wstring>& Sentences() {
    LoadSentences();
    return m_sentences;
  }
  CZTChatSentenceSetDlg* Editor() const { return m_editor; }
  // Forgets the list, so that the next use reads the settings again (a new program start).
  void ResetForTest();

 private:
  CZTChatUsuallyInput() = default;
  ~CZTChatUsuallyInput() override;

  void LoadSentences();
  void ReadSentences(const std::wstring& section);
  void SaveSentences() { WriteSentences(kSection); }
  void WriteSentences(const std::wstring& section);

  CZTChatUsuallyInputCallback* m_owner = nullptr;
  CZTChatSentenceSetDlg* m_editor = nullptr;
  std::vector<std::wstring> m_sentences;
  bool m_loaded = false;
  bool m_webMode = false;
};
