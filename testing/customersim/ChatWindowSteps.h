// The script steps of a chat as the agent's chat window sees it (see ChatScript.h):
//
//   font FACE SIZE [bold] [italic] [underline] [0xRRGGBB]
//                              the font the customer's next messages carry
//   say-rich TEXT...           a chat message whose "[pic:PATH]" parts are pictures (offered by
//                              their file name, answered with the file's bytes when it can be
//                              read, never answered when not) and "[emo:NAME]" parts built-in
//                              emotions, each one character of the text
//   say-long COUNT             a chat message of COUNT characters ("0123456789" over and over)
//   expect-chat TEXT...        wait until a chat message of the agent reads TEXT, its pictures
//                              written as "[pic:NAME]", its emotions as "[emo:NAME]"
//   expect-font FACE SIZE [bold]  the last chat message of the agent that carried a font carried
//                              this one
#pragma once

#include <map>
#include <string>

#include "testing/customersim/TransferSteps.h"

namespace customersim {

const std::map<std::string, ChatStep>& ChatWindowSteps();

// A received chat message's text with its pictures written as "[pic:NAME]" or "[emo:NAME]".
std::wstring RenderChatText(const ZTKeyValueMessage& message);

}  // namespace customersim
