/*
 * Shows the CRM page in a browser control and passes the agent's choice on to the owner. The
 * control first opens a blank document; when that completes, DocumentComplete opens the address
 * built from the profile, and the next completion uncovers the page. The page calls back through
 * the dispatch object into OnSearchCompany and OnCreateCompany, which check the texts before the
 * owner sees them. The owner may delete the dialog in its closing callback, so that callback is
 * the last step of OnFinalMessage.
 */
#include "ui/webchat/CZTCrmBindUserDlg.h"

#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/ZTWebBrowserEngine.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kBlank = L"about:blank";
constexpr const wchar_t* kLogTag = L"crm";
constexpr DWORD kNo3dBorder = 0x4;
constexpr DWORD kNoScrollBars = 0x8;
// Menu kinds the page's own menu is shown for: image, control, selected text, link.
constexpr DWORD kMenuImage = 1, kMenuControl = 2, kMenuText = 4, kMenuLink = 5;
constexpr int kCloseButtonPx = 25;
constexpr int kLoadPicturePx = 58;
constexpr int kTipWidthPx = 388;
constexpr int kTipHeightPx = 30;

// Returns -1 for anything but a hex digit, which lets DecodePercentText use one test for a bad
// digit and for text that ends too early.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// An empty id passes, as the loop then has nothing to refuse; only the name is required to be
// non-empty.
bool PlainCompanyId(const std::wstring& id) {
  if (id.size() > CZTCrmBindUserDlg::kMaxCompanyIdChars) return false;
  for (wchar_t c : id) {
    const bool plain = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                       c == L'-' || c == L'_';
    if (!plain) return false;
  }
  return true;
}

// Refuses control characters, so a name with a tab or line break does not reach the owner or its
// displays.
bool PlainCompanyName(const std::wstring& name) {
  if (name.empty() || name.size() > CZTCrmBindUserDlg::kMaxCompanyNameChars) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}
}  // namespace

// The additions make room for the frame around the page: a profile width of 800 gives a dialog 806
// wide, and the defaults of 600 by 450 give 606 by 500. A null profile uses the defaults.
CZTCrmBindUserDlg::CZTCrmBindUserDlg(CZTCrmBindUserDlgCallBack* owner, const CZTClient* profile)
    : CZTWindowImplBase(false),
      m_owner(owner),
      m_profile(profile),
      m_width(PageSize(profile ? profile->m_crmTexts[kPageWidthText] : L"", kDefaultPageWidth) + 6),
      m_height(PageSize(profile ? profile->m_crmTexts[kPageHeightText] : L"", kDefaultPageHeight) + 50),
      m_dispatch(std::make_unique<CZTJSDispatch>(this)) {}

// Covers a dialog deleted without a final message; after OnFinalMessage the pointer is already
// null and nothing is left to detach.
CZTCrmBindUserDlg::~CZTCrmBindUserDlg() {
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

// The limit of five digits keeps std::stoi within range, at most 99999. Signs, blanks and letters
// select the fallback, and so does "0".
int CZTCrmBindUserDlg::PageSize(const std::wstring& text, int fallback) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return fallback;
  const int value = std::stoi(text);
  return value > 0 ? value : fallback;
}

std::wstring CZTCrmBindUserDlg::BuildPageAddress() const {
  if (!m_profile) return L"";
  const std::wstring& login = m_profile->login_name;
  // An address without a '?' starts its query here; one that already has a query is continued with
  // '&', under the other key.
  std::wstring url = m_profile->m_crmTexts[kPageAddressText];
  // The CRM page's own spelling of the second form of the key.
  url += url.find(L'?') == std::wstring::npos ? L"?supportname=" : L"&supprotname=";
  url += UrlEncodeW(login);
  const std::wstring& code = m_profile->m_crmTexts[kAuthCodeText];
  // An authorisation code replaces the stored CRM user and credential: the two are read from the
  // configuration only when the profile has no code.
  if (code.empty()) {
    CZTConfig& config = CZTConfig::GetInstance();
    url += L"&crmname=" + UrlEncodeW(config.GetCrmUser(login)) + L"&pwd=" + UrlEncodeW(config.GetCrmCredential(login));
  } else {
    url += L"&authcode=" + UrlEncodeW(code);
  }
  return url;
}

// Collects bytes first and converts them together, because one character may span several escapes:
// "%E4%B8%AD" gives three bytes and a single character. In "%41b" the digits 4 and 1 give 4 * 16 +
// 1 = 65, the letter A, and the plain "b" follows.
std::wstring CZTCrmBindUserDlg::DecodePercentText(const std::wstring& text) {
  std::string bytes;
  size_t start = 0;
  for (size_t percent = text.find(L'%'); percent != std::wstring::npos; percent = text.find(L'%', start)) {
    bytes += WideToAnsi(text.substr(start, percent - start));
    const int high = percent + 1 < text.size() ? HexDigit(text[percent + 1]) : -1;
    const int low = percent + 2 < text.size() ? HexDigit(text[percent + 2]) : -1;
    // A '%' at the end, as in "50%", has no digits and is copied literally. The search resumes
    // just behind it, so an escape directly after it is still found.
    if (high < 0 || low < 0) {
      // Not an escape: the sign stays as it is.
      bytes += '%';
      start = percent + 1;
      continue;
    }
    bytes += static_cast<char>(high * 16 + low);
    start = percent + 3;
  }
  bytes += WideToAnsi(text.substr(start));
  // Bytes that are no UTF-8 would come out as replacement signs: the name stays as it came.
  const std::wstring name = Utf8ToWide(bytes);
  // The round trip detects bytes that were not UTF-8: "%FF" decodes to a replacement character,
  // which encodes to other bytes, so the caller gets "%FF" back.
  return name.empty() || WideToUtf8(name) != bytes ? text : name;
}

