// What the browser host sends the wrapper: page calls and download records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/program_helpers.h"
#include "ui/shell/cef_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring call = CopyDataText(data, size);
  std::wstring name;
  std::vector<std::wstring> arguments;
  SplitPageCall(call, &name, &arguments);
  WithoutToken(call);
  ScriptString(call);
  ZTCEFDownloadRecord record = ZTCEFDownloadRecord::From(data, size);
  record.ProcessId();
  const std::wstring url = record.Url();
  IsWebAddress(url);
  record.SetPath(L"C:\\chosen\\" + SafeDownloadName(record.Name()));
  if (record.bytes[ZTCEFDownloadRecord::kNameOffset + ZTCEFDownloadRecord::kNameBytes - 1] != 0) __builtin_trap();
  return 0;
}
