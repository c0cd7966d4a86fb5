// What the door makes of the host that started it where the sysop set
// nothing: how the caller's keys are read and what kind of terminal the
// caller has, from the host's environment (TERM, Synchronet's SBBS
// variables) and whether the caller is on the terminal the host gave the
// door; the sysop's VORN_INPUT, VORN_TERMINAL and VORN_CHARSET always win.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/posix/PosixSettings.h"

namespace vorn {
namespace {

constexpr LineInput kAuto = LineInput::kAuto;
constexpr LineInput kAsOutput = LineInput::kAsOutput;
constexpr LineTerminal kVt = LineTerminal::kVt;
constexpr LineTerminal kBbs = LineTerminal::kBbs;

struct Case {
  const char* name;
  bool synchronet;
  const char* term;
  bool onCallersTerminal;
  std::optional<LineInput> input;        // VORN_INPUT
  std::optional<LineTerminal> terminal;  // VORN_TERMINAL
  LineCharset charset;
  LineInput keys;
  LineTerminal kind;
};

const Case kCases[] = {
    {"Synchronet's PTY", true, "pc3", true, {}, {}, LineCharset::kCp437, kAuto, kVt},
    {"Synchronet's passthru", true, "pc3", false, {}, {}, LineCharset::kCp437, kAuto, kBbs},
    {"ENiGMA's PTY", false, "xterm", true, {}, {}, LineCharset::kCp437, kAuto, kVt},
    {"a PTY of xterm-256color", false, "xterm-256color", true, {}, {}, LineCharset::kCp437, kAuto, kVt},
    {"a PTY of a BBS terminal", false, "ansi", true, {}, {}, LineCharset::kCp437, kAuto, kBbs},
    {"a PTY without TERM", false, "", true, {}, {}, LineCharset::kCp437, kAuto, kBbs},
    {"a socket, TERM of the sysop's shell", false, "xterm", false, {}, {}, LineCharset::kCp437, kAsOutput, kBbs},
    {"a serial line", false, "", false, {}, {}, LineCharset::kCp437, kAsOutput, kBbs},
    {"VORN_INPUT and VORN_TERMINAL win", false, "xterm", true, kAsOutput, kBbs, LineCharset::kCp437, kAsOutput, kBbs},
    {"they win under Synchronet too", true, "xterm", true, kAsOutput, kVt, LineCharset::kCp437, kAsOutput, kVt},
    {"VORN_CHARSET=utf8 converts itself", true, "pc3", true, {}, {}, LineCharset::kUtf8, kAsOutput, kVt},
};

TEST(HostDefaults, KeysAndTerminalKindFromTheHostWhereTheSysopSetNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PosixSettings settings;
    settings.host = {c.synchronet, c.term};
    settings.input = c.input;
    settings.terminal = c.terminal;
    settings.charset = c.charset;
    EXPECT_EQ(settings.Input(c.onCallersTerminal), c.keys);
    EXPECT_EQ(settings.Terminal(c.onCallersTerminal), c.kind);
  }
}

// Synchronet sets SBBSNODE and SBBSNNUM for every program it runs for a
// node; SBBSCTRL alone is what a sysop's own shell may hold.
TEST(HostDefaults, SynchronetIsKnownByItsNodeVariables) {
  const char* term = ::getenv("TERM");
  const std::optional<std::string> termBefore = term ? std::optional<std::string>(term) : std::nullopt;
  struct Env {
    const char* node;
    const char* number;
    bool synchronet;
  };
  for (const Env e : {Env{"/sbbs/node1/", "1", true}, Env{"/sbbs/node1/", nullptr, false}, Env{nullptr, "1", false},
                      Env{"", "1", false}}) {
    SCOPED_TRACE(std::string(e.node ? e.node : "-") + " " + (e.number ? e.number : "-"));
    e.node ? ::setenv("SBBSNODE", e.node, 1) : ::unsetenv("SBBSNODE");
    e.number ? ::setenv("SBBSNNUM", e.number, 1) : ::unsetenv("SBBSNNUM");
    ::setenv("SBBSCTRL", "/sbbs/ctrl", 1);
    ::setenv("TERM", "pc3", 1);
    const PosixSettings settings = SettingsFromEnvironment();
    EXPECT_EQ(settings.host.synchronet, e.synchronet);
    EXPECT_EQ(settings.host.term, "pc3");
  }
  for (const char* name : {"SBBSNODE", "SBBSNNUM", "SBBSCTRL"}) ::unsetenv(name);
  termBefore ? ::setenv("TERM", termBefore->c_str(), 1) : ::unsetenv("TERM");
}

}  // namespace
}  // namespace vorn
