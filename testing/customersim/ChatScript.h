// A file of steps that drives CustomerChat, one step a line ("#" starts a comment):
//
//   open AGENT INDEX           open the chat stream to the agent and introduce ourselves
//   accept                     wait for the agent's chat stream (its "connect" is answered)
//   say TEXT...                a chat message
//   say-many COUNT TEXT...     COUNT chat messages "TEXT 1" to "TEXT COUNT", as fast as they go
//   say-picture FILE TEXT...   a chat message with the picture FILE after the text (offered by its name)
//   shake                      a window shake
//   ask NAME [KIND]            ask the agent for one of its pictures
//   wait COMMAND [COUNT]       wait until COUNT messages COMMAND have arrived
//   expect-picture NAME [FILE] wait until the picture NAME has arrived (with the bytes of FILE)
//   expect-resets COUNT        wait until the agent has sent COUNT reset packets
//   wait-file PATH             wait until the file PATH exists (a test's go-ahead)
//   send-raw ITEMS...          one frame of the items as they stand, "|" for the separator
//   send-length N              a frame header announcing N bytes, nothing behind it
//   flood FIRST COUNT          open COUNT streams from index FIRST on without waiting
//   garbage-packets FIRST N    N garbage stream packets to indexes from FIRST on, no stream behind
//   disconnect [replay]        say goodbye and close the stream
//   wait-closed                wait until the stream is closed
//
// The steps of HandshakeSteps.h, ServiceSteps.h, TransferSteps.h, QueueSteps.h, ChatWindowSteps.h
// and DebugSteps.h join these.
//
// Each step is printed as it starts; the first failing step ends the script.
#pragma once

#include <string>

#include "testing/customersim/CustomerChat.h"

namespace customersim {

// 0 when every step succeeded; else the line number of the failing step (error says why).
int RunChatScript(CustomerChat& chat, const std::string& script, std::string* error);

}  // namespace customersim
