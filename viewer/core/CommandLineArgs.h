// The arguments of a command line, in order.
#pragma once

#include <cstddef>
#include <vector>

#include "viewer/core/StringStorage.h"

class CommandLineArgs {
 public:
  CommandLineArgs();
  virtual ~CommandLineArgs();

  size_t getCount() const { return m_args.size(); }
  // False when index is past the end.
  bool getArgument(size_t index, StringStorage* out) const;

 protected:
  std::vector<StringStorage> m_args;
};
