/*
 * Holds a registry hive as a map of keys sorted by folded path, and turns it into readable text
 * and back. Parse takes the text line by line through LineReader, makes keys with Create and gives
 * each value to the key line last read; Serialize walks the map and writes the same form. Lookups
 * ignore case, while a key's own path keeps its spelling. Create makes missing parents first, and
 * the root is never an entry. Any line that Parse cannot accept empties the whole hive, so no
 * half-read state is left.
 */
#include <cstring>
#include <memory>
#include <set>

#include "core.h"
#include "registry_internal.h"
#include "text_internal.h"

namespace win32 {
namespace {

constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String values are kept as text in the file when they are whole characters, so that a person
// can read the hive; anything else is kept as hex.
bool AsText(const RegistryValue& value, std::wstring& text) {
  // Bytes that do not fill whole wchar_t units could not come back through text unchanged. With a
  // 4-byte wchar_t, a REG_SZ of 6 bytes goes to hex.
  if (!IsStringType(value.type) || value.data.size() % sizeof(wchar_t)) return false;
  text.resize(value.data.size() / sizeof(wchar_t));
  if (!text.empty()) std::memcpy(text.data(), value.data.data(), value.data.size());
  for (wchar_t c : text) {
    // A lone surrogate or a number beyond Unicode has no UTF-8 form and would be lost in text.
    if (!utf::IsScalarValue(static_cast<uint32_t>(c))) return false;
  }
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The file is lines of words and quoted strings:
//   agentdesk registry hive 1
//   key "Software\\zanthe"
//   value 1 text "Name" "text"
//   value 4 hex "Count" 01000000
//   end
// The last line tells a complete file from one cut short.
const char kHeader[] = "agentdesk registry hive 1";

// Works on the UTF-8 bytes, so characters outside ASCII stay readable. A line break must be
// escaped because Parse cuts the file into lines before it looks at quotes.
std::string Quote(const std::wstring& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : utf::Utf8FromWide(text)) {
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      // Other control bytes become two hex digits; a NUL, such as one that ends a string value, is
      // written as \x00.
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd number of digits is refused. Empty text gives no bytes, which is how an empty value in
// hex form is read back.
bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>((hi << 4) | lo);
  }
  return true;
}

// Reads the words and quoted strings of one line.
class LineReader {
 public:
  explicit LineReader(const std::string& line) : line_(line) {}

  // Returns the text up to the next space, or an empty word at the end of the line.
  std::string Word() {
    SkipBlanks();
    size_t end = line_.find(' ', pos_);
    if (end == std::string::npos) end = line_.size();
    std::string word = line_.substr(pos_, end - pos_);
    pos_ = end;
    return word;
  }

  // Undoes Quote. text is set only on success; after a failure the position is somewhere inside
  // the string, so the caller has to give up the line.
  bool Quoted(std::wstring& text) {
    SkipBlanks();
    if (pos_ >= line_.size() || line_[pos_] != '"') return false;
    std::string bytes;
    for (++pos_; pos_ < line_.size(); ++pos_) {
      char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        // Decoded only once the string is complete, since \x escapes stand for single bytes of
        // UTF-8, not for characters.
        text = utf::WideFromUtf8(bytes);
        return true;
      }
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (++pos_ >= line_.size()) return false;
      switch (line_[pos_]) {
        case '\\': bytes += '\\'; break;
        case '"': bytes += '"'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
          // Both digits must be on the line. The position then moves to the second digit, and the
          // loop's own step goes past it.
          if (pos_ + 2 >= line_.size()) return false;
          int hi = HexDigit(line_[pos_ + 1]), lo = HexDigit(line_[pos_ + 2]);
          if (hi < 0 || lo < 0) return false;
          bytes += static_cast<char>((hi << 4) | lo);
          pos_ += 2;
          break;
        }
        default: return false;
      }
    }
    return false;  // no closing quote
  }

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
  }

 private:
  void SkipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }

  // Refers to the caller's string, which must outlive the reader.
  const std::string& line_;
  size_t pos_ = 0;
};

bool ParseType(const std::string& word, DWORD& type) {
  // Ten digits hold the largest DWORD, 4294967295, and cannot overflow the 64-bit sum; 4294967296
  // also has ten and is caught by the range test below.
  if (word.empty() || word.size() > 10) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  type = static_cast<DWORD>(value);
  return true;
}

