// What the customer's program announces to the agent's viewer right after ServerInit: the
// server messages and client messages it knows, each as (code, 4-byte vendor, 8-byte signature),
// and no encodings. With file transfer on, those are the extension's requests and replies that
// its folder answers; without, the lists are empty.
#pragma once

#include <string>

namespace customersim {

std::string CapabilityAnnouncement(bool fileTransfer);

}  // namespace customersim
