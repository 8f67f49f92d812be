/*
 * Runs a message queue on its own thread: Start spawns Run, which takes and dispatches messages
 * until Quit ends the loop, and a thread once stopped does not start again.
 */
#include "platform/jingle/Thread.h"

#include <pthread.h>

#include <system_error>

namespace talk_base {

Thread::Thread(std::string name) : m_name(std::move(name)) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() {
  if (m_thread.joinable() || IsQuitting()) return false;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::Stop() {
  Quit();
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
    return;
  }
  m_thread.join();
}

void Thread::Run() {
  // Linux refuses names over 15 bytes, so a longer one is cut.
  if (!m_name.empty()) pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
  SetDispatchThreadCurrent(true);
  Message msg;
  while (Get(&msg, -1)) Dispatch(&msg);
  SetDispatchThreadCurrent(false);
}

}  // namespace talk_base
