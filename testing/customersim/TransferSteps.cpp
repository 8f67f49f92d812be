/*
 * Turns the script's file-transfer steps into calls on one CustomerFileTransfers object that lives
 * for the whole run. The first step or ChatTransfers call creates it and registers it for the
 * agent's transfer messages; later calls only hand it the chat's stream again. Folder and refusal
 * are fixed at that creation, so receive-files has to come before the other steps. expect-transfer
 * then pumps the chat until enough ends carry the wanted code.
 */
#include "testing/customersim/TransferSteps.h"

#include <memory>

#include "chatxfer/CZTTransferContainer.h"
#include "foundation/string_helpers.h"
#include "testing/customersim/CustomerFileTransfers.h"

namespace customersim {

namespace {

std::unique_ptr<CustomerFileTransfers> g_transfers;

// The transfers of this run, made with the first step and answering the agent's messages from then on.
CustomerFileTransfers& Transfers(CustomerChat& chat, const std::wstring& receiveFolder = std::wstring(),
                                 bool refuse = false) {
  // The options count only on the call that creates the object; later arguments are ignored.
  if (!g_transfers) {
    CustomerFileTransfers::Options options;
    options.home = L"C:\\customersim\\";
    options.receiveFolder = receiveFolder.empty() ? options.home + L"ReceivedFiles\\" : receiveFolder;
    options.refuseOffers = refuse;
    g_transfers = std::make_unique<CustomerFileTransfers>(options);
    for (const std::wstring& command : CZTTransferContainer::GetPeerCommands()) {
      chat.SetHandler(command, [](CustomerChat& from, const ZTKeyValueMessage& message) {
        // The lambda captures nothing and relies on g_transfers, set before registration and not
        // reset. The stream goes first so that the message is handled with the chat's current one.
        g_transfers->SetStream(from.stream());
        g_transfers->OnChatMessage(message);
      });
    }
  }
  g_transfers->SetStream(chat.stream());
  return *g_transfers;
}

}  // namespace

CustomerFileTransfers& ChatTransfers(CustomerChat& chat) { return Transfers(chat); }

const std::map<std::string, ChatStep>& TransferSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"receive-files",
       [](CustomerChat& chat, const std::vector<std::string>& a, std::string* error) {
         if (a.size() < 2 || a[1].empty() || a[1].back() != '\\')
           return *error = "usage: receive-files FOLDER\\ [refuse]", false;
         // Without this check the new folder would be dropped silently.
         if (g_transfers) return *error = "receive-files comes before the first transfer", false;
         Transfers(chat, Utf8ToWide(a[1]), a.size() > 2 && a[2] == "refuse");
         return true;
       }},
      {"send-file",
       [](CustomerChat& chat, const std::vector<std::string>& a, std::string* error) {
         if (a.size() != 2) return *error = "usage: send-file PATH", false;
         Transfers(chat).Offer(Utf8ToWide(a[1]));
         return true;
       }},
      {"expect-transfer",
       [](CustomerChat& chat, const std::vector<std::string>& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: expect-transfer CODE [COUNT]", false;
         const int code = std::atoi(a[1].c_str());
         const size_t count = a.size() > 2 ? static_cast<size_t>(std::atoi(a[2].c_str())) : 1;
         CustomerFileTransfers& transfers = Transfers(chat);
         // Counts all that finished() holds, not just ends since this step began: with codes 3, 5,
         // 3 there, CODE 3 COUNT 2 is met.
         auto ended = [&] {
           size_t n = 0;
           for (const auto& f : transfers.finished()) n += f.code == code;
           return n >= count;
         };
         return chat.Pump(ended, std::chrono::seconds(120)) || (*error = "no such end of a transfer", false);
       }},
  };
  return steps;
}

}  // namespace customersim
