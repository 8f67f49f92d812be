/*
 * Default-constructed pictures draw distinct ids atomically; a copy keeps its source's id.
 */
#include "session/ZTChatImage.h"

#include <atomic>

namespace {
std::atomic<int> g_nextPictureId{1};
}

ZTChatImage::ZTChatImage() : m_id(g_nextPictureId.fetch_add(1)) {}
