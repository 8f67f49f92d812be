/*
 * Turns stored chat rows into an HTML page, writes it to a file and shows it in an embedded
 * browser, one page of rows at a time. SetSource and Create come first, then ShowLastPage; after
 * that the page buttons move m_curPage and ShowCurrentPage redraws. BuildPage queries the rows,
 * and BuildLine and BuildBody make the markup, escaping stored text on the way. Clicks travel back
 * from the page's script through m_external to OnClickLink and OnDblClickImage, which check the
 * target with IsOpenableTarget before opening it. FitPictures narrows wide pictures and keeps
 * their former sizes for the double click.
 */
#include "ui/chat/CZTChatRecordUI.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "foundation/CZTChatFont.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "im/PercentDecode.h"
#include "platform/base/utf.h"
#include "session/CZTClient.h"
#include "session/CZTUnit.h"
#include "ui/webchat/CZTImageCore.h"
#include "ui/webchat/CZTImageDlg.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"ChatRecordUI";
// Upper limit in pixels for the shown height and width of a picture, applied to either side by
// itself.
constexpr int kPictureCap = 200;
constexpr DWORD kNo3dBorder = 0x00000004;  // DOCHOSTUIFLAG_NO3DBORDER

// The page declares the charset it is written in: UTF-16LE after its byte-order mark.
const wchar_t kHead[] =
    L"    <html>\r\n<head>\r\n<meta http-equiv='Content-Type' content='text/html; charset=utf-16'>\t\t"
    L"<style type='text/css'>body {font-size:12px; line-height:22px; margin:2px;} td {font-size:12px; "
    L"line-height:22px;}</style>\t\t</head>\r\n\r\n<body style='overflow-x:hidden;' "
    L"onload='scrollBy(0,document.body.clientHeight)'>\r\n\t\t<table id='ItemTable' width='100%' cellspacing='0' "
    L"style='word-wrap:break-word;word-break:break-all;table-layout:fixed'>\r\n";
const wchar_t kTail[] = L"</table>\r\n</body>\r\n</html>\r\n";
// The cell is left open here; BuildPage appends the date and the closing tags.
const wchar_t kDateRowStart[] =
    L"<tr bkIndex=2 style='border-color:#FFFFFF; bgcolor=#f5f8fa'>\t\t\t\t <td style='border-bottom-width:1px;"
    L"border-bottom-color:#8EC3EB;border-bottom-style:solid;\t\t\t\t color:#3568BB;font-weight:bold;height:24px;"
    L"line-height:24px;padding-left:10px;margin-bottom:5px;'>日期 ";
// Starts with the quote that ends the alt value, so it has to follow that value directly. It holds
// the first two arguments of dblclick_image; BuildBody adds right, bottom, name and source.
const wchar_t kDblClickStart[] =
    L"' ondblclick=\"external.dblclick_image(this.getBoundingClientRect().left, this.getBoundingClientRect().top,";

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kSection, key, fallback);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text,
// as the one for an ampersand does, is not found again. An empty "from" would loop forever.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Text between tags, as the record page has always shown it.
std::wstring EscapeText(std::wstring text) {
  // The ampersand goes first; later it would break the entities the following steps insert.
  ReplaceAll(text, L"&", L"&amp;");
  ReplaceAll(text, L"<", L"&lt;");
  ReplaceAll(text, L">", L"&gt;");
  ReplaceAll(text, L" ", L"&nbsp;");
  // The pair goes before the single carriage return, which would otherwise match its first half
  // and leave the line feed behind. Both come after the angle brackets, or the breaks would be
  // shown as text.
  ReplaceAll(text, L"\r\n", L"<br>");
  ReplaceAll(text, L"\r", L"<br>");
  return text;
}

// A value inside a quoted attribute (either quote).
std::wstring EscapeAttribute(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&#39;"; break;
      default:
        // Control characters, line breaks among them, are dropped from the value.
        if (c >= 0x20) out += c;
    }
  }
  return out;
}

// A stored font's CSS, its face reduced to what a font name holds, so that a face cannot end the
// declaration, add another or leave the attribute.
std::wstring FontCss(const std::wstring& shortText) {
  CZTChatFont font;
  font.FromShortText(shortText);
  std::wstring face;
  for (wchar_t c : font.m_face) {
    // Everything above 0x7F passes, so that a Chinese face name survives whatever iswalnum says
    // about it in the current locale.
    if (std::iswalnum(c) || c == L' ' || c == L'-' || c == L'_' || c > 0x7F) face += c;
  }
  font.m_face = face.empty() ? CZTChatFont::kDefaultFace : face;
  return EscapeAttribute(font.ToCss());
}

