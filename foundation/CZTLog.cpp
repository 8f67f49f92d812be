/*
 * Writes log lines to files chosen by day, category and optionally hour, and masks secrets in
 * texts meant for the log. Lines written before Start wait in a bounded queue; Start sets the
 * folder, then writes them out or, with logging disabled, discards them. The folder, the flags and
 * the queue are shared under m_lock, which is held during file output too. Start with a folder and
 * Write swallow exceptions, so a logging failure does not reach the program's own work. The
 * masking functions work on the text alone, and Write does not call them: callers mask before they
 * log.
 */
#include "foundation/CZTLog.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace {

// A category becomes part of a file name; it may come from a peer (units log under the peer's
// id), so anything that could name another folder is replaced.
std::wstring SafeCategory(const std::wstring& category) {
  std::wstring safe;
  // Long categories are cut to 64 characters, which keeps the file name within bounds.
  for (wchar_t c : category.substr(0, 64)) {
    const bool bad = c < 0x20 || c == 0x7F || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
    safe += bad ? L'_' : c;
  }
  // "..\x" becomes "_._x": the backslash is replaced above, the leading dot here.
  if (!safe.empty() && safe[0] == L'.') safe[0] = L'_';
  return safe;
}

// Category "a/b" with hourly set at 9 o'clock gives the day followed by "_a_b_09.log"; an empty
// category adds nothing.
std::wstring FileName(const std::wstring& category, bool hourly, const SYSTEMTIME& time) {
  std::wstring name = FormatWStr(L"%04d%02d%02d", time.wYear, time.wMonth, time.wDay);
  const std::wstring safe = SafeCategory(category);
  if (!safe.empty()) name += L"_" + safe;
  if (hourly) name += FormatWStr(L"_%02d", time.wHour);
  return name + L".log";
}

}  // namespace

const wchar_t* const CZTLog::kDebugMarkerPath = L"C:\\VMT_EnableDebug";

CZTLog& CZTLog::GetInstance() {
  static CZTLog instance;
  return instance;
}

void CZTLog::Start() {
  // Stays true when the configuration cannot be read, so that such a start is still logged.
  bool enabled = true;
  try {
    enabled = CZTConfig::GetInstance().IsLogEnabled();
  } catch (...) {
  }
  // The log lives in the program's folder; when that is gone (a copy that outlived its
  // installation, or its test) there is no log rather than a folder made again.
  Start(GetModuleFolder() + L"log\\", enabled && IsDirectory(GetModuleFolder()));
}

void CZTLog::Start(const std::wstring& folder, bool enabled) {
  try {
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder = folder;
    if (!m_folder.empty() && m_folder.back() != L'\\') m_folder += L'\\';
    m_enabled = enabled;
    m_started = true;
    std::vector<Line> pending;
    pending.swap(m_pending);
    // The queue has already been swapped out, so the waiting lines are dropped here along with
    // pending.
    if (!m_enabled) return;
    CreateDirectories(m_folder);
    const bool narrowed = MakeOwnerOnly(m_folder);
    // Waiting lines go first and carry the time of their Write call, which also picks their file,
    // so one from before midnight lands in the earlier day's file.
    for (const Line& line : pending) WriteLine(line);
    if (narrowed) {
      Line note;
      GetLocalTime(&note.time);
      note.text = L"the log folder " + m_folder + L" could be read by other users; it is now its owner's only";
      note.hourly = false;
      WriteLine(note);
    }
    if (m_droppedLines > 0) {
      Line note;
      GetLocalTime(&note.time);
      note.text = FormatWStr(L"%u lines written before the log started were dropped",
                             static_cast<unsigned>(m_droppedLines));
      note.hourly = false;
      WriteLine(note);
      m_droppedLines = 0;
    }
  } catch (...) {
  }
}

bool CZTLog::IsStarted() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_started;
}

