// A chat window made as a session makes it (CZTSessionWindowsUI), with the agent's and the
// customer's profiles, an owner that records every call, small BMP pictures and the placeholder
// picture of the program folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "testing/test_bmp.h"
#include "foundation/CZTConfig.h"
#include "platform/win32/standin/testclock.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "ui/chat/CZTChatDlg.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/chat/CZTSupportChatFrame.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"

namespace chat_test {

// A 24-bit BMP whose bytes depend on seed.
inline std::string Bmp(int width, int height, int seed = 0) {
  return testing_support::TestBmp(width, height, seed);
}

// A file under C:\app\ (relative name with forward slashes); its Windows path.
inline std::wstring AppPicture(const std::string& relative, const std::string& bytes = Bmp(4, 3)) {
  std::filesystem::create_directories(std::filesystem::path(AppFile(relative)).parent_path());
  EXPECT_TRUE(testing_support::WriteFile(AppFile(relative), bytes));
  std::wstring path = L"C:\\app\\" + std::wstring(relative.begin(), relative.end());
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  return path;
}

// The text with each picture as "[p]" and the placeholder picture as "[x]".
inline std::wstring Shape(DuiLib::CZTRichEditUI* edit) {
  std::wstring out;
  const std::wstring text = edit->GetText();
  for (long i = 0; i < static_cast<long>(text.size()); ++i) {
    DuiLib::CZTRichEditPicture* picture = edit->PictureAt(i);
    if (!picture) {
      out += text[static_cast<size_t>(i)];
      continue;
    }
    std::wstring path;
    edit->GetPicturePath(picture->QueryImage(), path);
    out += path.find(L"icon\\image.bmp") != std::wstring::npos ? L"[x]" : L"[p]";
  }
  return out;
}

// What the window asked of its owner, one line per call.
class RecordingOwner : public CZTChatDlgCallback {
 public:
  struct Sent {
    std::wstring text, font;
    std::vector<ZTChatImage> pictures;
  };
  std::vector<std::wstring> calls;
  std::vector<Sent> sent;
  std::vector<Sent> stored;  // SaveRecord: the font is the short form
  std::vector<std::wstring> files;
  int closed = 0;

  void OnChatDialogCreated() override { calls.push_back(L"created"); }
  void SendChatMessage(double, const std::wstring& text, const std::wstring& font,
                       const std::vector<ZTChatImage>& pictures) override {
    calls.push_back(L"send " + text);
    sent.push_back({text, font, pictures});
  }
  void SaveRecordLine(int type, double, const std::wstring& text, const std::vector<ZTChatLink>& links) override {
    calls.push_back(L"line " + std::to_wstring(type) + L" " + text + L" links " + std::to_wstring(links.size()));
  }
  void SaveRecord(int type, double, const std::wstring& text, const std::wstring& font,
                  const std::vector<ZTChatImage>& pictures) override {
    calls.push_back(L"store " + std::to_wstring(type) + L" " + text);
    stored.push_back({text, font, pictures});
  }
  void SendShake() override { calls.push_back(L"shake"); }
  void ChooseFiles() override { calls.push_back(L"choose files"); }
  void ChooseFolder() override { calls.push_back(L"choose folder"); }
  void SendDroppedFiles(const std::vector<std::wstring>& paths) override {
    calls.push_back(L"files");
    files = paths;
  }
  void OnTransferButton(int id, int action) override {
    calls.push_back(L"transfer " + std::to_wstring(id) + L" " + std::to_wstring(action));
  }
  void OpenExtensionPage(const std::wstring&, const std::wstring& address, HWND, int, int) override {
    calls.push_back(L"page " + address);
  }
  void SendFile(const std::wstring& path) override { calls.push_back(L"file " + path); }
  void OnChatDialogClosed() override { ++closed; }
};

class ChatDlgTest : public ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    SYSTEMTIME at{};
    at.wYear = 2026;
    at.wMonth = 12;
    at.wDay = 27;
    at.wHour = 9;
    at.wMinute = 5;
    at.wSecond = 7;
    win32::testclock::UseVirtualClock(1000000, &at);
    // The lines carry the server's time: 2026-12-27 09:05:07.
    ZTServerClock::Set(kServerTime, GetTickCount());
    AppPicture("icon/image.bmp", Bmp(2, 2, 7));
    // The settings the window reads (the settings file of a test program is shared by its tests).
    CZTConfig& config = CZTConfig::GetInstance();
    config.SetChatFont(L"");
    config.SetSendByEnter(true);
    config.SetHideChatDlg(false);
    m_self.SetAccount(L"f00000001");
    m_self.login_name = L"小王";
    m_peer.SetAccount(L"123456789");
    m_peer.SetCompanyAndContact(L"", L"李先生");
    // The chat frame, as the UI controller makes it after the sign-in.
    if (WithFrame()) {
      m_frame = std::make_unique<CZTSupportChatFrame>();
      ASSERT_TRUE(m_frame->CreateWithStyle(nullptr, L"会话窗口"));
      m_frame->ShowWindow(false, false);
    }
    Open();
  }
  // Free chat windows for a fixture that gives the chat a frame of its own.
  virtual bool WithFrame() const { return true; }
  static constexpr double kServerTime = 46383.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0;

  void TearDown() override {
    CloseChat();
    if (m_frame && IsWindow(m_frame->GetHWND())) DestroyWindow(m_frame->GetHWND());
    m_frame.reset();
    ZTServerClock::Clear();
    ChatWindowTest::TearDown();
  }
  void Open() {
    m_chat = dynamic_cast<CZTChatDlg*>(m_windows.CreateChatDialog(&m_owner, m_self, m_peer));
    ASSERT_NE(m_chat, nullptr);
    m_chat->ShowChat();
    UiDriver::Pump();
    m_ui = UiWindow(m_chat->GetHWND());
  }
  // The unit's part: the window goes after its final message.
  void CloseChat() {
    if (!m_chat) return;
    const int before = m_owner.closed;
    if (m_ui.Exists()) DestroyWindow(m_ui.hwnd());
    UiDriver::Pump();
    EXPECT_EQ(m_owner.closed, before + 1);
    delete m_chat;
    m_chat = nullptr;
  }
  // The window whose task-bar button a new line flashes: the chat frame that holds the chat.
  HWND Flashed() const { return m_frame ? m_frame->GetHWND() : m_ui.hwnd(); }
  CZTShowRichEditUI* Show() const { return m_chat->GetDisplay(); }
  CZTInputRichEditUI* Input() const { return m_chat->GetInput(); }
  UiControl InputControl() const { return m_ui.Control(L"input_chat"); }

  CZTClient m_self;
  CZTClient m_peer;
  RecordingOwner m_owner;
  std::unique_ptr<CZTSupportChatFrame> m_frame;
  CZTSessionWindowsUI m_windows;
  CZTChatDlg* m_chat = nullptr;
  UiWindow m_ui;
};

}  // namespace chat_test
