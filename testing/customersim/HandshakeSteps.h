// The script steps of the customer's answers while a session opens (see ChatScript.h):
//
//   answer-chat MODE [ARGS]    how the customer's program answers the agent's chat request:
//                              accept (after asking its user), ask (its user never answers),
//                              refuse, no-password (its user did
//                              not answer and it has no password), or password SECRET [COUNT]:
//                              ask for the connect password with COUNT logon sessions (1), one
//                              "connect_pwd?" each, the first announcing the others; a right
//                              password is answered "right_connect_pwd", others "wrong_connect_pwd"
//   program-version [TEXT]     the program version to report (none without TEXT)
//   ext-reply [NAME...]        the extension files to ask for when the agent lists its own
//   expect-ext-file NAME [FILE] wait until the extension file NAME arrived (with the bytes of FILE)
//   switch-answer MODE         how the customer's program answers a second agent's hand-over
//                              request ("switch_support?"): accept (then it chats with that
//                              agent), refuse, or no-unit (it has no session with the source)
#pragma once

#include <map>
#include <string>

#include "testing/customersim/TransferSteps.h"

namespace customersim {

const std::map<std::string, ChatStep>& HandshakeSteps();

// Whether the hex text of a "reply_connect_pwd" holds the secret (the string cipher's form).
bool ConnectPasswordMatches(const std::wstring& hex, const std::wstring& secret);

}  // namespace customersim
