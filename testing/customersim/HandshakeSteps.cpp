/*
 * Turns script steps into the customer's side of the chat handshake. Most steps only prepare: they
 * install handlers or store values on the CustomerChat, and the answers go out later, when the
 * agent's message is handled during a Pump. They must therefore run before the message they are
 * meant for. The exception is expect-ext-file, which pumps events itself until the file is there.
 */
#include "testing/customersim/HandshakeSteps.h"

#include <cstdlib>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/support.h"

namespace customersim {

namespace {

using Args = std::vector<std::string>;

bool Send(CustomerChat& chat, const std::wstring& command, std::initializer_list<std::pair<const wchar_t*, std::wstring>> items) {
  ZTKeyValueMessage message(command);
  for (const auto& [key, value] : items) message.Add(key, value);
  return chat.SendMessage(message);
}

// The customer's program tells the agent that it asks its user, then answers with `answer`.
void AnswerWith(CustomerChat& chat, std::function<void(CustomerChat&)> answer) {
  // The notice goes out before the answer, in the order the agent is told of them. SetHandler
  // replaces the previous handler, so the last answer-chat step decides.
  chat.SetHandler(L"chat?", [answer](CustomerChat& from, const ZTKeyValueMessage&) {
    Send(from, L"recieve_chat?", {});
    answer(from);
  });
}

// Sends one password question per simulated session and installs the check of the reply. With
// count 3 the sessions have ids 1, 2 and 3, names Console, RDP-Tcp#1 and RDP-Tcp#2, and users
// user0 to user2. Each message describes a single session, which is why session_count is 1 and the
// keys end in 0 throughout.
void AskPassword(CustomerChat& chat, const std::wstring& secret, int count) {
  AnswerWith(chat, [count](CustomerChat& from) {
    for (int i = 0; i < count; ++i) {
      ZTKeyValueMessage ask(L"connect_pwd?");
      ask.Add(L"user_custom_info", L"customersim")
          .AddNumber(L"session_count", 1)
          .AddNumber(L"session_state0", 0)
          .Add(L"session_name0", i == 0 ? L"Console" : L"RDP-Tcp#" + std::to_wstring(i))
          .AddNumber(L"session_id0", i + 1)
          .Add(L"session_client_name0", L"customer-pc")
          .Add(L"session_user_name0", L"user" + std::to_wstring(i));
      // Only the first question says how many more follow: 2 for a count of 3, and nothing for a
      // single session.
      if (i == 0 && count > 1) ask.AddNumber(L"notified_session_count", count - 1);
      from.SendMessage(ask);
    }
  });
  chat.SetHandler(L"reply_connect_pwd", [secret](CustomerChat& from, const ZTKeyValueMessage& message) {
    // A wrong password leaves this handler in place, so the agent can try again on the same
    // stream.
    if (!ConnectPasswordMatches(message.Get(L"password"), secret)) {
      Send(from, L"wrong_connect_pwd", {});
      return;
    }
    // The session id is echoed from the reply, so the confirmation names the session the agent
    // chose.
    Send(from, L"right_connect_pwd",
         {{L"session_id", message.Get(L"session_id")}, {L"pwk_info", L"pwk-customersim"}, {L"bWithPassword", L"1"}});
  });
}

// A second agent asks the customer to go over to it ("switch_support?"): the customer's program
// answers on that agent's stream and tells the source agent on its own stream, naming the
// answer. It only knows a session with the source agent it is chatting with.
void AnswerSwitch(CustomerChat& chat, const std::string& mode) {
  // Has to be on before the second agent connects, since its stream is taken only while switching
  // is allowed.
  chat.AllowSwitchStream(true);
  chat.SetHandler(L"switch_support?", [mode](CustomerChat& from, const ZTKeyValueMessage& message) {
    CZTJingleSocket* target = from.switchStream();
    // Three things must hold: a chat stream is there, a second stream was taken, and the source id
    // in the request is the agent being chatted with. Otherwise the request gets the same answer
    // as in no-unit mode.
    const bool known = from.stream() && target && WideToAnsi(message.Get(L"source_support_unique_id")) == from.agent();
    if (mode == "no-unit" || !known) {
      Send(from, L"switch_support_no_unit", {{L"user_title", L"customersim"}});
      return;
    }
    const bool accept = mode == "accept";
    ZTKeyValueMessage answer(accept ? L"accept_switch_support" : L"refuse_switch_support");
    answer.Add(L"user_title", L"customersim").Add(L"session_id", CustomerChat::kSessionId).Add(L"bWithPassword", L"0");
    // The stream is named here because the two messages go to different agents: the answer to the
    // one asking, the notice to the one being left.
    from.SendMessageOn(target, answer);
    ZTKeyValueMessage notify(L"switch_support_notify");
    notify.Add(L"accept", accept ? L"1" : L"0");
    from.SendMessageOn(from.stream(), notify);
    // Must come last: after the move, stream() is the second agent's stream, and the notice above
    // would go to the wrong agent.
    if (accept) from.MoveToSwitchStream();
  });
}

}  // namespace

// Undoes the agent's encoding step by step: hex to text, decryption in place, then removal of the
// padding. Input that yields no text or does not decrypt counts as a wrong password.
bool ConnectPasswordMatches(const std::wstring& hex, const std::wstring& secret) {
  std::wstring text = HexToWStr(hex);
  if (text.empty() || !CBlowFishWrapper::GetInstance().DecryptWString(text)) return false;
  // The cipher pads with blanks.
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text == secret;
}

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. In each step a[0] is the step's name and its arguments start at a[1]; a failing step
// stores its message in error and returns false.
const std::map<std::string, ChatStep>& HandshakeSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"answer-chat",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode == "accept") {
           AnswerWith(chat, [](CustomerChat& from) {
             Send(from, L"accept_chat",
                  {{L"session_id", CustomerChat::kSessionId}, {L"user_custom_info", L"customersim"},
                   {L"pwk_info", L"pwk-customersim"}, {L"bWithPassword", L"0"}});
           });
         } else if (mode == "ask") {
           // Only "recieve_chat?" is sent, as if the user had been asked and had not decided yet.
           AnswerWith(chat, [](CustomerChat&) {});
         } else if (mode == "refuse") {
           AnswerWith(chat, [](CustomerChat& from) { Send(from, L"refuse_chat", {{L"session_id", CustomerChat::kSessionId}}); });
         } else if (mode == "no-password") {
           AnswerWith(chat, [](CustomerChat& from) { Send(from, L"no_connect_pwd", {}); });
         } else if (mode == "password" && a.size() >= 3) {
           // atoi gives 0 for text that is no number, so the range check below rejects that as
           // well.
           const int count = a.size() > 3 ? std::atoi(a[3].c_str()) : 1;
           if (count < 1 || count > 16) return *error = "COUNT is 1 to 16", false;
           AskPassword(chat, Utf8ToWide(a[2]), count);
         } else {
           return *error = "usage: answer-chat accept|ask|refuse|no-password|password SECRET [COUNT]", false;
         }
         return true;
       }},
      {"switch-answer",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::string mode = a.size() > 1 ? a[1] : "";
         if (mode != "accept" && mode != "refuse" && mode != "no-unit")
           return *error = "usage: switch-answer accept|refuse|no-unit", false;
         AnswerSwitch(chat, mode);
         return true;
       }},
      {"proxy-children",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // proxy-children ID[=TEXT]...: the child accounts of a proxy customer.
         std::vector<std::pair<std::wstring, std::wstring>> children;
         for (size_t i = 1; i < a.size(); ++i) {
           const size_t equals = a[i].find('=');
           // Splits at the first equals sign: "7=a=b" gives id 7 with the text "a=b". Without one,
           // substr takes the whole argument as the id and the text stays empty.
           children.emplace_back(Utf8ToWide(a[i].substr(0, equals)),
                                 equals == std::string::npos ? std::wstring() : Utf8ToWide(a[i].substr(equals + 1)));
         }
         if (children.empty()) return *error = "usage: proxy-children ID[=TEXT]...", false;
         chat.SetProxyChildren(std::move(children));
         return true;
       }},
      {"program-version",
       [](CustomerChat& chat, const Args& a, std::string*) {
         // Without an argument the version is empty, and the customer then reports none.
         chat.SetProgramVersion(a.size() > 1 ? Utf8ToWide(a[1]) : std::wstring());
         return true;
       }},
      {"ext-reply",
       [](CustomerChat& chat, const Args& a, std::string*) {
         std::vector<std::wstring> names;
         for (size_t i = 1; i < a.size(); ++i) names.push_back(Utf8ToWide(a[i]));
         // Called even without names: an empty reply that was set differs from the default of
         // asking for all the files.
         chat.SetExtensionReply(names);
         return true;
       }},
      {"expect-ext-file",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 2) return *error = "usage: expect-ext-file NAME [FILE]", false;
         const std::wstring name = Utf8ToWide(a[1]);
         auto arrived = [&] { return chat.receivedExtensionFiles().count(name) != 0; };
         // Pump is what handles the incoming data on this thread, so simply sleeping here would
         // never see the file arrive.
         if (!chat.Pump(arrived, std::chrono::seconds(20))) return *error = "the file did not arrive", false;
         // at cannot throw here, because the wait above succeeded only once the name was in the
         // map.
         if (a.size() > 2 && chat.receivedExtensionFiles().at(name) != testing_support::ReadFile(a[2]))
           return *error = "the file arrived with other bytes", false;
         return true;
       }},
  };
  return steps;
}

}  // namespace customersim
