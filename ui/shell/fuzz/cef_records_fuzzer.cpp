// What the browser host sends the wrapper: page calls and download records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/cef_records.h"

// Reads the same bytes once as copy-data text and once as a download record. A broken rule traps,
// which the fuzzer reports as a crash; calls whose results go unused are there to exercise the
// code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring call = CopyDataText(data, size);
  std::wstring name;
  std::vector<std::wstring> arguments;
  if (SplitPageCall(call, &name, &arguments)) {
    // Unescaping only shortens; a text without the escape character splits as it always did.
    size_t characters = name.size();
    for (const std::wstring& argument : arguments) characters += argument.size();
    if (characters > call.size()) __builtin_trap();
    if (call.find(kPageCallEscape) == std::wstring::npos) {
      std::vector<std::wstring> pieces;
      // The plain splitter serves as the reference: its first piece must be the name and the
      // others the arguments, in order.
      SplitWStr(call, kPageCallSeparator, pieces);
      if (pieces.empty() || pieces.front() != name ||
          !std::equal(pieces.begin() + 1, pieces.end(), arguments.begin(), arguments.end()))
        __builtin_trap();
    }
  } else if (!call.empty()) {
    // Any character either opens a piece or closes one, so only an empty text may be refused.
    __builtin_trap();
  }
  WithoutToken(call);
  ScriptString(call);
  ZTCEFDownloadRecord record = ZTCEFDownloadRecord::From(data, size);
  record.ProcessId();
  const std::wstring url = record.Url();
  IsWebAddress(url);
  record.SetPath(L"C:\\chosen\\" + SafeDownloadName(record.Name()));
  // However long the path was, SetPath must leave the name field's last byte as NUL.
  if (record.bytes[ZTCEFDownloadRecord::kNameOffset + ZTCEFDownloadRecord::kNameBytes - 1] != 0) __builtin_trap();
  return 0;
}
