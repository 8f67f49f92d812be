// Base of the log's storage: writes one line with its process, thread, time and level.
#pragma once

#include "viewer/core/DateTime.h"

class LogDump {
 public:
  virtual ~LogDump() {}
  virtual void flush(unsigned int processId, unsigned int threadId, const DateTime& time, int level,
                     const wchar_t* text) = 0;
};
