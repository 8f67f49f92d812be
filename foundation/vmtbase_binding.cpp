/*
 * Looks up optional exports of a DLL and turns its C-style calls into C++ strings and bools. The
 * public functions find their export through the one library object that Library() keeps, and
 * return their failure value when the lookup gives nothing. The two that read text go through Ask,
 * which sizes the buffer; the two that send something count a return of 0 as success.
 */
#include "foundation/vmtbase_binding.h"

#include <vector>

#include "foundation/ZTVendorLibrary.h"
#include "vendor/VMTBase/VMTBase_api.h"

namespace {

// The logs are small; an answer that claims more is not believed.
constexpr int kMaxAnswerChars = 1 << 20;

ZTVendorLibrary& Library() {
  static ZTVendorLibrary library(L"VMTBase.dll");
  return library;
}

// Calls fill(buffer, capacity) until the answer fits; none for a negative answer.
template <typename Fill>
std::optional<std::wstring> Ask(Fill fill) {
  std::vector<wchar_t> buffer(256);
  for (int round = 0; round < 3; ++round) {
    int needed = fill(buffer.data(), static_cast<int>(buffer.size()));
    if (needed < 0 || needed > kMaxAnswerChars) return std::nullopt;
    // With 256 places, an answer of 255 characters is taken at once; one of 256 makes the next
    // round offer 257, as one place stays free for the terminator.
    if (static_cast<size_t>(needed) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(needed));
    buffer.assign(static_cast<size_t>(needed) + 1, L'\0');
  }
  return std::nullopt;  // it kept growing between the calls
}

}  // namespace

std::wstring DumpAllVMTLogs() {
  auto dump = Library().Find<DumpAllVMTLogsFn>("DumpAllVMTLogs");
  if (!dump) return std::wstring();
  // A failed answer becomes the same empty text as a missing export, so a caller cannot tell them
  // apart.
  return Ask([&](wchar_t* buffer, int capacity) { return dump(buffer, capacity); }).value_or(std::wstring());
}

std::optional<std::wstring> GetVMTStatusValue(const std::wstring& text, const std::wstring& key,
                                              const std::wstring& part) {
  auto get = Library().Find<GetVMTStatusValueFn>("GetVMTStatusValue");
  if (!get) return std::nullopt;
  return Ask([&](wchar_t* buffer, int capacity) { return get(text.c_str(), key.c_str(), part.c_str(), buffer, capacity); });
}

bool ReportVMTStatus(const std::wstring& eventName, const std::wstring& text) {
  auto report = Library().Find<ReportVMTStatusFn>("ReportVMTStatus");
  return report && report(eventName.c_str(), text.c_str()) == 0;
}

bool WriteVMTStatus(const std::wstring& part, const std::wstring& key, const std::wstring& value) {
  auto write = Library().Find<WriteVMTStatusFn>("WriteVMTStatus");
  return write && write(part.c_str(), key.c_str(), value.c_str()) == 0;
}
