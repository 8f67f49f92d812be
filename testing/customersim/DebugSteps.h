// The script steps of the agent's remote file manager as the customer's program answers it
// (see ChatScript.h):
//
//   answer-debug [noservice]   from now on answer the agent's "debug_cmd" messages: "listdir"
//                              with the drives (empty path) or the folder's entries, "downloadfile"
//                              by offering the file on the chat stream; every command is printed
//                              as "debug CMD KEY=VALUE ..."; with noservice every command is
//                              answered "cmd:noservice" instead
//
// A file manager's command never runs anything: the commands a shell would take are answered
// with nothing but the print.
#pragma once

#include <map>
#include <string>

#include "testing/customersim/TransferSteps.h"

namespace customersim {

const std::map<std::string, ChatStep>& DebugSteps();

// The "list" value of a listdir answer for a Windows folder path ("" lists the drives).
std::wstring DebugListing(const std::wstring& path);

}  // namespace customersim
