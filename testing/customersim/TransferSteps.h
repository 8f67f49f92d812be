// The script steps of the customer's in-chat file transfers (see ChatScript.h):
//
//   receive-files FOLDER [refuse]  receive what the agent offers into FOLDER (a Windows path
//                                  ending with "\"), or refuse it
//   send-file PATH                 offer a file, or a folder (a Windows path ending with "\")
//   expect-transfer CODE [COUNT]   wait until COUNT transfers (1) ended with CODE (see
//                                  CZTTransferContainer), each end also printed as
//                                  "transfer <id> <code> sending|receiving <path>"
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/customersim/CustomerChat.h"

class CustomerFileTransfers;

namespace customersim {

using ChatStep = std::function<bool(CustomerChat&, const std::vector<std::string>&, std::string*)>;
const std::map<std::string, ChatStep>& TransferSteps();

// This run's transfers (made at first use, answering the agent's transfer messages from then on).
CustomerFileTransfers& ChatTransfers(CustomerChat& chat);

}  // namespace customersim
