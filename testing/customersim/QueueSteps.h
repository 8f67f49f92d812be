// The script steps of the waiting queue (see ChatScript.h), spoken in the peer protocol's
// datagrams beside the chat stream:
//
//   queue AGENT SUPPORT_ID COMPANY_ID [QUEUE_TIME]  the customer asks AGENT's program to queue
//                              him for the agent SUPPORT_ID of the company ("wait_service"); the
//                              queue time is "yyyy-mm-dd hh:mm:ss" (now when left out)
//   expect-place N             the answer to the last queue step arrives and gives place N (-1:
//                              not queued)
//   leave-queue AGENT          the customer leaves the queue ("unwait_service")
//   peer-send AGENT ITEMS      one datagram as it stands, its items separated by "|" (a colleague's
//                              messages, or bad input)
#pragma once

#include <map>
#include <string>

#include "testing/customersim/TransferSteps.h"

namespace customersim {

const std::map<std::string, ChatStep>& QueueSteps();

}  // namespace customersim
