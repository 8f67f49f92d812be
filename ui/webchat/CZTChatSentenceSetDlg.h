// The editor of the canned sentences: an input field, the list of sentences, add and delete.
// It edits the canned-sentence menu's list in place (the list is the menu's); the menu saves the
// list when the editor tells it that it closed, so every way of closing keeps the changes.
//
// The list's shape: entries 0 to 2 the built-in sentences, the last entry the sentence for web
// visitors, the agent's own in between. The built-in and web sentences cannot be deleted here:
// the support chat's editor shows the built-in ones (fixed) and hides the web one; the web chat's
// editor shows the web one first (fixed) and hides the built-in ones.
//
// Main thread only; the owner deletes the editor after OnSentenceSetDlgClosed.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"

class CZTChatSentenceSetDlg;

class CZTChatSentenceSetDlgCallback {
 public:
  virtual ~CZTChatSentenceSetDlgCallback() = default;
  // The editor had its final message.
  virtual void OnSentenceSetDlgClosed(CZTChatSentenceSetDlg* dialog) = 0;
};

class CZTChatSentenceSetDlg : public CZTWindowImplBase {
 public:
  static constexpr UINT_PTR kFixedTag = 1;
  static constexpr UINT_PTR kOwnTag = 0;

  // sentences: the menu's list, which outlives the editor.
  CZTChatSentenceSetDlg(std::vector<std::wstring>* sentences, bool webMode, CZTChatSentenceSetDlgCallback* owner);
  ~CZTChatSentenceSetDlg() override;

  void AddSentence();
  void DeleteSelected();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSentenceSetDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"zt_chat_sentence_set.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void AddRow(const std::wstring& text, UINT_PTR tag, int at = -1);
  void Message(const wchar_t* key, const wchar_t* fallback);

  std::vector<std::wstring>* m_sentences;
  bool m_webMode;
  CZTChatSentenceSetDlgCallback* m_owner;
  DuiLib::CListUI* m_list = nullptr;
};