struct CivilTime {
  int year, month, day, hour, minute, second;
};

// A variant date (days since 30 December 1899, the fraction the time of day) in its parts.
CivilTime FromVariantTime(double value) {
  // NaN, infinity and dates out of range become day 0, 30 December 1899, before the conversions to
  // integers below, which are not defined for such values.
  if (!std::isfinite(value) || value < -657434.0 || value > 2958465.999999) value = 0;
  double whole = std::floor(value);
  long long seconds = std::llround((value - whole) * 86400.0);
  // Rounding can reach a full day: 45292.999999 gives 86400 seconds, which has to become 00:00:00
  // of day 45293 and not hour 24.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  // Days from 1970-01-01, then the civil date of that day.
  long long z = static_cast<long long>(whole) - 25569 + 719468;
  // Counts in eras of 400 years (146097 days) from 1 March of year 0; with years that begin in
  // March the leap day comes last. Day 45292 gives z 739191, era 5, doe 8706, yoe 23, doy 306 and
  // mp 10: 1 January. January and February belong to the next civil year, so 2023 becomes 2024.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

// One item of an attachment: its prefix and the numbers and the file or path after it.
struct AttachmentItem {
  std::wstring kind;
  // Position in the row's text where the item begins.
  int first = 0;
  // For a link, the position just after its text; pictures leave it 0.
  int second = 0;
  std::wstring target;
};

bool ReadNumber(const std::wstring& text, int& value) {
  // Digits alone, without sign or blank, and at most nine of them, so that std::stoi cannot
  // overflow an int.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    return false;
  }
  value = std::stoi(text);
  return true;
}

// Splits an attachment such as "img:3:a.png|link:10:14:C:\a.txt". The first piece gives kind
// "img", first 3 and target "a.png"; the second gives "link", 10, 14 and "C:\a.txt". A piece of
// unknown kind or with a bad number is skipped and the others are kept. The items stay in stored
// order.
std::vector<AttachmentItem> ParseItems(const std::wstring& attachment) {
  std::vector<AttachmentItem> items;
  std::vector<std::wstring> pieces;
  SplitWStr(attachment, L'|', pieces);
  for (const std::wstring& piece : pieces) {
    if (piece.empty()) continue;
    AttachmentItem item;
    const size_t colon = piece.find(L':');
    if (colon == std::wstring::npos) continue;
    item.kind = piece.substr(0, colon);
    const std::wstring rest = piece.substr(colon + 1);
    const bool link = item.kind == L"link" || item.kind == L"link_f";
    const bool picture = item.kind == L"img" || item.kind == L"emo" || item.kind == L"umo";
    if (!link && !picture) continue;
    const size_t second = rest.find(L':');
    if (second == std::wstring::npos || !ReadNumber(rest.substr(0, second), item.first)) continue;
    if (picture) {
      item.target = rest.substr(second + 1);
    } else {
      const size_t third = rest.find(L':', second + 1);
      if (third == std::wstring::npos || !ReadNumber(rest.substr(second + 1, third - second - 1), item.second)) continue;
      // The target is all that follows the third colon, so the colon of a drive letter stays in
      // it.
      item.target = rest.substr(third + 1);
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool BeginsNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && BeginsNoCase(a, b);
}

std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// A file path that names a place inside folder: absolute, below it, no "." or ".." step, no
// empty step, no device or stream syntax.
bool IsInside(const std::wstring& path, const std::wstring& folder) {
  // The folder has to end with a backslash, or a neighbour whose name merely starts the same would
  // match too. The folder itself is not inside itself.
  if (folder.size() < 3 || !BeginsNoCase(path, folder) || path.size() == folder.size()) return false;
  if (path.find_first_of(L"\"*?<>|/") != std::wstring::npos) return false;
  // The search starts at index 2 to let the drive's colon at index 1 pass; a later one would name
  // a stream.
  if (path.find(L':', 2) != std::wstring::npos) return false;
  std::vector<std::wstring> steps;
  SplitWStr(path.substr(folder.size()), L'\\', steps);
  for (const std::wstring& step : steps) {
    if (step.empty() || step == L"." || step == L"..") return false;
  }
  return std::none_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x20; });
}

