// The protocols a caller's line may speak, by name: "raw" (the door's bytes
// as they are) and "telnet". Each row gives the name the drop file and the
// machine use, the prefix of its VORN_COM<n> setting and the layer that
// speaks it. A new protocol is one layer of its own and one row here.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/LineProtocolNames.h"
#include "platform/line/LineLayer.h"

namespace vorn {

struct LineProtocol {
  std::string_view name;
  std::string_view prefix;  // before the line in VORN_COM<n>; empty for the default
  std::unique_ptr<LineLayer> (*make)();  // none for raw
};

std::span<const LineProtocol> LineProtocols();
// The protocol of this name; raw for an empty name, none for an unknown one.
const LineProtocol* FindLineProtocol(std::string_view name);

}  // namespace vorn
