/*
 * Gives a chat script the steps that ask for a place in an agent's waiting queue, check the place
 * answered, leave the queue and exchange raw peer messages. The sending steps build a key-value
 * message and hand it to the chat as a datagram. The expecting steps pump the chat and rescan its
 * list of received datagrams until a match appears or time runs out. Queue answers are taken in
 * order of arrival through one counter shared by the whole process, while peer-expect takes
 * nothing away.
 */
#include "testing/customersim/QueueSteps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "foundation/string_helpers.h"
#include "testing/customersim/CustomerChat.h"

namespace customersim {

namespace {

using Args = std::vector<std::string>;

// The answers to queue steps taken already: the next one is awaited after them.
size_t g_answersSeen = 0;

// Puts back together a value that the script's splitting at spaces took apart: a queue time
// "yyyy-mm-dd hh:mm:ss" arrives as a[4] and a[5] and comes back with one space between. With
// nothing from that index on, the result is empty.
std::string Rest(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}

// The places the agent's program answered, in order ("waitinfo_from_support" to a queue request).
std::vector<long long> Places(const CustomerChat& chat) {
  std::vector<long long> places;
  for (const auto& [peer, text] : chat.datagrams()) {
    ZTKeyValueMessage message;
    if (!message.ParseText(text) || message.GetCommand() != L"waitinfo_from_support") continue;
    // Answers with another version_low are left out of the list, so they do not shift the
    // positions that g_answersSeen counts.
    if (message.Get(L"version_low") != L"0") continue;
    long long place = 0;
    if (message.GetNumber(L"wait_user_count", -1000000, 1000000, place)) places.push_back(place);
  }
  return places;
}

}  // namespace

const std::map<std::string, ChatStep>& QueueSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"queue",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // The comma operator sets the error first and then makes the returned value false; the
         // other steps fail in the same way.
         if (a.size() < 4) return *error = "usage: queue AGENT SUPPORT_ID COMPANY_ID [QUEUE_TIME]", false;
         ZTKeyValueMessage message(L"wait_service");
         message.Add(L"company_id", Utf8ToWide(a[3])).Add(L"support_id", Utf8ToWide(a[2]));
         if (a.size() > 4) message.Add(L"queue_time", Utf8ToWide(Rest(a, 4)));
         message.Add(L"company_name", L"Acme").Add(L"computer_name", L"PC-" + Utf8ToWide(a[2]));
         return chat.SendDatagram(a[1], message) || (*error = "not sent", false);
       }},
      {"expect-place",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 2) return *error = "usage: expect-place N", false;
         const long long expected = std::atoll(a[1].c_str());
         // The whole list is counted anew on each check, so an answer that came before this step
         // began satisfies it at once.
         if (!chat.Pump([&] { return Places(chat).size() > g_answersSeen; }, std::chrono::seconds(20))) {
           return *error = "no answer to the queue request came", false;
         }
         // The answer is used up even when its place is the wrong one. With answers 3 and then 2,
         // the first expect-place compares with 3 and the next with 2.
         const long long place = Places(chat)[g_answersSeen++];
         std::printf("customersim: place %lld in the queue\n", place);
         std::fflush(stdout);
         return place == expected || (*error = "place " + std::to_string(place), false);
       }},
      {"leave-queue",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() != 2) return *error = "usage: leave-queue AGENT", false;
         return chat.SendDatagram(a[1], ZTKeyValueMessage(L"unwait_service")) || (*error = "not sent", false);
       }},
      {"peer-send",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 3) return *error = "usage: peer-send AGENT ITEMS", false;
         std::wstring text = Utf8ToWide(Rest(a, 2));
         // The script writes "|" where the message text has a NUL between items, since a NUL
         // cannot be typed in a script line.
         for (wchar_t& c : text) c = c == L'|' ? L'\0' : c;
         ZTKeyValueMessage message;
         if (!message.ParseText(text)) return *error = "not a message", false;
         return chat.SendDatagram(a[1], message) || (*error = "not sent", false);
       }},
      {"peer-expect",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: peer-expect COMMAND [KEY=VALUE ...]", false;
         // A peer message of that command whose items hold every pair given.
         auto matches = [&](const std::wstring& text) {
           ZTKeyValueMessage message;
           if (!message.ParseText(text) || message.GetCommand() != Utf8ToWide(a[1])) return false;
           for (size_t i = 2; i < a.size(); ++i) {
             // Only the first "=" splits the pair, so the value may itself hold "=". A pair
             // without one matches no message.
             const size_t eq = a[i].find('=');
             if (eq == std::string::npos) return false;
             if (message.Get(Utf8ToWide(a[i].substr(0, eq))) != Utf8ToWide(a[i].substr(eq + 1))) return false;
           }
           return true;
         };
         const bool seen = chat.Pump(
             [&] {
               // Datagrams from before this step count too, and from any peer, so one message can
               // satisfy several peer-expect steps.
               for (const auto& [peer, text] : chat.datagrams()) {
                 if (matches(text)) return true;
               }
               return false;
             },
             std::chrono::seconds(30));
         if (!seen) return *error = "no " + a[1] + " message with those items came", false;
         std::printf("customersim: got %s\n", a[1].c_str());
         std::fflush(stdout);
         return true;
       }},
  };
  return steps;
}

}  // namespace customersim