void CZTLog::Write(const std::wstring& text, const std::wstring& category, bool hourly) {
  try {
    Line line;
    // Taken before the lock, so the stamp is the time of the call and not of the end of a wait.
    GetLocalTime(&line.time);
    line.text = text;
    line.category = category;
    line.hourly = hourly;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_started) {
      if (m_pending.size() < kMaxPendingLines) {
        m_pending.push_back(std::move(line));
      } else {
        // Counted so that Start can report the gap; the queue keeps the earliest lines and drops
        // the later ones.
        ++m_droppedLines;
      }
      return;
    }
    if (m_enabled) WriteLine(line);
  } catch (...) {
  }
}

std::wstring CZTLog::GetFilePath(const std::wstring& category, bool hourly, const SYSTEMTIME& time) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_folder + FileName(category, hourly, time);
}

// The caller must hold m_lock. Nothing called from here may use WriteLog, which would try to take
// the same mutex again.
void CZTLog::WriteLine(const Line& line) {
  const std::wstring text =
      FormatWStr(L"%02d:%02d:%02d.%03d  ", line.time.wHour, line.time.wMinute, line.time.wSecond,
                 line.time.wMilliseconds) +
      line.text + L"\r\n";
  const std::wstring path = m_folder + FileName(line.category, line.hourly, line.time);
  if (!WriteWTextFile(path, text.data(), text.size(), true)) {
    // The log folder may have been removed while the program runs; made again, but not the
    // folders above it: when the program's folder is gone, so is the place of its log.
    std::wstring folder = m_folder;
    // A root such as "C:\" has 3 characters and keeps its backslash, without which it would no
    // longer mean the root.
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (CreateDirectoryW(folder.c_str(), nullptr)) WriteWTextFile(path, text.data(), text.size(), true);
  }
}

bool CZTLog::IsDebugTraceOn() {
  // Looked at no more than once a second: the trace sits on the transport's hot paths.
  static std::mutex lock;
  static ULONGLONG checkedAt = 0;
  static bool on = false;
  std::lock_guard<std::mutex> guard(lock);
  const ULONGLONG now = GetTickCount64();
  if (checkedAt == 0 || now - checkedAt >= 1000) {
    on = FileExists(kDebugMarkerPath);
    // 0 means "not yet checked", so a tick count of 0 is stored as 1.
    checkedAt = now == 0 ? 1 : now;
  }
  return on;
}

void WriteLog(const std::wstring& text, const wchar_t* tag, bool hourly) {
  CZTLog::GetInstance().Write(text, tag ? std::wstring(tag) : std::wstring(), hourly);
}

void WriteLog(const std::wstring& text, const std::wstring& tag, bool hourly) {
  CZTLog::GetInstance().Write(text, tag, hourly);
}

void WriteLogText(const wchar_t* text, const wchar_t* tag, bool hourly) {
  WriteLog(text ? std::wstring(text) : std::wstring(), tag, hourly);
}

void WriteDebugLog(const std::wstring& text, const wchar_t* tag) {
  if (CZTLog::IsDebugTraceOn()) WriteLog(text, tag);
}

// The mask has a fixed length and so does not tell how long the secret is; an empty secret stays
// empty, which lets the log show that none was given.
std::wstring MaskSecret(const std::wstring& secret) {
  return secret.empty() ? std::wstring() : std::wstring(L"****");
}

// Replaces the values of the given parameters: with the name "pwd", "a=1&pwd=xy" becomes
// "a=1&pwd=****". Names are matched with case, unlike in MaskSecrets.
std::wstring MaskUrlParameters(const std::wstring& text, std::initializer_list<const wchar_t*> names) {
  std::wstring out = text;
  for (const wchar_t* name : names) {
    const std::wstring key = std::wstring(name) + L"=";
    size_t pos = 0;
    while ((pos = out.find(key, pos)) != std::wstring::npos) {
      // Only a whole parameter name: at the start, or after "?", "&" or a blank.
      if (pos > 0 && !std::wcschr(L"?& ", out[pos - 1])) {
        pos += key.size();
        continue;
      }
      const size_t begin = pos + key.size();
      size_t end = out.find_first_of(L"& \r\n", begin);
      if (end == std::wstring::npos) end = out.size();
      const std::wstring masked = MaskSecret(out.substr(begin, end - begin));
      out.replace(begin, end - begin, masked);
      // Goes on behind the mask, so each pass moves forward and the replacement is not searched
      // again.
      pos = begin + masked.size();
    }
  }
  return out;
}

