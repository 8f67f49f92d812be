// Where the viewer's log lines go. Levels: 0 internal error, 1 error, 3 message, 4 information,
// 5 detail, 9 debug. Called from every viewer thread.
#pragma once

class Logger {
 public:
  virtual void print(int level, const wchar_t* text) = 0;
  virtual ~Logger() {}
  // Whether a line of this level would be kept; lets writers skip formatting lines that would be
  // dropped anyway.
  virtual bool acceptsLevel(int level) const {
    (void)level;
    return true;
  }
};
