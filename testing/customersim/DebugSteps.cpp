/*
 * Answers the agent's "debug_cmd" messages from a handler that the answer-debug step installs.
 * Each command is printed first; then a listing goes back as a message, or a wanted file is
 * offered through the chat's CustomerFileTransfers. Other commands get no answer unless noservice
 * is set.
 */
#include "testing/customersim/DebugSteps.h"

#include <cstdio>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/customersim/CustomerFileTransfers.h"

namespace customersim {

std::wstring DebugListing(const std::wstring& path) {
  std::wstring list;
  if (path.empty() || path == L"/") {
    std::vector<std::wstring> roots;
    ListDrives(roots);
    for (std::wstring root : roots) {
      if (!root.empty() && root.back() == L'\\') root.pop_back();
      list += root + L">-1|";
    }
    return list;
  }
  std::wstring folder = path;
  if (folder.back() != L'\\') folder += L'\\';
  std::vector<ZTFolderEntry> entries;
  // A folder that cannot be read gives the same empty list as an empty one.
  if (!ListFolderEntries(folder, entries)) return list;
  for (const ZTFolderEntry& e : entries) {
    // Folders carry -1 in place of a size: a folder docs and a 12-byte a.txt give "docs>-1|" and
    // "a.txt>12|".
    list += e.name + L">" + (e.size == ZTFolderEntry::kFolderSize ? std::wstring(L"-1") : std::to_wstring(e.size)) +
            L"|";
  }
  return list;
}

namespace {

void AnswerDebug(CustomerChat& chat, const ZTKeyValueMessage& message, bool noService) {
  const std::wstring command = message.Get(L"cmd");
  std::wstring line = L"debug " + command;
  for (const auto& [key, value] : message.GetItems()) {
    if (key != L"cmd" && key != L"header") line += L" " + key + L"=" + value;
  }
  std::printf("customersim: %s\n", WideToUtf8(line).c_str());
  std::fflush(stdout);
  // Comes after the print, so refused commands show up in the output too.
  if (noService) {
    chat.SendMessage(ZTKeyValueMessage(L"debug_cmd").Add(L"cmd", L"noservice"));
    return;
  }
  if (command == L"listdir") {
    const std::wstring path = message.Get(L"path");
    chat.SendMessage(ZTKeyValueMessage(L"debug_cmd")
                         .Add(L"cmd", L"listdir")
                         .Add(L"path", path)
                         .Add(L"list", DebugListing(path)));
  } else if (command == L"downloadfile") {
    ChatTransfers(chat).Offer(message.Get(L"file"));
  }
}

}  // namespace

const std::map<std::string, ChatStep>& DebugSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"answer-debug",
       [](CustomerChat& chat, const std::vector<std::string>& a, std::string* error) {
         if (a.size() > 2 || (a.size() == 2 && a[1] != "noservice"))
           return *error = "usage: answer-debug [noservice]", false;
         const bool noService = a.size() == 2;
         ChatTransfers(chat);  // the offers of downloads are answered from the start
         // Running the step again replaces this handler, so the last mode given applies.
         chat.SetHandler(L"debug_cmd", [noService](CustomerChat& from, const ZTKeyValueMessage& message) {
           AnswerDebug(from, message, noService);
         });
         return true;
       }},
  };
  return steps;
}

}  // namespace customersim
