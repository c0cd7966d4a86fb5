// For the decoders of the line's layers: bytes cut in two at every point must
// decode as they do whole, whatever a read happened to split.
#pragma once

#include <functional>
#include <string_view>

namespace vorn::testing {

// Calls check(first, second) for each way of cutting `bytes` in two.
inline void ForEachCut(std::string_view bytes, const std::function<void(std::string_view, std::string_view)>& check) {
  for (size_t at = 0; at <= bytes.size(); ++at) check(bytes.substr(0, at), bytes.substr(at));
}

}  // namespace vorn::testing