// Entries must be in lower case, as IsSecretName folds only the text, and may use only the
// characters IsNameChar accepts, or MaskSecrets would not read them as one name. The closing
// nullptr ends the search loop.
const wchar_t* const kSecretNames[] = {L"password", L"passwd",   L"pwd",         L"passphrase", L"passphrase2",
                                       L"token",    L"usertoken", L"accesstoken", L"access_token", L"authcode",
                                       L"secret",   L"cipher_key", L"sessionid", nullptr};

namespace {

bool IsNameChar(wchar_t c) { return std::iswalnum(c) || c == L'_' || c == L'-'; }

bool IsSecretName(const std::wstring& text, size_t begin, size_t end) {
  for (const wchar_t* const* name = kSecretNames; *name; ++name) {
    const size_t length = std::wcslen(*name);
    // Only whole names count: "mytoken" does not match "token", which is why "usertoken" has an
    // entry of its own.
    if (end - begin != length) continue;
    size_t i = 0;
    while (i < length && static_cast<wchar_t>(std::towlower(text[begin + i])) == (*name)[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

}  // namespace

// Copies the text in one pass, reading whole names and replacing the value after a secret one.
// Token=ab;x=1 becomes Token=****;x=1, and "pwd": "a b" becomes "pwd": "****".
std::wstring MaskSecrets(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // A name can begin only where the character before is not a name character; everything else is
    // copied singly.
    if (!IsNameChar(text[pos]) || (pos > 0 && IsNameChar(text[pos - 1]))) {
      out += text[pos++];
      continue;
    }
    size_t nameEnd = pos;
    while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
    out.append(text, pos, nameEnd - pos);
    // Quotes on both sides mark a JSON key; the separator is then looked for behind the closing
    // quote.
    const bool quoted = pos > 0 && text[pos - 1] == L'"' && nameEnd < text.size() && text[nameEnd] == L'"';
    size_t at = nameEnd + (quoted ? 1 : 0);
    if (!IsSecretName(text, pos, nameEnd) || at >= text.size() || (text[at] != L'=' && text[at] != L':')) {
      // Only the name has been copied, so the value of an ordinary name is scanned in turn and a
      // secret inside it is still found.
      pos = nameEnd;
      continue;
    }
    // The separator and, in JSON, the blanks and the opening quote stay; the value goes.
    size_t valueBegin = at + 1;
    bool jsonString = false;
    if (quoted) {
      while (valueBegin < text.size() && text[valueBegin] == L' ') ++valueBegin;
      jsonString = valueBegin < text.size() && text[valueBegin] == L'"';
      if (jsonString) ++valueBegin;
    }
    size_t valueEnd = valueBegin;
    if (jsonString) {
      while (valueEnd < text.size() && text[valueEnd] != L'"') valueEnd += text[valueEnd] == L'\\' ? 2 : 1;
      valueEnd = std::min(valueEnd, text.size());
    } else {
      while (valueEnd < text.size() && !std::wcschr(L"& \t\r\n;,\"'}]", text[valueEnd])) ++valueEnd;
    }
    out.append(text, nameEnd, valueBegin - nameEnd);
    out += MaskSecret(text.substr(valueBegin, valueEnd - valueBegin));
    // The character that ended the value is not consumed; the next round copies it, so the text
    // around the mask keeps its form.
    pos = valueEnd;
  }
  return out;
}
