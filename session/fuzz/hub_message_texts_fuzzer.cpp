// What other local processes hand the hub's window, as any bytes: a ticket text, copy-data
// blocks read wide and narrow, an SDK command, and the masking of each text for the log; and
// the end-record marks of config.ini, which another program may have written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/end_record_text.h"
#include "session/hub_message_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COPYDATASTRUCT block{2234, static_cast<DWORD>(size), const_cast<uint8_t*>(data)};
  const std::wstring wide = WideTextFromCopyData(&block);
  const std::wstring narrow = NarrowTextFromCopyData(&block);
  ZTTicketRequest ticket;
  if (SplitTicketText(wide, ticket) && ticket.id.size() + ticket.type.size() + ticket.extra.size() + 2 != wide.size())
    __builtin_trap();
  ZTSdkCommand command;
  std::string error;
  ParseSdkCommand(std::string(reinterpret_cast<const char*>(data), size), command, error);
  for (bool withCustomInfo : {false, true}) {
    ZTEndRecord record;
    if (ReadEndRecordText(wide, withCustomInfo, record) && record.account.size() != 9) __builtin_trap();
  }
  // Masked once is masked for good: a second pass finds nothing more to hide.
  for (const std::wstring* text : {&wide, &narrow}) {
    const std::wstring masked = MaskSecretsForLog(*text);
    if (MaskSecretsForLog(masked) != masked) __builtin_trap();
  }
  return 0;
}
