// The process's command line as options ("-key" or "-key=value", keys lower-cased, values as
// given) and plain arguments (the program path among them), each in their order.
#pragma once

#include <cstddef>
#include <vector>

#include "viewer/core/StringStorage.h"

class WinProcessCommandLine {
 public:
  WinProcessCommandLine();
  // The same for a given command-line text.
  explicit WinProcessCommandLine(const wchar_t* commandLine);
  virtual ~WinProcessCommandLine();

  size_t getOptionsCount() const { return m_options.size(); }
  bool getOption(size_t index, StringStorage* key, StringStorage* value) const;
  // The value of the first option with this key (give it lower-cased); false when absent.
  bool findOptionValue(const wchar_t* key, StringStorage* value) const;
  bool hasOption(const wchar_t* key) const;

  size_t getArgumentsCount() const { return m_arguments.size(); }
  bool getArgument(size_t index, StringStorage* out) const;

 private:
  struct Option {
    StringStorage key;
    StringStorage value;
  };
  void parse(const wchar_t* commandLine);

  std::vector<Option> m_options;
  std::vector<StringStorage> m_arguments;
};
