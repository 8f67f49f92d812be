/*
 * Holds an ini text as a list of lines and edits it without disturbing what was not touched. Parse
 * detects the encoding, splits the bytes and keeps each line's raw bytes and line ending beside
 * its decoded text. Lookups and edits classify that text afresh each time, so there is no index of
 * sections to keep in step with the lines. Edits mark the lines they write as changed, and
 * Serialize encodes only those, copying the rest byte for byte.
 */
#include "core.h"
#include "profile_internal.h"
#include "text_internal.h"

namespace win32 {
namespace {

// Neither mark contains a NUL byte, so both can be used as plain C strings.
const char kUtf16Mark[] = "\xFF\xFE";
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// The carriage return counts as a blank because a last line without a newline can still end in
// one.
std::wstring Trim(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& bytes, const char* prefix) { return bytes.rfind(prefix, 0) == 0; }

}  // namespace

// On failure lines_ is left empty, but encoding_ already holds what the leading bytes showed. Text
// without a mark is taken as ANSI.
bool IniDocument::Parse(const std::string& bytes, std::string& problem) {
  lines_.clear();
  std::string body;
  if (StartsWith(bytes, kUtf16Mark)) {
    encoding_ = IniEncoding::kUtf16Le;
    body = bytes.substr(2);
    // unitAt reads bytes in pairs, so an odd length would make it read past the end.
    if (body.size() % 2) {
      problem = "odd number of bytes in UTF-16 text";
      return false;
    }
  } else if (StartsWith(bytes, kUtf8Mark)) {
    encoding_ = IniEncoding::kUtf8;
    body = bytes.substr(3);
  } else {
    encoding_ = IniEncoding::kAnsi;
    body = bytes;
  }

  const size_t unit = encoding_ == IniEncoding::kUtf16Le ? 2 : 1;
  // Reads one code unit, low byte first. Comparing whole units matters: U+0A01 is stored as the
  // bytes 01 0A, and a search for the byte 0A would break the line in the middle of it.
  auto unitAt = [&](size_t i) -> unsigned {
    unsigned lo = static_cast<unsigned char>(body[i]);
    return unit == 2 ? lo | (static_cast<unsigned>(static_cast<unsigned char>(body[i + 1])) << 8) : lo;
  };
  size_t start = 0;
  for (size_t i = 0; i < body.size(); i += unit) {
    unsigned u = unitAt(i);
    if (u == 0) {
      lines_.clear();
      problem = "NUL characters in text";
      return false;
    }
    if (u != '\n') continue;
    size_t contentEnd = i;
    // The bound keeps the look back inside the current line; an empty line at the very start has
    // nothing before it.
    if (contentEnd >= start + unit && unitAt(contentEnd - unit) == '\r') contentEnd -= unit;
    Line line;
    // For "a=1\r\n" the newline is at 4 and contentEnd becomes 3: raw is "a=1", eol is "\r\n", and
    // the next line starts at 5.
    line.raw = body.substr(start, contentEnd - start);
    line.eol = body.substr(contentEnd, i + unit - contentEnd);
    lines_.push_back(std::move(line));
    start = i + unit;
  }
  // A last line without a newline keeps an empty eol, so saving does not add one. EndLastLine
  // deals with it before anything is appended.
  if (start < body.size()) {
    Line line;
    line.raw = body.substr(start);
    lines_.push_back(std::move(line));
  }
  for (Line& line : lines_) {
    switch (encoding_) {
      case IniEncoding::kUtf16Le: line.text = utf::WideFromUtf16Le(line.raw); break;
      case IniEncoding::kUtf8: line.text = utf::WideFromUtf8(line.raw); break;
      case IniEncoding::kAnsi: line.text = WideFromAnsi(line.raw); break;
    }
  }
  return true;
}

// Unchanged lines are written from raw, so bytes that would not survive decoding and encoding stay
// intact.
std::string IniDocument::Serialize() const {
  std::string out;
  if (encoding_ == IniEncoding::kUtf16Le) out = kUtf16Mark;
  if (encoding_ == IniEncoding::kUtf8) out = kUtf8Mark;
  for (const Line& line : lines_) {
    if (!line.changed) {
      out += line.raw;
    } else if (encoding_ == IniEncoding::kUtf16Le) {
      out += utf::Utf16LeFromWide(line.text);
    } else if (encoding_ == IniEncoding::kUtf8) {
      out += utf::Utf8FromWide(line.text);
    } else {
      out += AnsiFromWide(line.text);
    }
    out += line.eol;
  }
  return out;
}

// Sorts one line and splits it; both outputs are cleared first, so callers can reuse their
// strings. "[ab] x" is section "ab", "a = 1" is key "a" with value "1", and a line without "=" is
// a key with an empty value. Only ";" starts a comment.
IniDocument::Kind IniDocument::Classify(const std::wstring& text, std::wstring& name, std::wstring& value) {
  std::wstring trimmed = Trim(text);
  name.clear();
  value.clear();
  if (trimmed.empty()) return Kind::kBlank;
  if (trimmed[0] == L';') return Kind::kComment;
  if (trimmed[0] == L'[') {
    size_t close = trimmed.find(L']');
    // For "[ab]" the bracket is at 3, so two characters are taken. Without a closing bracket the
    // rest of the line is the name.
    name = Trim(trimmed.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    return Kind::kSection;
  }
  size_t eq = trimmed.find(L'=');
  name = Trim(trimmed.substr(0, eq));
  if (eq != std::wstring::npos) value = Trim(trimmed.substr(eq + 1));
  return Kind::kKey;
}

// The end is exclusive: the index of the next header, or the line count for the last section.
size_t IniDocument::SectionEnd(size_t header) const {
  std::wstring name, value;
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    if (Classify(lines_[i].text, name, value) == Kind::kSection) return i;
  }
  return lines_.size();
}

// The first section of that name wins, ignoring case. The outputs are set only when it is found,
// and any later insert or erase makes them stale.
bool IniDocument::FindSection(const std::wstring& section, size_t& header, size_t& end) const {
  std::wstring name, value;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (Classify(lines_[i].text, name, value) == Kind::kSection && EqualNoCase(name, section)) {
      header = i;
      end = SectionEnd(i);
      return true;
    }
  }
  return false;
}

