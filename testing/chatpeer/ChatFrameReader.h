// Reads the whole frames buffered on a chat stream, as the unit's frame reader does: a 32-bit
// little-endian count, then that many bytes of message (text in UTF-16LE, perhaps a data tail).
#pragma once

#include <functional>
#include <string>

#include "transport/CZTJingleSocket.h"
#include "transport/ZTKeyValueMessage.h"

// Hands every complete frame on, in order; an incomplete one stays buffered. False, with the
// reason, at a frame that is too long or does not parse: the stream cannot be read on then.
bool ReadChatFrames(CZTJingleSocket& stream, const std::function<void(const ZTKeyValueMessage&)>& onMessage,
                    std::wstring* error = nullptr);
