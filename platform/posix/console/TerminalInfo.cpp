#include "platform/posix/console/TerminalInfo.h"

#include <curses.h>
#include <term.h>

namespace vorn {
namespace {

Text StringCapability(const char* name) {
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

}  // namespace

TerminalTraits LookUpTerminalTraits(Kernel& kernel, int fd) {
  TerminalTraits traits;
  const char* type = kernel.GetEnv("TERM");
  int error = 0;
  if (type == nullptr || ::setupterm(type, fd, &error) != OK) return traits;
  const int colours = ::tigetnum("colors");
  if (colours < 8) {
    traits.depth = ColourDepth::kMonochrome;
  } else if (colours >= 16) {
    traits.depth = ColourDepth::kSixteenColours;
  }
  traits.enterFullScreen = StringCapability("smcup");
  traits.leaveFullScreen = StringCapability("rmcup");
  ::del_curterm(cur_term);
  return traits;
}

}  // namespace vorn
