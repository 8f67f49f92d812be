// The text of one ini file, kept line by line so that a write changes only the lines it must:
// every other line goes back to the file byte for byte, even where it does not decode.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace win32 {

enum class IniEncoding { kAnsi, kUtf8, kUtf16Le };

class IniDocument {
 public:
  explicit IniDocument(IniEncoding encoding = IniEncoding::kAnsi) : encoding_(encoding) {}

  // False, with the reason, for bytes that are no ini file: NUL bytes in a text file, or an
  // odd count of bytes after the UTF-16LE mark. The document is then empty.
  bool Parse(const std::string& bytes, std::string& problem);
  std::string Serialize() const;
  IniEncoding encoding() const { return encoding_; }

  std::vector<std::wstring> SectionNames() const;
  // False when there is no such section.
  bool KeyNames(const std::wstring& section, std::vector<std::wstring>& names) const;
  bool SectionEntries(const std::wstring& section, std::vector<std::wstring>& entries) const;
  // The value as written, blanks dropped, quotes kept.
  bool Value(const std::wstring& section, const std::wstring& key, std::wstring& value) const;

  // Each returns whether the document changed.
  bool SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  bool DeleteKey(const std::wstring& section, const std::wstring& key);
  bool DeleteSection(const std::wstring& section);
  void ReplaceSection(const std::wstring& section, const std::vector<std::wstring>& entries);

 private:
  struct Line {
    std::string raw;   // bytes in the file, without the line break; empty once the line changed
    std::wstring text;
    std::string eol;   // the encoded line break, empty for a last line without one
    bool changed = false;
  };
  enum class Kind { kBlank, kComment, kSection, kKey };
  static Kind Classify(const std::wstring& text, std::wstring& name, std::wstring& value);

  // Index of the first header of section, and one past its last line.
  bool FindSection(const std::wstring& section, size_t& header, size_t& end) const;
  size_t SectionEnd(size_t header) const;
  Line MakeLine(const std::wstring& text) const;
  void EndLastLine();

  IniEncoding encoding_;
  std::vector<Line> lines_;
};

}  // namespace win32
