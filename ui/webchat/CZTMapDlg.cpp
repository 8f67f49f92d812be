/*
 * Shows agent positions on a map page inside a browser control. OnInitWindow loads an empty page;
 * its DocumentComplete makes ShowMapPage write the local file into it and turn the tab from 0 to
 * 1. Script calls from the page reach PageExternal, which forwards them to m_external and also
 * sends a text answer back as a script call. A failure on the way is logged and leaves tab 0
 * showing.
 */
#include "ui/webchat/CZTMapDlg.h"

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "ui/shell/ZTWebBrowserEngine.h"
#include "ui/shell/cef_records.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kBlank = L"about:blank";
constexpr DWORD kNo3dBorder = 0x4;
constexpr DWORD kScrollNo = 0x8;

// Both settings hold for the whole process, so they affect each dialog opened after UseForTest
// until it is called again.
bool g_withoutEngine = false;
CZTMapDlg::ScriptRunner g_runner;

// The page file as text (UTF-8, or UTF-16LE with its byte-order mark).
bool ReadPage(const std::wstring& path, std::wstring& html) {
  std::string bytes;
  if (!ReadFileToString(path, bytes)) return false;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    html.clear();
    // Low byte first: 2D 4E becomes 0x4E2D. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      html.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return true;
  }
  // The mark would otherwise become the first character of the page's text.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  html = Utf8ToWide(bytes);
  return true;
}

}  // namespace

CZTMapDlg::CZTMapDlg(const std::wstring& names, const std::wstring& coordinates)
    : CZTWindowImplBase(true), m_names(names), m_coordinates(coordinates), m_external(this), m_pageExternal(this) {}

CZTMapDlg::~CZTMapDlg() = default;

void CZTMapDlg::UseForTest(bool withoutEngine, ScriptRunner runner) {
  g_withoutEngine = withoutEngine;
  g_runner = std::move(runner);
}

// On success the window deletes itself when it closes, so the caller must not delete the result or
// keep it beyond that. Only a failed creation is cleaned up here.
CZTMapDlg* CZTMapDlg::Open(const std::wstring& names, const std::wstring& coordinates) {
  auto* dialog = new CZTMapDlg(names, coordinates);
  const std::wstring title = CZTLanguage::GetInstance().GetText(L"SupportListUI", L"support_position", L"客服位置");
  if (!dialog->CreateWithStyle(nullptr, title.c_str())) {
    WriteLog(L"the agent position map could not be made", L"ui");
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

void CZTMapDlg::OnInitWindow() {
  SetWindowIcons(m_hWnd, true);
  m_switch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  if (m_switch) m_switch->SelectItem(0);
  m_browser = FindControlAs<CWebBrowserUI>(L"webbrowser", L"WebBrowser");
  if (!m_browser) return;
  // Handler and engine are set before the navigation, as the map page is written only from the
  // DocumentComplete of this first page.
  m_browser->SetWebBrowserEventHandler(this);
  if (!g_withoutEngine) m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  m_browser->Navigate2(kBlank);
}

int CZTMapDlg::GetPage() const { return m_switch ? m_switch->GetCurSel() : -1; }

void CZTMapDlg::DocumentComplete(CWebBrowserUI* browser, const std::wstring& url) {
  // The empty page is the signal to write the map; any other address is shown as it is.
  if (browser != m_browser) return;
  if (url == kBlank) {
    ShowMapPage();
    return;
  }
  if (m_switch) m_switch->SelectItem(1);
}

void CZTMapDlg::ShowMapPage() {
  // The page lies beside the program; the browser shows only web pages, so the empty page takes
  // the map page's text.
  const std::wstring path = GetModuleFolder() + L"vmt_map.html";
  std::wstring html;
  if (!ReadPage(path, html)) {
    WriteLog(L"the agent position map has no page " + path, L"ui");
    return;
  }
  if (!m_browser->WriteDocument(html)) {
    WriteLog(L"the agent position map's page could not be shown", L"ui");
    return;
  }
  if (m_switch) m_switch->SelectItem(1);
}

HRESULT CZTMapDlg::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  // Adds to the flags already set instead of replacing them.
  if (flags) *flags |= kNo3dBorder | kScrollNo;
  return kDone;
}

bool CZTMapDlg::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  // The high bit of GetKeyState means the key is down. The function reports true for F5 and for
  // Ctrl with O, P or N, and false for other keys and messages.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

// Hands out m_pageExternal rather than m_external, or the page would miss the answers sent by
// script. The cast to IDispatch* comes before the conversion to void*, since the receiver can only
// read the pointer back as that type. The object is part of the dialog and must not be used after
// it.
HRESULT CZTMapDlg::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_pageExternal);
  return kDone;
}

void CZTMapDlg::GetSupportPositions(std::wstring& names, std::wstring& coordinates) {
  names = m_names;
  coordinates = m_coordinates;
}

HRESULT CZTMapDlg::PageExternal::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  return m_dialog->m_external.GetIDsOfNames(names, ids);
}

HRESULT CZTMapDlg::PageExternal::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
  // A local answer is needed because result may be null while the script call below still wants
  // the text.
  VARIANT answer;
  const HRESULT hr = m_dialog->m_external.Invoke(member, flags, params, &answer);
  if (result) *result = answer;
  const std::wstring name = CZTMapDlgExtenal::NameOf(member);
  // Only a named member with a text answer is sent on, and only while the browser is there.
  if (name.empty() || answer.vt != VT_BSTR || !m_dialog->m_browser) return hr;
  // The page takes the answer in a function ZTMapAnswer(name, text); a page without it ignores the
  // call. Name and text go through ScriptString because they become part of script source.
  const std::wstring script = L"if (window.ZTMapAnswer) window.ZTMapAnswer(" + ScriptString(name) + L"," +
                              ScriptString(answer.bstrVal) + L");";
  if (g_runner) {
    g_runner(m_dialog->m_browser, script);
  } else {
    ZTWebBrowserEngine::Instance().RunScript(m_dialog->m_browser, script);
  }
  return hr;
}

void CZTMapDlg::OnFinalMessage(HWND hWnd) {
  // The browser must stop reporting to this object before the base class deletes it, so this order
  // has to stay. The null m_browser also stops Invoke from sending further scripts.
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
  m_browser = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);  // deletes the window
}
