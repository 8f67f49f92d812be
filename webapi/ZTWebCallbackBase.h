// Result carriers of web requests performed on a worker thread. The context travels as a
// pointer-sized value, so a request can carry the address of what it concerns.
//
// ZTAnyCallback<T> calls its owner's handler at once, on the worker thread. ZTAnyUICallback<T>
// copies the result into a new task object and hands it to the owner's poster, which posts it
// to the owner's window as message 2049 (lParam = the task); the window calls Invoke on its own
// thread, which calls the handler and deletes the task. A poster that cannot post deletes the
// task. The owner must outlive every request it queued and every task posted to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Message that carries a ZTWebCallbackBase task to the owner's window (lParam).
constexpr unsigned kWebTaskMessage = 2049;

class ZTWebCallbackBase {
 public:
  virtual ~ZTWebCallbackBase() = default;
  // Runs the delivery prepared earlier (on the window's thread, for message 2049).
  virtual void Invoke() = 0;
  // The request finished (once, on the worker thread); body is empty when the request failed.
  virtual void OnResult(int kind, const std::string& body, intptr_t context) = 0;
};

template <class T>
class ZTAnyCallback : public ZTWebCallbackBase {
 public:
  // The owner's handler, already bound to the base of T it belongs to.
  typedef std::function<void(T* owner, int kind, std::string& body, intptr_t context)> Handler;

  // handler: a member of T or of any base B of T; the owner is converted to B* before the call,
  // which keeps the this-adjustment of a secondary base.
  template <class B>
  ZTAnyCallback(T* owner, void (B::*handler)(int kind, std::string& body, intptr_t context))
      : m_pOwner(owner), m_pfnHandler(Bind(handler)) {}
  ZTAnyCallback(T* owner, Handler handler) : m_pOwner(owner), m_pfnHandler(std::move(handler)) {}

  void Invoke() override {}
  void OnResult(int kind, const std::string& body, intptr_t context) override {
    std::string copy = body;
    if (m_pOwner && m_pfnHandler) m_pfnHandler(m_pOwner, kind, copy, context);
  }

  template <class B>
  static Handler Bind(void (B::*handler)(int, std::string&, intptr_t)) {
    if (!handler) return Handler();
    return [handler](T* owner, int kind, std::string& body, intptr_t context) {
      (static_cast<B*>(owner)->*handler)(kind, body, context);
    };
  }

 protected:
  T* m_pOwner;
  Handler m_pfnHandler;
};

template <class T>
class ZTAnyUICallback : public ZTAnyCallback<T> {
 public:
  typedef typename ZTAnyCallback<T>::Handler Handler;
  typedef std::function<void(T* owner, ZTWebCallbackBase* task)> Poster;

  template <class PB, class HB>
  ZTAnyUICallback(T* owner, void (PB::*poster)(ZTWebCallbackBase* task),
                  void (HB::*handler)(int kind, std::string& body, intptr_t context))
      : ZTAnyCallback<T>(owner, ZTAnyCallback<T>::Bind(handler)), m_pfnPost(BindPoster(poster)) {}
  ZTAnyUICallback(T* owner, Poster poster, Handler handler)
      : ZTAnyCallback<T>(owner, std::move(handler)), m_pfnPost(std::move(poster)) {}

  // Keeps the whole body, embedded NUL bytes included.
  void SetResult(int kind, const std::string& body, intptr_t context) {
    m_nKind = kind;
    m_strBody.assign(body.data(), body.size());
    m_nContext = context;
  }

  // Worker thread: a new task with the result goes to the poster; this object stays unchanged.
  void OnResult(int kind, const std::string& body, intptr_t context) override {
    if (!this->m_pOwner || !m_pfnPost) return;
    auto* task = new ZTAnyUICallback<T>(this->m_pOwner, m_pfnPost, this->m_pfnHandler);
    task->SetResult(kind, body, context);
    m_pfnPost(this->m_pOwner, task);
  }

  // Window thread: the handler gets the stored result, then the task deletes itself.
  void Invoke() override {
    if (this->m_pOwner && this->m_pfnHandler) this->m_pfnHandler(this->m_pOwner, m_nKind, m_strBody, m_nContext);
    delete this;
  }

  template <class PB>
  static Poster BindPoster(void (PB::*poster)(ZTWebCallbackBase*)) {
    if (!poster) return Poster();
    return [poster](T* owner, ZTWebCallbackBase* task) { (static_cast<PB*>(owner)->*poster)(task); };
  }

 private:
  Poster m_pfnPost;
  int m_nKind = 0;
  std::string m_strBody;
  intptr_t m_nContext = 0;
};