// Names come in file order, and a section that appears twice is listed twice.
std::vector<std::wstring> IniDocument::SectionNames() const {
  std::vector<std::wstring> names;
  std::wstring name, value;
  for (const Line& line : lines_) {
    // An empty name would end the double-NUL list early.
    if (Classify(line.text, name, value) == Kind::kSection && !name.empty()) names.push_back(name);
  }
  return names;
}

// False means that the section is missing; a section without keys gives true and adds nothing.
bool IniDocument::KeyNames(const std::wstring& section, std::vector<std::wstring>& names) const {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return false;
  std::wstring name, value;
  for (size_t i = header + 1; i < end; ++i) {
    if (Classify(lines_[i].text, name, value) == Kind::kKey && !name.empty()) names.push_back(name);
  }
  return true;
}

bool IniDocument::SectionEntries(const std::wstring& section, std::vector<std::wstring>& entries) const {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return false;
  std::wstring name, value;
  for (size_t i = header + 1; i < end; ++i) {
    if (Classify(lines_[i].text, name, value) != Kind::kKey || name.empty()) continue;
    // Blanks around the "=" are dropped: "a =  1" becomes "a=1". A key written without "=" stays
    // bare instead of gaining one.
    entries.push_back(Trim(lines_[i].text).find(L'=') == std::wstring::npos ? name : name + L"=" + value);
  }
  return true;
}

// The first matching key wins, and value is left untouched when there is none.
bool IniDocument::Value(const std::wstring& section, const std::wstring& key, std::wstring& value) const {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return false;
  std::wstring name, found;
  for (size_t i = header + 1; i < end; ++i) {
    if (Classify(lines_[i].text, name, found) == Kind::kKey && EqualNoCase(name, key)) {
      value = found;
      return true;
    }
  }
  return false;
}

