/*
 * Keeps a list of ready-made sentences in the settings file, offers them in a popup menu and
 * passes the chosen one to the owner. The list is loaded once, on first use, and filled with
 * defaults when the settings hold none. Position carries meaning: the web mode menu puts the last
 * sentence first and leaves out the first three, so reading, writing, menu ids and clicks must
 * agree on the order. The editor dialog gets a pointer to this same list, which is saved when the
 * dialog closes.
 */
#include "ui/chat/CZTChatUsuallyInput.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "ui/shell/CZTMenuDlg.h"

namespace {

constexpr const wchar_t* kTextSection = L"ChatUsuallyInput";

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kTextSection, key, fallback);
}

std::wstring WebSentence() { return Text(L"sentence_web", L"您的问题需要远程处理，请点此发起远程请求。"); }

// A text without a carriage return, even an empty one, gives one line, so the result is never
// empty; "a\rb" gives two.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t cr = text.find(L'\r'); cr != std::wstring::npos; cr = text.find(L'\r', start)) {
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The language text's "%s" replaced by the product name (language files are not formats).
std::wstring PutName(std::wstring text, const std::wstring& name) {
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

CZTChatUsuallyInput& CZTChatUsuallyInput::Instance() {
  // Allocated once and not destroyed at program exit, so the destructor does not run then.
  static CZTChatUsuallyInput* instance = new CZTChatUsuallyInput;
  return *instance;
}

CZTChatUsuallyInput::~CZTChatUsuallyInput() { delete m_editor; }

void CZTChatUsuallyInput::ResetForTest() {
  m_sentences.clear();
  m_loaded = false;
  m_owner = nullptr;
}

void CZTChatUsuallyInput::LoadSentences() {
  if (m_loaded) return;
  // Once this is set, a list emptied later in the session is not refilled with the defaults.
  m_loaded = true;
  ReadSentences(kSection);
  if (!m_sentences.empty()) return;
  std::wstring product = CZTOEM::GetInstance().GetValue(L"short_product_name", L"");
  if (product.empty()) {
    product = CZTConfig::GetInstance().GetIni().GetString(L"OEMInfo", L"title", Text(L"title_short", L"托尔万"));
  }
  m_sentences = {PutName(Text(L"sentence1", L"欢迎使用“%s”，请问您需要什么帮助？"), product),
                 Text(L"sentence2", L"本次服务已经结束，请稍后对我的服务作出评价。谢谢您的配合。"),
                 Text(L"sentence3", L"请点击【开始远程】按钮，以建立远程连接。谢谢您的配合。"), WebSentence()};
  SaveSentences();
}

void CZTChatUsuallyInput::ReadSentences(const std::wstring& section) {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  m_sentences.clear();
  int count = ini.GetInt(section, L"count", 0);
  if (count < 0) count = 0;
  const std::wstring last = ini.GetString(section, L"1000", L"");
  for (int i = 0; i < count; ++i) {
    const std::wstring key = std::to_wstring(i);
    // The last sentence is taken from "1000" when that is set: with a count of 4, index 3 does not
    // read key "3".
    if (i == count - 1 && !last.empty()) {
      m_sentences.push_back(last);
      continue;
    }
    std::wstring sentence = ini.GetString(section, key);
    if (sentence.empty()) {
      // Several lines are stored apart: for index 2, "2_0" = 2, "2_1" = "a" and "2_2" = "b" join
      // to "a\rb".
      const int lines = ini.GetInt(section, key + L"_0", 0);
      for (int line = 1; line <= lines; ++line) {
        if (line > 1) sentence += L'\r';
        sentence += ini.GetString(section, key + L"_" + std::to_wstring(line));
      }
    }
    m_sentences.push_back(sentence);
  }
  if (count > 0 && last.empty()) m_sentences.push_back(WebSentence());
}

void CZTChatUsuallyInput::WriteSentences(const std::wstring& section) {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  bool ok = ini.WriteInt(section, L"count", static_cast<int>(m_sentences.size()));
  for (size_t i = 0; i < m_sentences.size(); ++i) {
    const std::wstring key = std::to_wstring(i);
    const std::vector<std::wstring> lines = SplitLines(m_sentences[i]);
    if (lines.size() == 1) {
      // The write stands left of "&& ok" so that it still runs after an earlier failure.
      ok = ini.WriteString(section, i + 1 == m_sentences.size() ? L"1000" : key, lines[0]) && ok;
      continue;
    }
    ok = ini.WriteInt(section, key + L"_0", static_cast<int>(lines.size())) && ok;
    for (size_t line = 0; line < lines.size(); ++line)
      ok = ini.WriteString(section, key + L"_" + std::to_wstring(line + 1), lines[line]) && ok;
    // A several-line last sentence is read from its lines: an older one-line form must not win.
    if (i + 1 == m_sentences.size()) ok = ini.WriteString(section, L"1000", L"") && ok;
    // Reading prefers an index's one-line key: the one-line form this sentence had goes.
    ok = ini.WriteString(section, key, L"") && ok;
  }
  if (!ok) WriteLog(L"the canned sentences could not all be written to the settings file");
}

std::vector<ZTMenuItemInfo> CZTChatUsuallyInput::MenuEntries(bool webMode) {
  LoadSentences();
  std::vector<ZTMenuItemInfo> items;
  const size_t n = m_sentences.size();
  if (n == 0) return items;
  if (webMode) {
    // With six sentences, web mode lists index 5 first, then indexes 3 and 4 as ids 0 and 1; the
    // other mode lists indexes 0 to 4 under their own ids.
    items.emplace_back(kWebSentenceId, m_sentences[n - 1]);
    for (size_t i = 3; i + 1 < n; ++i) items.emplace_back(static_cast<int>(i - 3), m_sentences[i]);
  } else {
    for (size_t i = 0; i + 1 < n; ++i) items.emplace_back(static_cast<int>(i), m_sentences[i]);
  }
  return items;
}

void CZTChatUsuallyInput::ShowMenu(HWND ownerWindow, POINT point, bool webMode) {
  // Kept for the click, which does not bring the mode: id 0 means index 3 in web mode and index 0
  // otherwise.
  m_webMode = webMode;
  std::vector<ZTMenuItemInfo> items = MenuEntries(webMode);
  auto* menu = new CZTMenuDlg(0, nullptr, this, false, false);
  menu->Popup(ownerWindow, point.x, point.y, kMenuWidth, items, true);
}

void CZTChatUsuallyInput::OnMenuItemClick(int, int itemId) {
  std::wstring sentence;
  if (m_webMode) {
    // Undoes the menu's shift of three; with three sentences or fewer the copy is empty, as
    // begin() + 3 could pass the end.
    std::vector<std::wstring> own(m_sentences.size() > 3 ? m_sentences.begin() + 3 : m_sentences.end(),
                                  m_sentences.end());
    if (itemId == kWebSentenceId) {
      if (m_sentences.empty()) return;
      sentence = m_sentences.back();
    } else if (itemId >= 0 && static_cast<size_t>(itemId) < own.size()) {
      sentence = own[static_cast<size_t>(itemId)];
    } else {
      return;
    }
  } else if (itemId >= 0 && static_cast<size_t>(itemId) < m_sentences.size()) {
    sentence = m_sentences[static_cast<size_t>(itemId)];
  } else {
    return;
  }
  if (m_owner) m_owner->InsertCannedSentence(sentence);
}

void CZTChatUsuallyInput::OpenEditor(HWND ownerWindow, bool webMode) {
  m_webMode = webMode;
  LoadSentences();
  if (!m_editor) {
    m_editor = new CZTChatSentenceSetDlg(&m_sentences, webMode, this);
    if (!m_editor->CreateWithStyle(ownerWindow, L"")) {
      WriteLog(L"the canned-sentence editor could not be made");
      delete m_editor;
      // Cleared so that the next call tries again instead of showing a deleted dialog.
      m_editor = nullptr;
      return;
    }
    m_editor->CenterWindow();
  }
  m_editor->ShowWindow(true);
}

void CZTChatUsuallyInput::OnSentenceSetDlgClosed(CZTChatSentenceSetDlg* dialog) {
  SaveSentences();
  // Forgetting the editor lets OpenEditor make a new one and keeps the destructor from deleting it
  // twice. The caller must not use the dialog afterwards.
  if (dialog == m_editor) m_editor = nullptr;
  delete dialog;
}
