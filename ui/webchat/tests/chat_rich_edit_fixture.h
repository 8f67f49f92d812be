// A window with the conversation display and the input box of a chat, built from a small skin
// file as the chat windows build them, that records what the controls report; small BMP files;
// the clipboard read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win32/standin/testclock.h"
#include "shellapi.h"
#include "testing/support.h"
#include "testing/test_bmp.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "webchat_fixture.h"

namespace webchat_test {

// A 24-bit BMP whose pixel bytes are below 0x80 (so that it can travel in a JSON text as well).
inline std::string Bmp(int width, int height) { return testing_support::TestBmp(width, height); }

inline std::string Utf8(const std::wstring& text) { return utf::Utf8FromWide(text); }

struct ClipboardContent {
  std::map<UINT, std::string> formats;  // the bytes of each format present
  bool Has(UINT format) const { return formats.count(format) != 0; }
};

// Every format of interest as the clipboard holds it now.
inline ClipboardContent ReadClipboard(const std::vector<UINT>& formats) {
  ClipboardContent content;
  if (!OpenClipboard(nullptr)) return content;
  for (UINT format : formats) {
    HANDLE data = GetClipboardData(format);
    if (!data) continue;
    const void* bytes = GlobalLock(data);
    content.formats[format] = std::string(static_cast<const char*>(bytes), GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return content;
}

// Puts blocks on the clipboard, replacing what was there.
inline void WriteClipboard(const std::map<UINT, std::string>& formats) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  for (const auto& [format, bytes] : formats) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(format, block);
  }
  CloseClipboard();
}

inline std::string WideBlock(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

inline std::string FileListBlock(const std::vector<std::wstring>& files) {
  DROPFILES head{};
  head.pFiles = sizeof head;
  head.fWide = TRUE;
  std::string out(reinterpret_cast<const char*>(&head), sizeof head);
  for (const auto& file : files) out += WideBlock(file);
  out += WideBlock(L"");
  return out;
}

class ChatControlsWindow : public DuiLib::WindowImplBase, public CZTRichEditUICallback {
 public:
  struct Viewer {
    int width, height;
    RECT rect;
    std::wstring path;
    bool animated;
  };

  CZTShowRichEditUI* m_show = nullptr;
  CZTInputRichEditUI* m_input = nullptr;
  std::vector<Viewer> m_viewers;
  std::vector<std::pair<std::wstring, std::wstring>> m_links;

  void OpenPictureViewer(int width, int height, const RECT& rect, const std::wstring& path, bool animated) override {
    m_viewers.push_back({width, height, rect, path, animated});
  }
  void OnLinkClicked(std::wstring target, std::wstring second) override { m_links.emplace_back(target, second); }

  DuiLib::CControlUI* CreateControl(LPCTSTR name) override {
    if (std::wcscmp(name, L"ZTShowRichEdit") == 0) return m_show = new CZTShowRichEditUI(nullptr, L"C:\\app\\pic\\", this);
    if (std::wcscmp(name, L"ZTInputRichEdit") == 0) return m_input = new CZTInputRichEditUI(nullptr, L"C:\\app\\pic\\", this);
    return nullptr;
  }
  void InitWindow() override {
    m_show->InitRichEdit();
    m_input->InitRichEdit();
  }

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"skin"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chat_controls_test.xml"; }
  LPCTSTR GetWindowClassName() const override { return L"ChatControlsTestWnd"; }
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_FILE; }
};

class ChatRichEditTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SYSTEMTIME at{};
    at.wYear = 2026;
    at.wMonth = 12;
    at.wDay = 27;
    at.wHour = 9;
    at.wMinute = 5;
    at.wSecond = 7;
    at.wMilliseconds = 123;
    win32::testclock::UseVirtualClock(1000000, &at);
    std::filesystem::create_directories(AppFile("pic"));
    ASSERT_TRUE(testing_support::WriteFile(AppFile("skin/chat_controls_test.xml"),
                                           R"(<Window size="600,400"><VerticalLayout>
        <ZTShowRichEdit name="ZTShowRichEdit" height="250"/>
        <ZTInputRichEdit name="ZTInputRichEdit"/></VerticalLayout></Window>)"));
    DuiLib::CPaintManagerUI::SetInstancePath(L"C:\\app\\");
    m_window = new ChatControlsWindow;
    m_window->Create(nullptr, L"chat", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
    UiDriver::Pump();
    ASSERT_NE(m_window->m_show, nullptr);
    m_ui = UiWindow(m_window->GetHWND());
  }
  void TearDown() override {
    if (m_ui.Exists()) DestroyWindow(m_ui.hwnd());
    delete m_window;
    WindowTest::TearDown();
  }

  // A picture file under C:\app\ (relative name with forward slashes), and its Windows path.
  static std::wstring Picture(const std::string& relative, const std::string& bytes = Bmp(4, 3)) {
    std::filesystem::create_directories(std::filesystem::path(AppFile(relative)).parent_path());
    EXPECT_TRUE(testing_support::WriteFile(AppFile(relative), bytes));
    std::wstring path = L"C:\\app\\" + std::wstring(relative.begin(), relative.end());
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    return path;
  }

  // The text with each picture as "[p]", a placeholder as "[x]" and a waiting one as "[w]".
  static std::wstring Shape(DuiLib::CZTRichEditUI* edit) {
    std::wstring out;
    const std::wstring text = edit->GetText();
    for (long i = 0; i < static_cast<long>(text.size()); ++i) {
      DuiLib::CZTRichEditPicture* picture = edit->PictureAt(i);
      if (!picture) {
        out += text[static_cast<size_t>(i)];
        continue;
      }
      out += picture->GetState() == DuiLib::CZTRichEditPicture::kShown         ? L"[p]"
             : picture->GetState() == DuiLib::CZTRichEditPicture::kPlaceholder ? L"[x]"
                                                                               : L"[w]";
    }
    return out;
  }

  ChatControlsWindow* m_window = nullptr;
  UiWindow m_ui;
};

}  // namespace webchat_test
