/*
 * Writes a line of the conversation by selecting the end of the text, setting a character format,
 * inserting the text and then giving the new range its paragraph format. These steps share m_para,
 * so its indent is set before each use and a changed alignment is put back. InitRichEdit has to
 * run before the first append, because it fills the header, status and paragraph formats. Ranges
 * marked as links are kept by position in m_links, where OnTxNotify looks to decide what a click
 * does.
 */
#include "ui/webchat/CZTShowRichEditUI.h"

#include <cstring>
#include <cwchar>

#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"

namespace {

// 12.5 points, at 20 twips to the point.
constexpr LONG kTextIndent = 250;  // twips

CHARFORMAT2W LineFormat(COLORREF color, const std::wstring& face) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  // Plain: a line after a message in a bold or italic font must not take that look.
  format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  // An effect named in dwMask whose bit is clear here is switched off; bits outside the mask are
  // ignored. CFE_AUTOCOLOR has to be off, or crTextColor would not be used.
  format.dwEffects = ~(CFE_AUTOCOLOR | CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  // 180 twips are 9 points.
  format.yHeight = 180;
  format.crTextColor = color;
  // The struct starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves a terminator; a
  // longer face name is cut.
  std::wcsncpy(format.szFaceName, face.c_str(), LF_FACESIZE - 1);
  return format;
}

std::wstring Clock(const SYSTEMTIME& time) {
  return FormatWStr(L"%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
}

}  // namespace

CZTShowRichEditUI::CZTShowRichEditUI(HWND owner, std::wstring pictureFolder, CZTRichEditUICallback* callback)
    : CZTRichEditUI(owner, std::move(pictureFolder), false, callback) {}

LPCTSTR CZTShowRichEditUI::GetClass() const { return L"ZTShowRichEditUI"; }

LPVOID CZTShowRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"ZTShowRichEdit") == 0) return static_cast<CZTShowRichEditUI*>(this);
  return CZTRichEditUI::GetInterface(pstrName);
}

void CZTShowRichEditUI::InitRichEdit() {
  CZTRichEditUI::InitRichEdit();
  const std::wstring face = CZTLanguage::GetInstance().GetText(L"ShowRichEditUI", L"MSYH", L"微软雅黑");
  m_header = LineFormat(RGB(0, 128, 0), face);
  m_status = LineFormat(RGB(128, 128, 128), face);
  m_para = PARAFORMAT2{};
  m_para.cbSize = sizeof m_para;
  m_para.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT;
  m_para.wAlignment = PFA_LEFT;
  m_para.dxStartIndent = 0;
}

// The selection is left on the new text, so a caller that must keep the earlier one has to save
// and restore it.
void CZTShowRichEditUI::Append(const std::wstring& text, const CHARFORMAT2W& format, LONG indent) {
  const long start = GetTextLength();
  SetSel(start, start);
  ApplyCharFormat(format);
  ReplaceSel(text.c_str(), false);
  SetSel(start, -1);
  m_para.dxStartIndent = indent;
  ApplyParaFormat(m_para);
}

void CZTShowRichEditUI::AppendHeaderLine(const std::wstring& name, COLORREF color, const SYSTEMTIME* time, bool) {
  // Declared outside the if, since time may point to it until Clock has read it.
  SYSTEMTIME now{};
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  CHARFORMAT2W format = m_header;
  format.crTextColor = color;
  Append(name + L" " + Clock(*time) + L"\r\n", format, 0);
}

void CZTShowRichEditUI::AppendBodyText(const std::wstring& text) { Append(text + L"\r\n", m_body, kTextIndent); }

void CZTShowRichEditUI::AppendNoticeText(const std::wstring& text) { Append(text + L"\r\n", m_notice, kTextIndent); }

long CZTShowRichEditUI::AppendStatus(const std::wstring& text, const SYSTEMTIME& time, int kind, bool markAgain) {
  const wchar_t* icon = kind == kInfo ? L"icon\\info.bmp" : kind == kOk ? L"icon\\ok.bmp" : kind == kError ? L"icon\\error.bmp" : nullptr;
  const long start = GetTextLength();
  SetSel(start, start);
  ApplyCharFormat(m_status);
  if (icon) {
    // A missing icon file inserts no picture; the line is written all the same.
    InsertImage((GetModuleFolder() + icon).c_str(), start);
    // The picture, if one went in, has moved the end of the text, so the end is asked for again
    // and the format set anew there.
    const long end = GetTextLength();
    SetSel(end, end);
    ApplyCharFormat(m_status);
    ReplaceSel((L" " + Clock(time) + L"\r\n").c_str(), false);
  } else {
    ReplaceSel((Clock(time) + L"\r\n").c_str(), false);
  }
  SetSel(start, -1);
  m_para.dxStartIndent = 0;
  ApplyParaFormat(m_para);
  // Must run while the time line is still selected; it covers the picture as well.
  if (markAgain) ApplyCharFormat(m_status);

  const long textStart = GetTextLength();
  SetSel(textStart, textStart);
  ReplaceSel((text + L"\r\n").c_str(), false);
  SetSel(textStart, -1);
  m_para.dxStartIndent = kTextIndent;
  ApplyParaFormat(m_para);
  return textStart;
}

