// The drop-file fixtures of the unit tests, whole or with one line edited.
#pragma once

#include <string>

#include "platform/Text.h"
#include "tests/unit/FileBytes.h"

namespace vorn::testing {

inline Text Fixture(const std::string& name) {
  return FileBytes(std::string(VORN_SOURCE_DIR) + "/tests/unit/fixtures/dropfiles/" + name);
}

// The fixture's text with its line `number` (1-based, CR LF ended) replaced.
inline Text WithLine(const std::string& name, size_t number, TextView line) {
  Text text = Fixture(name);
  size_t start = 0;
  for (size_t n = 1; n < number; ++n) start = text.find("\r\n", start) + 2;
  return text.replace(start, text.find("\r\n", start) - start, line);
}

}  // namespace vorn::testing
