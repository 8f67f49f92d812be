// The P2P kit's message queue: messages for handlers, posted from any thread, due at once or after
// a delay, taken off in order of due time (and of posting for equal times) by the thread that runs
// the queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace talk_base {

class MessageHandler;

// What a message carries; owned by the message, deleted after dispatch or when cleared.
class MessageData {
 public:
  MessageData() = default;
  virtual ~MessageData() = default;
};

template <class T>
class TypedMessageData : public MessageData {
 public:
  explicit TypedMessageData(const T& value) : m_value(value) {}
  explicit TypedMessageData(T&& value) : m_value(std::move(value)) {}
  T& data() { return m_value; }

 private:
  T m_value;
};

struct Message {
  MessageHandler* phandler = nullptr;
  uint32_t message_id = 0;
  MessageData* pdata = nullptr;
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void OnMessage(Message* msg) = 0;
};

// Clear with this id removes the handler's messages of every id.
constexpr uint32_t MQID_ANY = 0xFFFFFFFFu;

class MessageQueue {
 public:
  MessageQueue() = default;
  virtual ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // The queue takes ownership of data. Posting to a queue that quits deletes the data at once.
  void Post(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);
  void PostDelayed(int delayMs, MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);
  // Removes the handler's pending messages (of one id, or MQID_ANY) and deletes their data. Called
  // on another thread than the queue's, it also waits while a message of the handler is being
  // dispatched, so that afterwards the handler may be destroyed.
  void Clear(MessageHandler* handler, uint32_t id = MQID_ANY);

  // Waits up to waitMs (-1: without limit) for a due message; false when none came or the queue
  // quits. The message's handler is marked busy until Dispatch returns.
  bool Get(Message* msg, int waitMs);
  void Dispatch(Message* msg);

  void Quit();
  bool IsQuitting();
  size_t size();

 protected:
  // Called by the thread that runs the queue before and after its loop.
  void SetDispatchThreadCurrent(bool current);
  bool IsDispatchThread() const;

 private:
  static uint64_t NowMs();
  void Insert(uint64_t dueMs, const Message& msg);

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::multimap<uint64_t, Message> m_messages;  // by due time; equal times keep posting order
  MessageHandler* m_dispatching = nullptr;
  bool m_quitting = false;
  unsigned long m_dispatchThread = 0;
};

}  // namespace talk_base