// Numbers the page files, so that two viewers open at once in this process do not overwrite each
// other's page.
int g_pageFiles = 0;

}  // namespace

CZTChatRecordUI::CZTChatRecordUI() {
  m_external.SetCallback(this);
  m_pageFile = GetModuleFolder() + L"UserData\\chat_" + std::to_wstring(++g_pageFiles) + L".htm";
}

CZTChatRecordUI::~CZTChatRecordUI() {
  // Both back pointers are cleared first: the base class destroys the child controls, the browser
  // among them, after this body, and a late call must not reach a viewer that is half gone.
  if (m_pcBrowser) m_pcBrowser->SetWebBrowserEventHandler(nullptr);
  m_external.SetCallback(nullptr);
  if (FileExists(m_pageFile)) DeleteFileW(m_pageFile.c_str());
}

// Keeps the store's pointer without taking ownership and loads nothing; ShowLastPage reads from
// it. With a null store that method takes the path of a failed count.
void CZTChatRecordUI::SetSource(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& peerAccount,
                                const std::wstring& selfName, const std::wstring& peerName) {
  m_recordStore = store;
  m_selfAccount = selfAccount;
  m_peerAccount = peerAccount;
  m_selfName = selfName;
  m_peerName = peerName;
}

// With attach the browser is bound at once; without it SetPos does so when the viewer first gets a
// width. The host window is kept for screen coordinates and as parent of the picture window.
void CZTChatRecordUI::Create(HWND hostWindow, CPaintManagerUI* manager, bool attach) {
  m_hostWindow = hostWindow;
  CDialogBuilder builder;
  if (CControlUI* layout = builder.Create(L"record.xml", nullptr, nullptr, manager)) {
    Add(layout);
  } else {
    WriteLog(L"chat record layout: " + builder.GetLastError(), L"ui");
  }
  if (attach) AttachBrowser(false);
}

CControlUI* CZTChatRecordUI::Find(const wchar_t* name) const {
  CPaintManagerUI* manager = GetManager();
  return manager ? manager->FindSubControlByName(const_cast<CZTChatRecordUI*>(this), name) : nullptr;
}

void CZTChatRecordUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CContainerUI::SetPos(rc, bNeedInvalidate);
  if (!m_browserAttached && rc.right - rc.left >= 1) AttachBrowser(true);
}

void CZTChatRecordUI::AttachBrowser(bool fromSetPos) {
  // Set before the search, so that a layout without a browser is not searched again at every
  // SetPos.
  m_browserAttached = true;
  auto* browser = Find(L"webbrowser");
  m_pcBrowser = browser ? static_cast<CWebBrowserUI*>(browser->GetInterface(L"WebBrowser")) : nullptr;
  if (!m_pcBrowser) return;
  m_pcBrowser->SetWebBrowserEventHandler(this);
  if (fromSetPos) m_pcBrowser->SetAttribute(L"delaycreate", L"false");
  m_pcBrowser->Navigate2(L"about:blank");
}

void CZTChatRecordUI::ShowLastPage() {
  std::wstring error;
  // A missing store and a failed count both end as -1. The controls then show no pages, and the
  // browser keeps what it had.
  m_recordCount = m_recordStore ? m_recordStore->CountRecords(m_selfAccount, m_peerAccount, error) : -1;
  if (m_recordCount < 0) {
    WriteLog(L"chat record count failed: " + error, L"ui");
    m_pageCount = 0;
    m_curPage = -1;
    UpdatePageControls();
    return;
  }
  // Rounds up: if a page held 20 rows, 41 records would give (41 + 19) / 20 = 3 pages and the last
  // index 2. No records give 0 pages and index -1, which BuildPage draws as an empty table.
  m_pageCount = (m_recordCount + kPageSize - 1) / kPageSize;
  m_curPage = m_pageCount - 1;
  ShowCurrentPage();
}

void CZTChatRecordUI::GoToPage(int index) {
  if (index < 0 || index >= m_pageCount) return;
  m_curPage = index;
  ShowCurrentPage();
}

