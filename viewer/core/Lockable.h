// Something that can be locked; used through AutoLock so that an exception unlocks it.
#pragma once

class Lockable {
 public:
  virtual ~Lockable() {}
  virtual void lock() = 0;
  virtual void unlock() = 0;
};
