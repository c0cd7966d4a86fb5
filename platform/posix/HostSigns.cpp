/*
 * Reads the host's environment into a plain struct and sorts terminal names by their prefix.
 */
#include "platform/posix/HostSigns.h"

#include <cstdlib>

namespace vorn {
namespace {

bool Set(const char* name) {
  // A variable set to nothing counts as unset.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

HostSigns HostSignsFromEnvironment() {
  HostSigns signs;
  signs.synchronet = Set("SBBSNODE") && Set("SBBSNNUM");
  if (const char* term = std::getenv("TERM"); term != nullptr) signs.term = term;
  return signs;
}

bool NamesVtTerminal(std::string_view term) { return term.starts_with("xterm"); }

}  // namespace vorn
