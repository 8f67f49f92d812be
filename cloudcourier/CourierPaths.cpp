/*
 * Decides from the text alone, without looking at the disk, whether an object key and a local path
 * can be accepted. The key check goes through the segments between slashes and then through the
 * bytes. The path check brings file and folder to one spelling and compares the start of the one
 * with the other.
 */
#include "cloudcourier/CourierPaths.h"

#include <cwctype>
#include <vector>

#include "foundation/string_helpers.h"

namespace {

// "C:\a\.\b\..\c" -> "c:\a\c" (lower case); "" when the path is not absolute or climbs above
// its drive.
std::wstring Normalized(std::wstring path) {
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  if (path.size() < 3 || !std::iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\') return L"";
  std::vector<std::wstring> segments;
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring segment = path.substr(start, end - start);
    if (segment == L"..") {
      // "C:\a\..\..\b" ends here: the first ".." takes "a" away and the second finds nothing left.
      if (segments.empty()) return L"";
      segments.pop_back();
    } else if (!segment.empty() && segment != L".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::wstring out = path.substr(0, 3);
  // The closing backslash keeps "c:\recv2\x\" from matching the folder "c:\recv\".
  for (const std::wstring& segment : segments) out += segment + L"\\";
  return out;
}

}  // namespace

bool IsSafeObjectKey(const std::string& key) {
  if (key.empty() || key.front() == '/' || key.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string::npos) end = key.size();
    std::string segment = key.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  for (unsigned char c : key) {
    // Read as unsigned, the bytes of UTF-8 text beyond ASCII are above 0x20 and pass.
    if (c < 0x20) return false;
  }
  return true;
}

bool IsPathInsideFolder(const std::string& path, const std::wstring& folder) {
  std::wstring file = Normalized(Utf8ToWide(path));
  std::wstring root = Normalized(folder);
  // An empty root would be the beginning of every path, so it has to be refused before the
  // comparison.
  if (file.empty() || root.empty()) return false;
  // Normalized() ends both with a backslash; the file must be below the folder, not the folder.
  return file.size() > root.size() && file.compare(0, root.size(), root) == 0;
}