// Moves the zero-based page index and redraws. The previous and next buttons do nothing at the
// ends, which keeps the index within the pages even if a click arrives while they are disabled.
void CZTChatRecordUI::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender || !SameNoCase(msg.sType, DUI_MSGTYPE_CLICK)) return;
  const std::wstring name = msg.pSender->GetName();
  const auto is = [&name](const wchar_t* button) { return SameNoCase(name, button); };
  if (msg.pSender != Find(name.c_str())) return;  // a button of another viewer in the same window
  if (is(L"btn_firstpage")) {
    m_curPage = 0;
  } else if (is(L"btn_prepage")) {
    if (m_curPage <= 0) return;
    --m_curPage;
  } else if (is(L"btn_nextpage")) {
    if (m_curPage + 1 >= m_pageCount) return;
    ++m_curPage;
  } else if (is(L"btn_lastpage")) {
    m_curPage = m_pageCount - 1;
  } else {
    return;
  }
  ShowCurrentPage();
}

void CZTChatRecordUI::UpdatePageControls() {
  if (!GetManager()) return;
  const bool several = m_pageCount > 1;
  // Shown from 1, while m_curPage counts from 0; without pages the index is -1 and the field shows
  // 0.
  if (CControlUI* page = Find(L"edit_curpage")) page->SetText(std::to_wstring(std::max(m_curPage + 1, 0)).c_str());
  if (CControlUI* pages = Find(L"label_page")) pages->SetText(std::to_wstring(std::max(m_pageCount, 0)).c_str());
  const bool notFirst = several && m_curPage > 0;
  const bool notLast = several && m_curPage < m_pageCount - 1;
  if (CControlUI* button = Find(L"btn_firstpage")) button->SetEnabled(notFirst);
  if (CControlUI* button = Find(L"btn_prepage")) button->SetEnabled(notFirst);
  if (CControlUI* button = Find(L"btn_nextpage")) button->SetEnabled(notLast);
  if (CControlUI* button = Find(L"btn_lastpage")) button->SetEnabled(notLast);
}

void CZTChatRecordUI::ShowCurrentPage() {
  UpdatePageControls();
  // An empty string means that the rows could not be read; the file and the page in the browser
  // then stay as they were.
  const std::wstring html = BuildPage();
  if (!html.empty()) {
    CreateDirectories(GetModuleFolder() + L"UserData\\");
    // The two bytes are the UTF-16LE byte-order mark, matching the charset named in kHead.
    const std::string bytes = "\xFF\xFE" + utf::Utf16LeFromWide(html);
    if (!WriteStringToFile(m_pageFile, bytes)) {
      WriteLog(L"chat record page could not be written: " + m_pageFile, L"ui");
    } else if (m_pcBrowser) {
      m_pcBrowser->Navigate2(m_pageFile.c_str());
    }
  }
  // The names "img0", "img1" and so on are used anew on every page, so sizes of the previous page
  // must not remain.
  m_fittedPictures.clear();
  FitPictures();
}

void CZTChatRecordUI::FitPictures() {
  const int available = GetWidth() - 50;
  if (available < 1 || !m_pcBrowser) return;
  // The document navigated to is the page just written.
  std::vector<CWebBrowserUI::DocumentImage>& images = m_pcBrowser->GetDocumentImages();
  for (size_t index = 0; index < images.size(); ++index) {
    CWebBrowserUI::DocumentImage& image = images[index];
    // BuildBody gives its pictures an alt text and the icons of the header lines have none, so the
    // icons are left alone.
    if (image.alt.empty() || image.width <= available) continue;
    image.name = L"img" + std::to_wstring(index);
    // Kept before the width changes: with 630 pixels available, a picture 800 wide is set to 630
    // but stays known as 800 under its name, which the double click passes back.
    m_fittedPictures[image.name] = {image.width, image.height};
    image.width = available;
  }
}

std::wstring CZTChatRecordUI::BuildPage() {
  if (!m_recordStore) return L"";
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  if (m_curPage >= 0 && !m_recordStore->QueryPage(m_selfAccount, m_peerAccount, m_curPage, kPageSize, rows, error)) {
    WriteLog(L"chat record page query failed: " + error, L"ui");
    return L"";
  }
  std::wstring html = kHead;
  // The running font of either side: index 0 for type 1, index 1 for type 2. A row without a font
  // of its own takes over the last one seen for its type.
  std::wstring styles[2];
  std::wstring lastDate;
  for (const ZTChatRecordRow& row : rows) {
    std::wstring style;
    if (row.type == 1 || row.type == 2) {
      std::wstring& own = styles[row.type - 1];
      if (!row.font.empty()) {
        own = FontCss(row.font);
      } else if (m_curPage > 0 && own.empty()) {
        // The page may begin after the row that set the font, so the store is asked for it. On the
        // first page nothing comes before the rows, and no query is made.
        std::wstring font;
        if (m_recordStore->GetLastFont(row.type, row.clientId, row.id, font, error)) own = FontCss(font);
      }
      style = own;
    }
    const CivilTime time = FromVariantTime(row.time);
    const std::wstring date = FormatWStr(L"%02d-%02d-%02d", time.year, time.month, time.day);
    // lastDate starts empty, so the first row of a page gets a date heading even when the previous
    // page ended on the same day.
    if (date != lastDate) {
      html += kDateRowStart + date + L"</td></tr>\r\n";
      lastDate = date;
    }
    html += BuildLine(row, style);
  }
  html += kTail;
  return html;
}