// raw stays empty, so changed must be set for Serialize to write the text.
IniDocument::Line IniDocument::MakeLine(const std::wstring& text) const {
  Line line;
  line.text = text;
  line.changed = true;
  // New lines end the way the file's lines already do.
  for (const Line& other : lines_) {
    if (!other.eol.empty()) {
      line.eol = other.eol;
      return line;
    }
  }
  // The length is given because the UTF-16 line ending contains NUL bytes, where a plain literal
  // would be cut.
  line.eol = encoding_ == IniEncoding::kUtf16Le ? std::string("\r\0\n\0", 4) : std::string("\r\n");
  return line;
}

// Without this, a line appended after an unterminated last line would run into it. Only eol is
// set, so the line's own bytes are kept.
void IniDocument::EndLastLine() {
  if (lines_.empty() || !lines_.back().eol.empty()) return;
  lines_.back().eol = MakeLine(L"").eol;
}

// Replaces the first matching key, or adds the key, and the section too if needed. False means
// that the line already had exactly this text, which lets Update skip the write.
bool IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) {
    EndLastLine();
    lines_.push_back(MakeLine(L"[" + section + L"]"));
    lines_.push_back(MakeLine(key + L"=" + value));
    return true;
  }
  std::wstring name, old;
  for (size_t i = header + 1; i < end; ++i) {
    if (Classify(lines_[i].text, name, old) != Kind::kKey || !EqualNoCase(name, key)) continue;
    // Keeps the key's spelling from the file but not its spacing: setting "key" to 2 turns "Key =
    // 1" into "Key=2".
    std::wstring text = name + L"=" + value;
    if (text == lines_[i].text) return false;
    lines_[i].text = text;
    lines_[i].raw.clear();
    lines_[i].changed = true;
    return true;
  }
  // After the section's last entry, so that blank lines before the next section stay there.
  size_t at = header + 1;
  for (size_t i = end; i > header + 1; --i) {
    if (Classify(lines_[i - 1].text, name, old) != Kind::kBlank) {
      at = i;
      break;
    }
  }
  if (at == lines_.size()) EndLastLine();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(key + L"=" + value));
  return true;
}

bool IniDocument::DeleteKey(const std::wstring& section, const std::wstring& key) {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return false;
  bool changed = false;
  std::wstring name, value;
  // Goes backwards, so an erase shifts only lines already visited. All duplicates of the key in
  // this section are removed.
  for (size_t i = end; i > header + 1; --i) {
    if (Classify(lines_[i - 1].text, name, value) == Kind::kKey && EqualNoCase(name, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      changed = true;
    }
  }
  return changed;
}

bool IniDocument::DeleteSection(const std::wstring& section) {
  bool changed = false;
  size_t header = 0, end = 0;
  // Every section of that name goes, or the next one would show through.
  while (FindSection(section, header, end)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header), lines_.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed;
}

// Replaces the body of the first section of that name and keeps its header line; a missing section
// is added at the end. The entries are written as given, without being checked for a "key=value"
// form.
void IniDocument::ReplaceSection(const std::wstring& section, const std::vector<std::wstring>& entries) {
  size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) {
    EndLastLine();
    header = lines_.size();
    lines_.push_back(MakeLine(L"[" + section + L"]"));
    end = lines_.size();
  }
  // Comments and blank lines in the old body go too.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header + 1), lines_.begin() + static_cast<std::ptrdiff_t>(end));
  // The header may now be the last line, and one that had no line ending needs it before entries
  // follow.
  if (header + 1 == lines_.size()) EndLastLine();
  std::vector<Line> added;
  for (const std::wstring& entry : entries) added.push_back(MakeLine(entry));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(header + 1), added.begin(), added.end());
}

}  // namespace win32
