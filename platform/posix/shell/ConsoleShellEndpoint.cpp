/*
 * Adapts the console terminal to the relay's endpoint interface, passing bytes straight through
 * and keeping the last reported size so that only a real change reaches the shell.
 */
#include "platform/posix/shell/ConsoleShellEndpoint.h"

#include "platform/posix/PosixSignals.h"

namespace vorn {

ConsoleShellEndpoint::ConsoleShellEndpoint(ConsoleTerminal& console) : console_(console), window_(WindowSize()) {
  console_.Write(kPlainColours);
}

bool ConsoleShellEndpoint::Backlogged() const { return console_.UnwrittenSize() >= kOutputBacklog; }

ShellWindow ConsoleShellEndpoint::WindowSize() const {
  const auto size = console_.WindowSize();
  return size ? ShellWindow{size->ws_row, size->ws_col} : ShellWindow{};
}

std::optional<ShellWindow> ConsoleShellEndpoint::TakeResize() {
  ::vorn::TakeResize();  // a SIGWINCH only woke the relay
  const ShellWindow now = WindowSize();
  // Going from 24 to 50 rows is returned once: window_ takes the new size, so the next pass
  // compares equal.
  if (now == window_) return std::nullopt;
  window_ = now;
  return now;
}

}  // namespace vorn