// Builds one table row: a header with name and time, then the body. The style goes into the
// attribute as it is, so the caller has to pass it already escaped, as FontCss does.
std::wstring CZTChatRecordUI::BuildLine(const ZTChatRecordRow& row, const std::wstring& style) {
  std::wstring name, colour, icon;
  const std::wstring folder = GetModuleFolder();
  switch (row.type) {
    case 1:
      name = m_selfName;
      colour = L"#10ac85";
      break;
    case 2:
      // The peer's name stands for m_peerAccount alone; a row of another client shows its account
      // instead.
      name = m_peerName.empty() || row.clientId != m_peerAccount ? row.clientId : m_peerName;
      colour = L"#1db2cb";
      break;
    default:
      colour = L"#808080";
      if (row.type == 3) icon = L"icon\\info.png";
      if (row.type == 4) icon = L"icon\\ok.png";
      if (row.type == 5) icon = L"icon\\error.png";
      if (!icon.empty()) icon = L"<img src='" + EscapeAttribute(folder + icon) + L"' />";
  }
  const CivilTime time = FromVariantTime(row.time);
  const std::wstring family = EscapeAttribute(Text(L"MSYH", L"微软雅黑"));
  std::wstring line = L"<tr bkIndex='2' style='border-color:#f5f8fa; bgcolor=#f5f8fa' ><td id='tn'>\r\n\t\t\t  "
                      L"<div style='padding-left:10px; color:";
  line += colour + L"; font-size:12px; font-family:" + family + L";'>";
  line += icon + EscapeText(name) + FormatWStr(L" %02d:%02d:%02d", time.hour, time.minute, time.second) + L"</div>\r\n";
  const std::wstring body = BuildBody(row);
  if (row.type == 1 || row.type == 2) {
    line += L"<div style='padding-left:20px;" + style + L"'>" + body + L"</div>\r\n";
  } else {
    line += L"<div style='padding-left:20px;color:#808080;font-size:12px;font-family:" + family + L";'>" + body +
            L"</div>\r\n";
  }
  return line + L"</td></tr>\r\n";
}

