// The P2P kit's thread: a message queue with a thread of its own that dispatches the messages
// posted to it. Work reaches the thread only as posted messages.
#pragma once

#include <string>
#include <thread>

#include "platform/jingle/MessageQueue.h"

namespace talk_base {

class Thread : public MessageQueue {
 public:
  explicit Thread(std::string name = std::string());
  // Stops the thread (pending messages are dropped) and waits for it.
  ~Thread() override;

  const std::string& name() const { return m_name; }
  // Starts the dispatch loop; false when it runs already or the thread cannot be made.
  bool Start();
  // Quits the loop and waits for the thread; a message being dispatched finishes first. On the
  // thread itself it only quits the loop.
  void Stop();
  bool IsCurrent() const { return IsDispatchThread(); }
  bool running() const { return m_thread.joinable(); }

 private:
  void Run();

  std::string m_name;
  std::thread m_thread;
};

}  // namespace talk_base