void CZTCrmBindUserDlg::OnInitWindow() {
  m_browser = FindControlAs<CWebBrowserUI>(L"webbrowser", L"WebBrowser");
  if (!m_browser) {
    WriteLog(L"crm_bindcontact.xml has no browser webbrowser; the CRM page cannot be shown", kLogTag);
    return;
  }
  // The handler must be attached before the first navigation, since the completion of the blank
  // page is what triggers the real one.
  m_browser->SetWebBrowserEventHandler(this);
  m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  m_browser->Navigate2(kBlank);
}

void CZTCrmBindUserDlg::Place(const wchar_t* name, int left, int top, int right, int bottom) {
  CControlUI* control = FindControl(name);
  if (!control) return;
  // A floating control is placed by its own "pos" rectangle rather than by its parent's layout, so
  // the flag is set first.
  control->SetFloat(true);
  control->SetAttribute(L"pos", (std::to_wstring(left) + L"," + std::to_wstring(top) + L"," + std::to_wstring(right) +
                                 L"," + std::to_wstring(bottom))
                                    .c_str());
}

// Worked through with the default width of 606: the close button spans 580 to 605, the loading
// picture starts at (606 - 58) / 2 = 274, and the tip starts at 109 across and 303 + 58 = 361
// down, directly below the middle of the width plus the picture's size.
void CZTCrmBindUserDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_WINDOWINIT) return;
  m_PaintManager.SetMaxInfo(m_width, m_height);
  m_PaintManager.SetInitSize(m_width, m_height);
  ResizeClient(m_width, m_height);
  Place(L"closebtn", m_width - 26, 1, m_width - 26 + kCloseButtonPx, 1 + kCloseButtonPx);
  // Both tops come from the width, as the page's layout expects.
  const int loadLeft = (m_width - kLoadPicturePx) / 2;
  Place(L"gif_load", loadLeft, loadLeft, loadLeft + kLoadPicturePx, loadLeft + kLoadPicturePx);
  // A dialog no wider than the tip would give a negative left edge, so the tip then starts at 0.
  const int tipLeft = m_width > kTipWidthPx ? (m_width - kTipWidthPx) / 2 : 0;
  const int tipTop = m_width / 2 + kLoadPicturePx;
  Place(L"label_tip", tipLeft, tipTop, tipLeft + kTipWidthPx, tipTop + kTipHeightPx);
  CenterWindow();
  SetForegroundWindow(m_hWnd);
}

void CZTCrmBindUserDlg::DocumentComplete(CWebBrowserUI* browser, const std::wstring& url) {
  if (browser != m_browser) return;
  // The two stages are told apart by address alone. Any completion other than the blank page
  // switches the tabs from the waiting panel to the browser.
  if (url == kBlank) {
    // The address carries the CRM login: it is never logged.
    WriteLog(L"open the CRM bind page", kLogTag);
    m_browser->Navigate2(BuildPageAddress().c_str());
    return;
  }
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch_crmweb", L"TabLayout")) tabs->SelectItem(1);
}

// kNotImplemented leaves the menu to the browser control, while kDone tells it that the host has
// dealt with the request, so no menu appears.
HRESULT CZTCrmBindUserDlg::ShowContextMenu(CWebBrowserUI*, DWORD kind, POINT) {
  const bool pagesOwn = kind == kMenuImage || kind == kMenuControl || kind == kMenuText || kind == kMenuLink;
  return pagesOwn ? kNotImplemented : kDone;
}

HRESULT CZTCrmBindUserDlg::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  if (flags) *flags |= kNo3dBorder | kNoScrollBars;
  return kDone;
}

// Returning true swallows the key. This blocks reload, open, print and new window, which would
// otherwise act on the page outside the dialog's control. The key state is read instead of the
// message's key.
bool CZTCrmBindUserDlg::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

HRESULT CZTCrmBindUserDlg::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  // By COM convention the receiver releases the interface it is given, so a reference is added for
  // it here.
  m_dispatch->AddRef();
  *external = static_cast<IDispatch*>(m_dispatch.get());
  return kDone;
}

// The name is used as it came, without percent-decoding, unlike the one in OnSearchCompany. The
// dialog stays open afterwards.
void CZTCrmBindUserDlg::OnCreateCompany(const std::wstring& companyName) {
  if (!PlainCompanyName(companyName)) {
    WriteLog(L"the CRM page asked for a company whose name is empty, too long or not text; ignored", kLogTag);
    return;
  }
  if (m_owner) m_owner->OnCreateCompany(companyName, true);
}

void CZTCrmBindUserDlg::OnSearchCompany(const std::wstring& companyId, const std::wstring& encodedName) {
  const std::wstring name = DecodePercentText(encodedName);
  // The check runs on the decoded name, so a control character hidden as "%0A" is refused too. A
  // refused choice leaves the dialog open for another try.
  if (!PlainCompanyId(companyId) || !PlainCompanyName(name)) {
    WriteLog(L"the CRM page chose a company with an id or name that is not plain text; ignored", kLogTag);
    return;
  }
  if (m_owner) m_owner->OnCompanySelected(companyId, name);
  Close(1);
}

// The owner is copied to a local and called last, because the object may be gone when that call
// returns. The browser is detached first so that no late page event reaches a closing dialog.
void CZTCrmBindUserDlg::OnFinalMessage(HWND hWnd) {
  CZTCrmBindUserDlgCallBack* owner = m_owner;
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
  m_browser = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnCrmBindUserDlgClosed();
}