std::wstring CZTChatRecordUI::BuildBody(const ZTChatRecordRow& row) {
  if (row.attachment.empty()) return EscapeText(row.text);
  const std::wstring& text = row.text;
  const std::wstring alt = EscapeAttribute(Text(L"double_click", L"双击查看原图"));
  const bool chatLine = row.type == 1 || row.type == 2;
  std::wstring body;
  // The next character of the text to be written. For "Hi * bye" with "img:3:a.png", upTo(3)
  // writes "Hi ", the star at 3 is skipped, and the rest from 4 follows after the picture.
  size_t at = 0;
  // The text up to a position (never backwards, never past the end).
  const auto upTo = [&](int position) {
    // Stored positions may overlap or lie beyond the text. Clamped between at and the end, they
    // neither repeat text nor make substr throw.
    const size_t end = std::min(std::max(static_cast<size_t>(position), at), text.size());
    body += EscapeText(text.substr(at, end - at));
    at = end;
  };
  for (const AttachmentItem& item : ParseItems(row.attachment)) {
    if (item.kind == L"link" || item.kind == L"link_f") {
      upTo(item.first);
      const size_t end = std::min(std::max(static_cast<size_t>(item.second), at), text.size());
      body += L"<font style='color=#0000ff; text-decoration:underline; cursor:hand' onclick=\"external.click_link(";
      body += item.kind == L"link_f" ? L"true, '" : L"false, '";
      // The target travels as hex digits, so no quote or backslash in a path can disturb the
      // script or the attribute; OnClickLink decodes it.
      body += WStrToHex(item.target) + L"');\" >" + EscapeText(text.substr(at, end - at)) + L"</font>\r\n";
      at = end;
      continue;
    }
    upTo(item.first);
    // Skipped before the checks below, so that the placeholder does not show up as a character
    // when the picture itself is left out.
    if (at < text.size()) ++at;  // the placeholder character of the picture
    if (!chatLine) continue;
    const std::wstring path = PicturePath(row, item.kind, item.target);
    if (path.empty()) continue;
    const std::wstring src = EscapeAttribute(path);
    if (item.kind == L"img") {
      CZTImageCore picture;
      // Loaded to learn its size; a file that does not load gets no tag.
      if (!picture.Load(path)) continue;
      const int width = picture.GetWidth();
      const int height = picture.GetHeight();
      // The tag has the capped size and the script call the full one: a picture of 640 by 480 is
      // shown at 200 by 200, but right is left + 640 and bottom is top + 480.
      body += L"<img style=\"cursor:hand;\" height=\"" + std::to_wstring(std::min(height, kPictureCap)) +
              L"\" width=\"" + std::to_wstring(std::min(width, kPictureCap)) + L"\" src='" + src + L"' alt='" + alt +
              kDblClickStart + L" this.getBoundingClientRect().left + " + std::to_wstring(width) +
              L", this.getBoundingClientRect().top +" + std::to_wstring(height) + L", this.name, this.src)\" />";
    } else {
      // Emotions are shown at their own size, so their rectangle on the page already tells the
      // viewer how large they are.
      body += L"<img style=\"cursor:hand;\" src='" + src + L"' alt='" + alt + kDblClickStart +
              L" this.getBoundingClientRect().right, this.getBoundingClientRect().bottom, this.name, this.src)\" />";
    }
  }
  // Writes what follows the last item, or the whole text when no item could be read.
  upTo(static_cast<int>(text.size()));
  return body;
}

// Gives the full path of a row's picture, or an empty string when the picture is to be left out.
// The folder depends on the kind, on who sent the row and on the form of the client's id.
std::wstring CZTChatRecordUI::PicturePath(const ZTChatRecordRow& row, const std::wstring& kind,
                                          const std::wstring& file) const {
  // A stored name is one file of its folder; anything else is left out of the page.
  if (!CZTUnit::IsPlainFileName(file)) {
    WriteLog(L"chat record picture left out: not a plain file name", L"ui");
    return L"";
  }
  const std::wstring folder = GetModuleFolder();
  const std::wstring& client = row.clientId;
  const bool own = row.type == 1;
  if (kind == L"emo") return folder + L"emotion\\" + file;
  if (kind == L"umo") {
    const std::wstring& account = own ? m_selfAccount : client;
    // The account becomes a folder name in the path, so it has to pass the same check as the file.
    return CZTUnit::IsPlainFileName(account) ? folder + L"emotion\\" + account + L"\\" + file : L"";
  }
  const bool shortId = client.size() < 10;
  const bool visitor = client.find(L'u') != std::wstring::npos;
  std::wstring pictures;
  if (own) {
    if (shortId && !visitor) {
      if (CZTUnit::IsPlainFileName(m_selfAccount)) GetAccountImageFolder(m_selfAccount, pictures);
      // An own picture is looked for in the own account's folder first; if it is not there, the
      // path in the peer's folder is returned without a look at the disk.
      if (!pictures.empty() && FileExists(pictures + file)) return pictures + file;
      pictures.clear();
      if (CZTUnit::IsPlainFileName(m_peerAccount)) GetAccountImageFolder(m_peerAccount, pictures);
      return pictures.empty() ? L"" : pictures + file;
    }
    return folder + L"UserData\\Image\\" + file;
  }
  // The length decides before the letter: an id of ten or more characters takes this folder even
  // when it contains a "u".
  if (!shortId) return folder + L"UserData\\Download\\wx\\" + file;
  if (visitor) return folder + L"UserData\\Download\\" + file;
  if (!CZTUnit::IsPlainFileName(client)) return L"";
  GetAccountImageFolder(client, pictures);
  return pictures + file;
}

// The browser host --------------------------------------------------------------------------------

HRESULT CZTChatRecordUI::ShowContextMenu(CWebBrowserUI*, DWORD, POINT) { return kNotImplemented; }

HRESULT CZTChatRecordUI::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  // Adds the flag to those already set instead of replacing them.
  if (flags) *flags |= kNo3dBorder;
  return kDone;
}

