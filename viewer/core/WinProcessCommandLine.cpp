/*
 * Splits a command line with WinCommandLineArgs and sorts the pieces into options, which start
 * with a dash, and plain arguments. The constructors do all the parsing, and the lookups then only
 * read the two lists. An exception from the splitting passes out of the constructor.
 */
#include "viewer/core/WinProcessCommandLine.h"

#include "viewer/core/WinCommandLineArgs.h"
#include "windows.h"

WinProcessCommandLine::WinProcessCommandLine() { parse(GetCommandLineW()); }

WinProcessCommandLine::WinProcessCommandLine(const wchar_t* commandLine) { parse(commandLine); }

WinProcessCommandLine::~WinProcessCommandLine() = default;

void WinProcessCommandLine::parse(const wchar_t* commandLine) {
  WinCommandLineArgs args(commandLine);
  for (size_t i = 0; i < args.getCount(); ++i) {
    StringStorage arg;
    args.getArgument(i, &arg);
    if (arg.getString()[0] != L'-') {
      m_arguments.push_back(arg);
      continue;
    }
    StringStorage rest;
    arg.getSubstring(1, arg.getLength(), &rest);
    Option option;
    // "-Port=80" becomes key "port" and value "80". Without an equals sign no value is set.
    size_t equals = rest.findChar(L'=');
    if (equals == StringStorage::npos) {
      option.key = rest;
    } else {
      rest.getSubstring(0, equals - 1, &option.key);
      // For "-=x" the index equals - 1 wraps round to the largest size_t, so whatever key was cut
      // above is replaced by an empty one.
      if (equals == 0) option.key.setString(L"");
      rest.getSubstring(equals + 1, rest.getLength(), &option.value);
    }
    option.key.toLowerCase();
    m_options.push_back(option);
  }
}

// Either output may be null when the caller does not want it; a bad index leaves both untouched.
bool WinProcessCommandLine::getOption(size_t index, StringStorage* key, StringStorage* value) const {
  if (index >= m_options.size()) return false;
  if (key) *key = m_options[index].key;
  if (value) *value = m_options[index].value;
  return true;
}

bool WinProcessCommandLine::findOptionValue(const wchar_t* key, StringStorage* value) const {
  for (const Option& option : m_options) {
    if (option.key.isEqualTo(key)) {
      if (value) *value = option.value;
      return true;
    }
  }
  return false;
}

bool WinProcessCommandLine::hasOption(const wchar_t* key) const { return findOptionValue(key, nullptr); }

bool WinProcessCommandLine::getArgument(size_t index, StringStorage* out) const {
  if (index >= m_arguments.size()) return false;
  *out = m_arguments[index];
  return true;
}