// "Software\zanthe" gives "Software", and "Software" gives "", the root.
std::wstring ParentPath(const std::wstring& path) {
  std::wstring::size_type slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

// The pointer goes into the values vector, so adding or erasing a value can make it invalid.
RegistryValue* RegistryKey::FindValue(const std::wstring& name) {
  for (RegistryValue& value : values) {
    if (EqualNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

bool NormalizeKeyPath(const std::wstring& path, std::wstring& normalized) {
  normalized.clear();
  if (!path.empty() && path[0] == L'\\') return false;
  size_t start = 0;
  // Runs once more when start equals the size, to take the piece after the last backslash. "A\\B\"
  // splits into "A", "", "B" and "", and the empty pieces are dropped to give "A\B".
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(start, end - start);
    if (name.size() > kMaxKeyNameChars) return false;
    if (!name.empty()) {
      if (!normalized.empty()) normalized += L'\\';
      normalized += name;
    }
    start = end + 1;
  }
  return true;
}

bool RegistryHive::Parse(const std::string& text, std::string& problem) {
  keys_.clear();
  // Paths that had a key line of their own. Find cannot show a repeat, because Create also makes
  // parents: a line for "A" after one for "A\B" is valid.
  std::set<std::wstring> listed;
  RegistryKey* key = nullptr;
  bool ended = false;
  size_t lineNumber = 0;
  auto fail = [&](const char* why) {
    problem = std::string(why) + " on line " + std::to_string(lineNumber);
    keys_.clear();
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t eol = text.find('\n', start);
    // A last line without a line break is still read.
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(start, eol - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // edited on Windows
    start = eol + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kHeader) return fail("no hive header");
      continue;
    }
    if (line.empty()) continue;
    if (ended) return fail("text after the end");
    LineReader in(line);
    std::string word = in.Word();
    // With more text after it, "end" falls through to the unknown line error.
    if (word == "end" && in.AtEnd()) {
      ended = true;
    } else if (word == "key") {
      std::wstring path, normalized;
      if (!in.Quoted(path) || !in.AtEnd()) return fail("a bad key line");
      // The path must already be in normalized form, the form in which the registry calls look
      // keys up.
      if (!NormalizeKeyPath(path, normalized) || normalized != path || path.empty()) return fail("a bad key path");
      if (!listed.insert(FoldCase(path)).second) return fail("a repeated key");
      // Does nothing if a subkey listed earlier already made this key; Find then returns that
      // entry and the values go to it.
      Create(path);
      key = Find(path);
    } else if (word == "value") {
      RegistryValue value;
      // Initialized from left to right, so the number is read before the form.
      const std::string type = in.Word(), form = in.Word();
      if (!key) return fail("a value outside a key");
      if (!ParseType(type, value.type) || !in.Quoted(value.name)) return fail("a bad value line");
      if (value.name.size() > kMaxValueNameChars) return fail("a value name too long");
      if (form == "text") {
        std::wstring data;
        if (!in.Quoted(data) || !in.AtEnd()) return fail("bad text data");
        value.data.assign(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(wchar_t));
      } else if (form == "hex") {
        if (!FromHex(in.Word(), value.data) || !in.AtEnd()) return fail("bad hex data");
      } else {
        return fail("a bad value line");
      }
      if (key->FindValue(value.name)) return fail("a repeated value");
      key->values.push_back(std::move(value));
    } else {
      return fail("an unknown line");
    }
  }
  if (lineNumber == 0) return fail("no hive header");
  if (!ended) return fail("no end line: the file is cut short");
  return true;
}

std::string RegistryHive::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  // A parent's path is a prefix of its subkeys' paths and so sorts before them. Keys without
  // values are written too, or they would vanish at the next load.
  for (const auto& [folded, key] : keys_) {
    out += "key " + Quote(key.path) + "\n";
    for (const RegistryValue& value : key.values) {
      out += "value " + std::to_string(value.type) + " ";
      std::wstring text;
      if (AsText(value, text)) {
        out += "text " + Quote(value.name) + " " + Quote(text) + "\n";
      } else {
        out += "hex " + Quote(value.name) + " " + Hex(value.data) + "\n";
      }
    }
  }
  out += "end\n";
  return out;
}

// Folds case but does not normalize, so the path must come from NormalizeKeyPath. The pointer
// stays good while other keys are added.
RegistryKey* RegistryHive::Find(const std::wstring& path) {
  auto it = keys_.find(FoldCase(path));
  return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryHive::Create(const std::wstring& path) {
  if (path.empty()) return false;
  if (Find(path)) return false;
  // Calls itself up the path until it meets the root or a key that exists. On an empty hive
  // "A\B\C" makes "A", "A\B" and then itself.
  Create(ParentPath(path));
  RegistryKey key;
  key.path = path;
  // A parent made earlier under another spelling keeps its own; the new name is added to it.
  if (RegistryKey* parent = Find(ParentPath(path))) key.path = parent->path + L"\\" + path.substr(path.rfind(L'\\') + 1);
  keys_.emplace(FoldCase(path), std::move(key));
  return true;
}

bool RegistryHive::HasSubkeys(const std::wstring& path) const { return !Subkeys(path).empty(); }

std::vector<std::wstring> RegistryHive::Subkeys(const std::wstring& path) const {
  std::vector<std::wstring> names;
  // The closing backslash keeps "Software2" out of the subkeys of "Software". For the root the
  // empty prefix matches all keys.
  const std::wstring prefix = path.empty() ? std::wstring() : FoldCase(path) + L"\\";
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    // Keys with the prefix stand together in the sorted map, so the first one without it ends the
    // search.
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::wstring rest = it->first.substr(prefix.size());
    // A further backslash means a deeper key, which is skipped. The name is cut from the end of
    // the stored path to get its own spelling: for "zanthe", the last 6 characters. This counts on
    // folding keeping the length.
    if (rest.find(L'\\') == std::wstring::npos) names.push_back(it->second.path.substr(it->second.path.size() - rest.size()));
  }
  return names;
}

// Removes this one entry and leaves any subkeys in place, so the caller must check HasSubkeys
// first.
bool RegistryHive::Delete(const std::wstring& path) { return keys_.erase(FoldCase(path)) > 0; }

}  // namespace win32
