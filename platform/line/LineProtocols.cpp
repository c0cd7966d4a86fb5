/*
 * Holds the protocol table and looks rows up by exact name.
 */
#include "platform/line/LineProtocols.h"

#include "platform/line/TelnetProtocol.h"

namespace vorn {
namespace {

constexpr LineProtocol kProtocols[] = {
    {kRawProtocol, "", nullptr},
    {kTelnetProtocol, "telnet:", [] { return std::unique_ptr<LineLayer>(std::make_unique<TelnetProtocol>()); }},
};

}  // namespace

std::span<const LineProtocol> LineProtocols() { return kProtocols; }

const LineProtocol* FindLineProtocol(std::string_view name) {
  // An empty name means the first row, so kRawProtocol must stay there; an unknown name gives null
  // instead.
  if (name.empty()) return &kProtocols[0];
  for (const LineProtocol& protocol : kProtocols) {
    if (protocol.name == name) return &protocol;
  }
  return nullptr;
}

}  // namespace vorn
