/*
 * Runs a text script of customer steps against one CustomerChat. RunChatScript splits each line
 * into words, looks the first word up in the table here and then in those of the other step
 * headers, and calls the function it finds with the chat and the words. A step that fails returns
 * false with a reason, which ends the run and comes back with the line number in front. The chat
 * is the state the steps share, so what one step opens, sends or receives is there for the next.
 */
#include "testing/customersim/ChatScript.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "foundation/string_helpers.h"
#include "testing/customersim/ChatWindowSteps.h"
#include "testing/customersim/DebugSteps.h"
#include "testing/customersim/HandshakeSteps.h"
#include "testing/customersim/QueueSteps.h"
#include "testing/customersim/ServiceSteps.h"
#include "testing/customersim/TransferSteps.h"
#include "testing/support.h"

namespace customersim {

namespace {

using Args = std::vector<std::string>;
using Step = std::function<bool(CustomerChat&, const Args&, std::string*)>;

// Joins the words with single spaces, so a run of spaces in the script shrinks to one: "say a   b"
// sends "a b". A start past the last word gives an empty string.
std::string Rest(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Built on the first call and kept, so iterators into it stay valid between steps. In each
// function a[0] is the step's own name and its arguments start at a[1]. The comma form stores the
// reason and then yields false, so a failure fits in one return.
const std::map<std::string, Step>& Steps() {
  static const std::map<std::string, Step> steps = {
      {"open",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // A wrong number of words becomes 0, as does an INDEX that is no number, so both end in
         // the usage message along with values outside the range.
         const int index = a.size() == 3 ? std::atoi(a[2].c_str()) : 0;
         if (index < 1 || index > 255) return *error = "usage: open AGENT INDEX (1 to 255)", false;
         return chat.Open(a[1], static_cast<uint16_t>(index)) || (*error = "the chat stream did not open", false);
       }},
      {"accept",
       [](CustomerChat& chat, const Args&, std::string* error) {
         return chat.Accept() || (*error = "no chat stream from the agent", false);
       }},
      {"say",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         return chat.SendChat(Utf8ToWide(Rest(a, 1))) || (*error = "not sent", false);
       }},
      {"say-many",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // COUNT lines "TEXT 1" to "TEXT COUNT", as fast as the stream takes them.
         if (a.size() < 3) return *error = "usage: say-many COUNT TEXT...", false;
         // A COUNT below 1, or one that is no number, sends nothing and the step succeeds.
         const int count = std::atoi(a[1].c_str());
         const std::wstring text = Utf8ToWide(Rest(a, 2));
         for (int i = 1; i <= count; ++i) {
           if (!chat.SendChat(text + L" " + std::to_wstring(i))) return *error = "not sent", false;
         }
         return true;
       }},
      {"say-picture",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: say-picture FILE TEXT...", false;
         std::string bytes = testing_support::ReadFile(a[1]);
         // An empty file counts as unreadable, since ReadFile's result is judged by its bytes
         // alone.
         if (bytes.empty()) return *error = "cannot read " + a[1], false;
         const std::wstring name = Utf8ToWide(BaseName(a[1]));
         chat.AddPicture(name, bytes);
         // The picture stands for a character of its own after the text, the object mark a rich
         // edit holds in its place: the text's own characters all stay.
         const std::wstring text = Utf8ToWide(Rest(a, 2));
         // The position is the length of the text, which is the index of the mark appended to it:
         // for "look here" the text fills 0 to 8 and both mark and position are 9.
         return chat.SendChat(text + L"\uFFFC", {{name, static_cast<int>(text.size()), 0}}) ||
                (*error = "not sent", false);
       }},
      {"shake",
       [](CustomerChat& chat, const Args&, std::string* error) {
         return chat.SendShake() || (*error = "not sent", false);
       }},
      {"ask",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: ask NAME [KIND]", false;
         const int kind = a.size() > 2 ? std::atoi(a[2].c_str()) : 0;
         return chat.AskPicture({Utf8ToWide(a[1]), 0, kind}) || (*error = "not sent", false);
       }},
      {"wait",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: wait COMMAND [COUNT]", false;
         const size_t count = a.size() > 2 ? std::strtoul(a[2].c_str(), nullptr, 10) : 1;
         return chat.WaitForCommand(Utf8ToWide(a[1]), count) || (*error = "no " + a[1] + " came", false);
       }},
      {"expect-picture",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 2 && a.size() != 3) return *error = "usage: expect-picture NAME [FILE]", false;
         const std::wstring name = Utf8ToWide(a[1]);
         if (!chat.WaitForPicture(name)) return *error = "the picture did not come", false;
         // The wait has succeeded by now, so the name is looked up with at(). The comparison is of
         // the exact bytes, and without FILE the arrival alone is enough.
         if (a.size() == 3 && chat.receivedPictures().at(name) != testing_support::ReadFile(a[2])) {
           return *error = "the picture differs from " + a[2], false;
         }
         return true;
       }},
      {"expect-resets",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const int count = a.size() > 1 ? std::atoi(a[1].c_str()) : 1;
         // Compares the chat's running total, so resets that came before this step count too, and
         // more than COUNT also passes.
         return chat.Pump([&] { return chat.resetsReceived() >= count; }, std::chrono::seconds(20)) ||
                (*error = "only " + std::to_string(chat.resetsReceived()) + " resets came", false);
       }},
      {"wait-file",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 2) return *error = "usage: wait-file PATH", false;
         // F_OK asks only whether the path exists, so the step can pass while another process is
         // still writing the file.
         return chat.Pump([&] { return access(a[1].c_str(), F_OK) == 0; }, std::chrono::seconds(60)) ||
                (*error = a[1] + " did not appear", false);
       }},
      {"send-raw",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // The message's items with "|" for the separator, sent as one frame as they stand.
         std::wstring text = Utf8ToWide(Rest(a, 1));
         // A wide string keeps embedded nulls, so the whole text goes on to the conversion: "A|b
         // c" becomes A, a null, then "b c".
         for (wchar_t& c : text) c = c == L'|' ? L'\0' : c;
         return chat.SendRawFrame(ZTKeyValueMessage::Utf16LEFromText(text)) || (*error = "not sent", false);
       }},
      {"send-length",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // A frame header announcing that many bytes, and nothing behind it.
         const uint32_t n = static_cast<uint32_t>(std::strtoul(a.size() > 1 ? a[1].c_str() : "0", nullptr, 10));
         // Lowest byte first, as the frame reader expects: 258 gives 2, 1, 0, 0. The string is
         // built with an explicit length of 4 because the bytes are often zero and would otherwise
         // end it early.
         const char bytes[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
         return chat.SendRawBytes(std::string(bytes, 4)) || (*error = "not sent", false);
       }},
      {"flood",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 3) return *error = "usage: flood FIRST COUNT", false;
         // OpenMany's outcome is not looked at here: the step succeeds once the call returns, and
         // later steps have to check the effect.
         chat.OpenMany(static_cast<uint16_t>(std::atoi(a[1].c_str())), std::atoi(a[2].c_str()));
         return true;
       }},
      {"garbage-packets",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 3) return *error = "usage: garbage-packets FIRST COUNT", false;
         chat.SendGarbagePackets(static_cast<uint16_t>(std::atoi(a[1].c_str())), std::atoi(a[2].c_str()));
         return true;
       }},
      {"disconnect",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // Only the exact word "replay" selects that form; another word gives the plain goodbye.
         return chat.Disconnect(a.size() > 1 && a[1] == "replay") || (*error = "not sent", false);
       }},
      {"wait-closed",
       [](CustomerChat& chat, const Args&, std::string* error) {
         return chat.WaitClosed() || (*error = "the stream stayed open", false);
       }},
  };
  return steps;
}

}  // namespace

