// A unit of work that a CQBThread runs.
#pragma once

class CQBRunable {
 public:
  virtual ~CQBRunable() = default;
  // Runs on the thread; the thread ends when it returns.
  virtual void Run() = 0;
};
