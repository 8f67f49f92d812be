/*
 * Gives bounds-checked access to the stored arguments; a failed lookup leaves out untouched.
 */
#include "viewer/core/CommandLineArgs.h"

CommandLineArgs::CommandLineArgs() = default;

CommandLineArgs::~CommandLineArgs() = default;

bool CommandLineArgs::getArgument(size_t index, StringStorage* out) const {
  if (index >= m_args.size()) return false;
  *out = m_args[index];
  return true;
}
