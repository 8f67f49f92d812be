// The first object of T constructed becomes the process-wide instance until it is destroyed;
// later ones are ordinary objects.
#pragma once
#include <mutex>

template <class T>
class Singleton {
 public:
  static T* getInstance() {
    std::lock_guard<std::mutex> guard(lock());
    return static_cast<T*>(s_instance);
  }

 protected:
  Singleton() {
    std::lock_guard<std::mutex> guard(lock());
    if (s_instance == nullptr) s_instance = this;  // cast to T only once T is complete
  }
  virtual ~Singleton() {
    std::lock_guard<std::mutex> guard(lock());
    if (s_instance == this) s_instance = nullptr;
  }
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static inline Singleton* s_instance = nullptr;
};
