// The values of a customer's appraisal as the peer protocol carries them (appraise_service and
// user_appraise_service): "title", "score", "solved", "second", "third", "comment" and "extra"
// beside the socket index. The account is the sending peer.
#pragma once

#include <string>

#include "session/CZTSessionDlgCallbacks.h"
#include "transport/ZTKeyValueMessage.h"

// A missing or unreadable number (not decimal, out of its range) reads as 0; texts as they are.
ZTAppraisal AppraisalFromMessage(const std::string& peer, const ZTKeyValueMessage& values);
