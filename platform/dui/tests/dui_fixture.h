// A private skin folder "C:\app\skin\" under the test's drive root, the library's log captured,
// and a window that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "UIlib.h"
#include "dui_testing/UiDriver.h"
#include "testing/support.h"

namespace dui_test {

inline std::string NativeRoot() {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  return root ? root : "";
}

// The length is passed explicitly, so neither call counts or writes a terminator. The first call
// has no buffer and returns the byte count, the second fills exactly that many bytes. One wide
// character can need several: L"é" has length 1 and gives 2 bytes. Empty text gives size 0 and an
// empty result.
inline std::string Utf8(const std::wstring& text) {
  std::string out;
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Native path of a file of the skin folder.
inline std::string SkinFile(const std::string& name) { return NativeRoot() + "/app/skin/" + name; }

// A name may hold subfolders: "img/a.png" first creates skin/img. ASSERT_TRUE needs a void
// function and returns from this helper alone, so after a failed write the calling test still runs
// on.
inline void WriteSkinFile(const std::string& name, const std::string& bytes) {
  std::string path = SkinFile(name);
  std::string folder = path.substr(0, path.find_last_of('/'));
  std::system(("mkdir -p '" + folder + "'").c_str());
  ASSERT_TRUE(testing_support::WriteFile(path, bytes)) << path;
}

class SkinTest : public ::testing::Test {
 protected:
  // The paths are set through static calls and outlive a test, so each test sets them again over
  // an emptied skin folder.
  void SetUp() override {
    std::system(("rm -rf '" + NativeRoot() + "/app' && mkdir -p '" + NativeRoot() + "/app/skin'").c_str());
    DuiLib::CPaintManagerUI::SetInstancePath(L"C:\\app\\");
    DuiLib::CPaintManagerUI::SetResourcePath(L"C:\\app\\skin\\");
    DuiLib::CPaintManagerUI::SetResourceZip(L"");
    DuiLib::CResourceStore::Instance().Reset();
    DuiLib::SetLogSink([this](const std::wstring& line) { m_log.push_back(line); });
  }
  // The sink holds this fixture's pointer and must go before the fixture does. Tests that switch
  // to the virtual clock rely on this to switch back.
  void TearDown() override {
    DuiLib::SetLogSink(nullptr);
    dui_testing::UiDriver::UseRealClock();
  }

  bool LogHas(const std::wstring& part) const {
    for (const auto& line : m_log) {
      if (line.find(part) != std::wstring::npos) return true;
    }
    return false;
  }

  std::vector<std::wstring> m_log;
};

// A skinned window of the tests: class "DuiTestWnd", the given skin file; it records
// notifications ("type:sender") and counts its deletions when it deletes itself.
class TestWindow : public DuiLib::WindowImplBase {
 public:
  // With deleteSelf the window must come from new, as it ends in delete this. The counter is
  // borrowed and has to outlive the window; null means no counting.
  TestWindow(std::wstring skin, bool deleteSelf, int* deletions = nullptr)
      : m_skin(std::move(skin)), m_deleteSelf(deleteSelf), m_deletions(deletions) {}
  ~TestWindow() override {
    if (m_deletions) ++*m_deletions;
  }

  HWND CreateShown() {
    HWND hwnd = Create(nullptr, L"test", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
    return hwnd;
  }

  void Notify(DuiLib::TNotifyUI& msg) override {
    // The note is stored before the hook runs, so a hook already finds its own message in m_notes.
    // Without a sender the note ends at the colon.
    m_notes.push_back(std::wstring(msg.sType) + L":" + (msg.pSender ? std::wstring(msg.pSender->GetName()) : L""));
    if (onNotify) onNotify(msg);
    WindowImplBase::Notify(msg);
  }

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (createControl) return createControl(pstrClass);
    return nullptr;
  }

  std::vector<std::wstring> m_notes;
  std::function<void(DuiLib::TNotifyUI&)> onNotify;
  std::function<DuiLib::CControlUI*(LPCTSTR)> createControl;
  bool m_finalSeen = false;

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"skin"; }
  DuiLib::CDuiString GetSkinFile() override { return m_skin; }
  LPCTSTR GetWindowClassName() const override { return L"DuiTestWnd"; }
  void OnFinalMessage(HWND hWnd) override {
    WindowImplBase::OnFinalMessage(hWnd);
    m_finalSeen = true;
    // Must stay the last statement: no member may be touched once the object is gone.
    if (m_deleteSelf) delete this;
  }

 private:
  std::wstring m_skin;
  bool m_deleteSelf;
  int* m_deletions;
};

}  // namespace dui_test
