// A file's whole contents for tests that check what the door wrote.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Text.h"

namespace vorn::testing {

// The bytes of the file, or "<missing>" when it cannot be opened.
inline Text FileBytes(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  Text bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

}  // namespace vorn::testing