void CZTShowRichEditUI::AppendStatusLine(const std::wstring& text, const SYSTEMTIME& time, int kind) {
  AppendStatus(text, time, kind, true);
}

// Example: the text part starts at 40, so shift is 39. For the text "ab\r\nlink" a record starts
// at 4, but the rich edit holds that place as character 3 of the text: 40 + 3 = 43 = 4 + 39.
void CZTShowRichEditUI::AppendStatusLineWithLinks(const std::wstring& text, const SYSTEMTIME& time,
                                                  std::vector<ZTTransferNotice>& links, int kind) {
  long selStart = 0, selEnd = 0;
  // Saved before AppendStatus, which moves the selection.
  GetSel(selStart, selEnd);
  // The text part starts after the time line; the records count one line break before it as
  // CR LF, the rich edit as one character.
  const long shift = AppendStatus(text, time, kind, false) - 1;
  SetSel(selStart, selEnd);
  MarkLinks(links, shift);
}

void CZTShowRichEditUI::MarkLinkRanges(std::vector<ZTTransferNotice>& links) { MarkLinks(links, 0); }

void CZTShowRichEditUI::MarkLinks(std::vector<ZTTransferNotice>& links, long shift) {
  CHARFORMAT2W link{};
  link.cbSize = sizeof link;
  link.dwMask = CFM_COLOR | CFM_LINK;
  link.dwEffects = ~CFE_AUTOCOLOR;
  link.crTextColor = RGB(0, 0, 255);
  long selStart = 0, selEnd = 0;
  GetSel(selStart, selEnd);
  for (ZTTransferNotice& record : links) {
    // The shifted values stay in the record, because OnTxNotify later compares them with positions
    // in the whole text.
    record.start += static_cast<int32_t>(shift);
    record.end += static_cast<int32_t>(shift);
    SetSel(record.start, record.end);
    // The number is the slot the record is about to take in m_links, so it has to be read before
    // push_back.
    ApplyCharFormat(link, L"link" + std::to_wstring(m_links.size()));
    m_links.push_back(std::move(record));
  }
  links.clear();
  SetSel(selStart, selEnd);
}

void CZTShowRichEditUI::AppendCenteredLine(const std::wstring& text) {
  // Set in the shared m_para and put back after the append; otherwise the lines that follow would
  // be centred too.
  m_para.wAlignment = PFA_CENTER;
  Append(text + L"\r\n", m_status, m_para.dxStartIndent);
  m_para.wAlignment = PFA_LEFT;
}

void CZTShowRichEditUI::OnTxNotify(DWORD iNotify, void* pv) {
  CZTRichEditUI::OnTxNotify(iNotify, pv);
  if (iNotify != EN_LINK || !pv) return;
  const auto* link = static_cast<const ENLINK*>(pv);
  // EN_LINK also comes for other mouse messages, such as moves; acting on button-up alone gives
  // one action per click.
  if (link->msg != WM_LBUTTONUP) return;
  const ZTTransferNotice* record = nullptr;
  for (const ZTTransferNotice& candidate : m_links) {
    // The record has to lie inside the reported range: one of 43 to 47 matches a report of 40 to
    // 52. The first match in marking order wins.
    if (candidate.start >= link->chrg.cpMin && candidate.end <= link->chrg.cpMax) {
      record = &candidate;
      break;
    }
  }
  if (!record) {
    // A range nobody marked (an address the rich edit found itself): only web addresses open.
    OpenUrlInBrowser(GetTextRange(link->chrg.cpMin, link->chrg.cpMax));
    return;
  }
  if (record->download) {
    if (GetOwnerCallback()) GetOwnerCallback()->OnLinkClicked(record->target, record->secondText);
    return;
  }
  if (record->action == ZTTransferNotice::kShowInFolder) {
    const std::wstring parameters = L"/select, \"" + record->target + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, SW_SHOWNORMAL);
    return;
  }
  ShellExecuteW(nullptr, L"open", record->target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
