// The script steps of the service part of a session (see ChatScript.h):
//
//   ask-remote                 the customer's user asks the agent for remote assistance
//   answer-service MODE        how free and paid service requests are answered: accept (a free
//                              service; a paid one is paid), refuse, or fail (payment failed)
//   answer-pay ok [PRICE|-] [twice]|refuse  how a charge request is answered; ok names the asked
//                              price ("-"), or PRICE (a customer's program that names another
//                              figure); twice answers each request two times
//   expect-item COMMAND KEY [VALUE]  wait until a message COMMAND of the agent carried KEY:VALUE
//   wait-remote-open           wait until the agent's remote-view stream is open (not relayed)
//   wait-remote-gone           wait until every remote-view stream of the agent has closed
//   answer-deposit ok [SUM]|fail  likewise for a deposit request
//   answer-end accept|refuse   how the agent's request to end the service is answered
//   end-service                the customer ends the service
//   remote-bridge PORT [PASSWORD]  wait for the agent's remote-view stream and relay it to the RFB
//                              server on 127.0.0.1:PORT (security None, or VncAuth with PASSWORD)
//                              while the script goes on
//   wait-remote-closed         wait until the relayed remote view has ended
#pragma once

#include <map>
#include <string>

#include "testing/customersim/TransferSteps.h"

namespace customersim {

const std::map<std::string, ChatStep>& ServiceSteps();

// Ends a relay still running (the script is over); its figures are printed.
void EndRemoteBridge();

}  // namespace customersim
