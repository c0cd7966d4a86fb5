#include "platform/line/TerminalNames.h"

namespace vorn {
namespace {

// Whole names of BBS terminals: CP437 and ANSI as a PC drew it, FF a clear.
constexpr TextView kBbsNames[] = {"ansi", "ansi-bbs", "pcansi", "pc-ansi", "syncterm"};

// How VT-style terminals' names begin (xterm-256color, vt220, screen.xterm).
constexpr TextView kVtNameStarts[] = {"xterm", "vt", "screen", "tmux", "rxvt", "putty", "linux",
                                      "konsole", "gnome", "alacritty", "kitty", "foot", "wezterm"};

}  // namespace

std::optional<LineTerminal> TerminalKindNamed(TextView name) {
  for (const TextView bbs : kBbsNames) {
    if (name == bbs) return LineTerminal::kBbs;
  }
  for (const TextView start : kVtNameStarts) {
    if (name.starts_with(start)) return LineTerminal::kVt;
  }
  return std::nullopt;
}

}  // namespace vorn
