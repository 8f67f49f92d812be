// The conversation display of a chat window (skin control "ZTShowRichEdit"): read-only, it
// appends sender lines, message text, notices, status lines with a small icon and clickable
// ranges, and centred lines, each in its fixed format, and opens or reports clicked links.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/webchat/CZTRichEditUI.h"
#include "ui/webchat/ZTTransferNotice.h"

class CZTShowRichEditUI : public DuiLib::CZTRichEditUI {
 public:
  // The kinds of status line that show an icon of the program's "icon\" folder.
  static constexpr int kInfo = 3;   // info.bmp
  static constexpr int kOk = 4;     // ok.bmp
  static constexpr int kError = 5;  // error.bmp

  CZTShowRichEditUI(HWND owner, std::wstring pictureFolder, CZTRichEditUICallback* callback);

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void InitRichEdit() override;

  // name + " hh:mm:ss" and a line break in the header format with this colour; the local time
  // when time is null.
  void AppendHeaderLine(const std::wstring& name, COLORREF color, const SYSTEMTIME* time, bool flag = false);
  // The text and a line break, indented by 250 twips.
  void AppendBodyText(const std::wstring& text);
  void AppendNoticeText(const std::wstring& text);
  // The kind's icon (if any) and the time on one line, then the text indented.
  void AppendStatusLine(const std::wstring& text, const SYSTEMTIME& time, int kind);
  // The same, then the ranges of the records (measured on the text, where CR LF counts two
  // characters) made links. The display takes the records; the list is left empty.
  void AppendStatusLineWithLinks(const std::wstring& text, const SYSTEMTIME& time, std::vector<ZTTransferNotice>& links,
                                 int kind);
  // The records' ranges as they stand made links.
  void MarkLinkRanges(std::vector<ZTTransferNotice>& links);
  void AppendCenteredLine(const std::wstring& text);

  void OnTxNotify(DWORD iNotify, void* pv) override;

  // The owner fills these from the chat font before the first append.
  CHARFORMAT2W& BodyFormat() { return m_body; }
  CHARFORMAT2W& NoticeFormat() { return m_notice; }
  const CHARFORMAT2W& HeaderFormat() const { return m_header; }
  const CHARFORMAT2W& StatusFormat() const { return m_status; }
  const std::vector<ZTTransferNotice>& Links() const { return m_links; }

 private:
  void Append(const std::wstring& text, const CHARFORMAT2W& format, LONG indent);
  void MarkLinks(std::vector<ZTTransferNotice>& links, long shift);
  // Where the text part starts.
  long AppendStatus(const std::wstring& text, const SYSTEMTIME& time, int kind, bool markAgain);

  CHARFORMAT2W m_header{};
  CHARFORMAT2W m_body{};
  CHARFORMAT2W m_notice{};
  CHARFORMAT2W m_status{};
  PARAFORMAT2 m_para{};
  std::vector<ZTTransferNotice> m_links;
};