int RunChatScript(CustomerChat& chat, const std::string& script, std::string* error) {
  std::istringstream lines(script);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // script file.
    ++number;
    // Cuts at the first "#" anywhere in the line, even inside a word, so no argument can hold one:
    // "say room #5" sends "room".
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Args args;
    for (std::string word; words >> word;) args.push_back(word);
    if (args.empty()) continue;
    auto step = Steps().find(args[0]);
    // The tables are tried in this order and the search stops at the first hit, so a name present
    // in two of them runs the earlier one. Each find is compared with the end of its own table,
    // and step is left pointing at the entry to run.
    const bool known = step != Steps().end() || (step = TransferSteps().find(args[0])) != TransferSteps().end() ||
                       (step = HandshakeSteps().find(args[0])) != HandshakeSteps().end() ||
                       (step = ServiceSteps().find(args[0])) != ServiceSteps().end() ||
                       (step = QueueSteps().find(args[0])) != QueueSteps().end() ||
                       (step = ChatWindowSteps().find(args[0])) != ChatWindowSteps().end() ||
                       (step = DebugSteps().find(args[0])) != DebugSteps().end();
    if (!known) {
      *error = "line " + std::to_string(number) + ": unknown step " + args[0];
      return number;
    }
    std::printf("customersim: step %d: %s\n", number, Rest(args, 0).c_str());
    // Flushed before the step runs, so the log shows which step is waiting even when the output
    // goes to a pipe or the process is killed.
    std::fflush(stdout);
    std::string why;
    // The step writes to a local string, so the caller's error is touched only on failure; it is
    // then written without a check and must not be null.
    if (!step->second(chat, args, &why)) {
      *error = "line " + std::to_string(number) + ": " + args[0] + ": " + why;
      return number;
    }
  }
  // Reached only when no step failed; both failure returns leave without calling it.
  chat.Finish();
  return 0;
}

}  // namespace customersim