// Claims F5 and Ctrl with O, P or N, the browser's keys for refresh, open, print and new window,
// so that it does not act on them inside the viewer.
bool CZTChatRecordUI::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

// Gives the page's script its "external" object, through which click_link and dblclick_image
// arrive here. The result is an untyped pointer, so the cast has to pick the IDispatch base.
HRESULT CZTChatRecordUI::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_external);
  return kDone;
}

// The page's calls ---------------------------------------------------------------------------------

bool CZTChatRecordUI::IsOpenableTarget(const std::wstring& target) {
  if (BeginsNoCase(target, L"http://") || BeginsNoCase(target, L"https://")) {
    // Quotes and line breaks are refused, since OnClickLink may put the target between quotes on a
    // command line.
    return target.find_first_of(L"\"\r\n") == std::wstring::npos;
  }
  const std::wstring folder = GetModuleFolder();
  std::wstring receive = CZTConfig::GetInstance().GetRecvFilePath();
  if (receive.empty()) receive = folder + L"ReceivedFiles\\";
  // The list holds roots that end with a backslash, as IsInside needs; the configured folder may
  // lack it.
  for (const std::wstring& root : {folder + L"UserData\\", folder + L"emotion\\", WithBackslash(receive)}) {
    if (IsInside(target, root)) return true;
  }
  return false;
}

void CZTChatRecordUI::OnClickLink(VARIANT_BOOL select, const std::wstring& hexPath) {
  const std::wstring path = HexToWStr(hexPath);
  // The decoded target is tested before either ShellExecuteW call, which would open whatever it
  // names.
  if (!IsOpenableTarget(path)) {
    WriteLog(L"chat record link refused: not a record file or a web address", L"ui");
    return;
  }
  if (select) {
    // Explorer opens the folder with the file selected. The quotes keep a path with blanks
    // together.
    const std::wstring parameters = L"/select, \"" + path + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, SW_SHOWNORMAL);
  } else {
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void CZTChatRecordUI::OnDblClickImage(int left, int top, int right, int bottom, const VARIANT& name,
                                      const std::wstring& src) {
  // The page reports positions relative to the browser, so the viewer's corner, turned into screen
  // coordinates, is added to them.
  POINT origin{GetPos().left, GetPos().top};
  if (m_hostWindow) ClientToScreen(m_hostWindow, &origin);
  int zoom = 0;
  if (m_pcBrowser && m_pcBrowser->GetOpticalZoom(&zoom)) {
    // The page's coordinates are before the zoom; the screen's after it.
    left = left * zoom / 100;
    top = top * zoom / 100;
    right = right * zoom / 100;
    bottom = bottom * zoom / 100;
  }
  const RECT screen{left + origin.x, top + origin.y, right + origin.x, bottom + origin.y};
  std::wstring path = src;
  const bool fileUrl = BeginsNoCase(path, L"file:///");
  // Removes the eight characters of the file prefix.
  if (fileUrl) path = path.substr(8);
  // Decoded as UTF-8 bytes, because one character may be spread over several percent escapes. This
  // has to come before the check, which must see the path that is opened.
  path = utf::WideFromUtf8(PercentDecode(utf::Utf8FromWide(path), true));
  if (fileUrl) std::replace(path.begin(), path.end(), L'/', L'\\');
  // IsOpenableTarget also accepts web addresses, but the picture window is given a file here, so
  // these are refused separately.
  if (!IsOpenableTarget(path) || BeginsNoCase(path, L"http")) {
    WriteLog(L"chat record picture refused: not a record file", L"ui");
    return;
  }
  // Five characters at least, so that something stands before the extension.
  const bool animated = path.size() >= 5 && BeginsNoCase(path.substr(path.size() - 4), L".gif");
  int width = right - left;
  int height = bottom - top;
  const std::wstring pictureName = name.vt == VT_BSTR ? name.bstrVal : L"";
  if (!pictureName.empty()) {
    // A picture narrowed by FitPictures reports its reduced rectangle, so the size kept under its
    // name takes precedence. Without an entry the size from the coordinates stands.
    auto fitted = m_fittedPictures.find(pictureName);
    if (fitted != m_fittedPictures.end()) {
      width = fitted->second.first;
      height = fitted->second.second;
    }
  }
  auto* viewer = new CZTImageDlg(width, height, screen, path, animated);
  viewer->CreateWithStyle(m_hostWindow, L"");
}
