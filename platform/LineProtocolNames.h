// The names of the protocols a caller's line may speak, as a drop file hands
// a line over and as the machine's line settings know them.
#pragma once

#include <string_view>

namespace vorn {

inline constexpr std::string_view kRawProtocol = "raw";  // the door's bytes as they are
inline constexpr std::string_view kTelnetProtocol = "telnet";

}  // namespace vorn
