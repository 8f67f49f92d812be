// Command lines: splitting them by the Windows rules, and giving a program back the text it was
// started with.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/utf.h"
#include "process_internal.h"

namespace win32 {

// argv alone cannot carry the text (quoting and spacing are lost), so it travels beside it.
extern const char kCommandLineVariable[] = "AGENTDESK_COMMAND_LINE";

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> items;
  size_t i = 0;
  const size_t n = line.size();
  // The program item: no escapes, a quote runs to the next quote.
  std::wstring program;
  if (i < n && line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"') program += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && line[i] != L' ' && line[i] != L'\t') program += line[i++];
  }
  items.push_back(program);
  while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;

  // The other items. `quotes` counts the quotes of the current run: odd while inside a quoted
  // part; the third quote of a run is a literal one and leaves the quoted part.
  std::wstring item;
  bool inItem = false;
  unsigned quotes = 0;
  size_t backslashes = 0;
  while (i < n) {
    wchar_t c = line[i];
    if ((c == L' ' || c == L'\t') && quotes == 0) {
      if (inItem) items.push_back(item);
      item.clear();
      inItem = false;
      backslashes = 0;
      while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;
      continue;
    }
    inItem = true;
    if (c == L'\\') {
      item += c;
      ++backslashes;
      ++i;
      continue;
    }
    if (c != L'"') {
      item += c;
      backslashes = 0;
      ++i;
      continue;
    }
    if (backslashes % 2 == 0) {
      item.resize(item.size() - backslashes / 2);
      ++quotes;
    } else {
      item.resize(item.size() - backslashes / 2 - 1);
      item += L'"';
    }
    backslashes = 0;
    ++i;
    while (i < n && line[i] == L'"') {
      if (++quotes == 3) {
        item += L'"';
        quotes = 0;
      }
      ++i;
    }
    if (quotes == 2) quotes = 0;
  }
  if (inItem) items.push_back(item);
  return items;
}

namespace {

// Quotes one item so that SplitCommandLine gives it back unchanged.
std::wstring QuoteItem(const std::wstring& item) {
  if (!item.empty() && item.find_first_of(L" \t\"") == std::wstring::npos) return item;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : item) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::vector<std::wstring> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(utf::WideFromUtf8(raw.substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::wstring BuildCommandLine() {
  std::vector<std::wstring> args = ProcessArguments();
  // The text CreateProcessW handed down, unless it belongs to another program up the line
  // (an inherited variable): its items must be our arguments.
  if (const char* passed = std::getenv(kCommandLineVariable)) {
    std::wstring text = utf::WideFromUtf8(passed);
    std::vector<std::wstring> items = SplitCommandLine(text);
    if (!args.empty() && items.size() == args.size() && std::equal(items.begin() + 1, items.end(), args.begin() + 1)) {
      return text;
    }
  }
  if (args.empty()) args.push_back(utf::WideFromUtf8(ProgramPath()));
  args[0] = ToWindowsPath(utf::Utf8FromWide(args[0]));
  return JoinCommandLine(args);
}

}  // namespace

std::wstring JoinCommandLine(const std::vector<std::wstring>& items) {
  if (items.empty()) return L"";
  // The program item cannot hold a quote: it ends at the next one.
  std::wstring line = items[0].find_first_of(L" \t") == std::wstring::npos && !items[0].empty()
                          ? items[0]
                          : L"\"" + items[0] + L"\"";
  for (size_t i = 1; i < items.size(); ++i) line += L" " + QuoteItem(items[i]);
  return line;
}

}  // namespace win32

LPWSTR GetCommandLineW() {
  static std::wstring* line = new std::wstring(win32::BuildCommandLine());  // lives as long as the process
  return line->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount) {
  if (argumentCount == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> items;
  if (commandLine == nullptr || *commandLine == 0) {
    items.push_back(win32::ToWindowsPath(win32::ProgramPath()));  // an empty line stands for the program
  } else {
    items = win32::SplitCommandLine(commandLine);
  }
  // One block: the pointer array, then the strings.
  size_t bytes = (items.size() + 1) * sizeof(LPWSTR);
  for (const auto& item : items) bytes += (item.size() + 1) * sizeof(wchar_t);
  auto** argv = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (argv == nullptr) return nullptr;
  auto* text = reinterpret_cast<wchar_t*>(argv + items.size() + 1);
  for (size_t i = 0; i < items.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, items[i].c_str(), (items[i].size() + 1) * sizeof(wchar_t));
    text += items[i].size() + 1;
  }
  argv[items.size()] = nullptr;
  *argumentCount = static_cast<int>(items.size());
  return argv;
}
