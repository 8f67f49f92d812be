/*
 * Joins a client's input and output streams to a responder in memory. A write runs the responder
 * on the writer's own thread, and its answer goes into the client's buffer at once or into a timed
 * queue when a round trip is set. The reader moves due answers over itself and sleeps until bytes,
 * a due time or the close arrive. One mutex guards all of this state.
 */
#include "testing/FileTransferPipe.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/EOFException.h"

namespace testing_support {

void FileTransferPipe::push(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_toClient += bytes;
  m_readable.notify_all();
}

void FileTransferPipe::close() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_closed = true;
  m_readable.notify_all();
}

void FileTransferPipe::setAnswering(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answering = on;
}

void FileTransferPipe::setAnswerLimit(int requests) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answerLimit = requests;
}

// Takes no lock here, because setReplacementAt() locks the same non-recursive mutex.
void FileTransferPipe::setFailureAt(int request, const std::string& message) {
  std::string reply;
  PutU32(reply, 0xFC000119);
  PutText(reply, message);
  setReplacementAt(request, reply);
}

void FileTransferPipe::setReplacementAt(int request, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_failAt = request;
  m_replacement = bytes;
}

std::string FileTransferPipe::takeHeld() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::string held;
  held.swap(m_toServer);
  return held;
}

bool FileTransferPipe::malformedRequestSeen() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_malformed;
}

void FileTransferPipe::setRoundTrip(std::chrono::microseconds roundTrip) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_roundTrip = roundTrip;
}

size_t FileTransferPipe::Input::read(void* buffer, size_t size) {
  std::unique_lock<std::mutex> lock(m_pipe->m_lock);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    // Only the front is checked, so answers keep their request order even if the round trip is
    // changed between them.
    while (!m_pipe->m_delayed.empty() && m_pipe->m_delayed.front().first <= now) {
      m_pipe->m_toClient += m_pipe->m_delayed.front().second;
      m_pipe->m_delayed.pop_front();
    }
    if (!m_pipe->m_toClient.empty() || m_pipe->m_closed) break;
    if (m_pipe->m_delayed.empty()) {
      m_pipe->m_readable.wait(lock);
    } else {
      m_pipe->m_readable.wait_until(lock, m_pipe->m_delayed.front().first);
    }
  }
  if (m_pipe->m_toClient.empty()) throw EOFException(L"The connection is closed");
  size_t n = std::min(size, m_pipe->m_toClient.size());
  std::memcpy(buffer, m_pipe->m_toClient.data(), n);
  m_pipe->m_toClient.erase(0, n);
  return n;
}

// The engine's output gate hands each flushed request over in one write.
size_t FileTransferPipe::Output::write(const void* buffer, size_t size) {
  std::lock_guard<std::mutex> guard(m_pipe->m_lock);
  m_pipe->m_toServer.append(static_cast<const char*>(buffer), size);
  // A negative limit means no limit. Held bytes stay in m_toServer, and the next write after
  // answering resumes passes them on together with its own.
  if (!m_pipe->m_answering || !m_pipe->m_responder || m_pipe->m_answerLimit == 0) return size;
  std::string replies;
  if (!m_pipe->m_responder->handle(m_pipe->m_toServer, replies)) m_pipe->m_malformed = true;
  // An incomplete request yields no reply and so counts towards neither the limit nor the
  // replacement.
  if (replies.empty()) return size;
  if (m_pipe->m_answerLimit > 0) --m_pipe->m_answerLimit;
  // The responder has already carried out the request; only its answer is swapped. With m_failAt
  // 2, the first answered write leaves 1, the second reaches 0 and is replaced.
  if (m_pipe->m_failAt > 0 && --m_pipe->m_failAt == 0) replies = m_pipe->m_replacement;
  if (m_pipe->m_roundTrip.count() > 0) {
    m_pipe->m_delayed.emplace_back(std::chrono::steady_clock::now() + m_pipe->m_roundTrip, std::move(replies));
  } else {
    m_pipe->m_toClient += replies;
  }
  m_pipe->m_readable.notify_all();
  return size;
}

void FileTransferPipe::Output::flush() {}

}  // namespace testing_support
