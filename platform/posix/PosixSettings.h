// What the sysop tells the door through the environment: which line each COM
// port is (VORN_COM<n>), what the caller's terminal speaks (VORN_CHARSET),
// how the caller's keys are read (VORN_INPUT), what kind of terminal the
// caller has (VORN_TERMINAL), which terminal is the console (VORN_CONSOLE)
// and which socket attached consoles reach (VORN_LISTEN), where the call
// log goes (VORN_LOG) and the shell to run ($SHELL). Tests build these
// directly instead.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line/LineLayers.h"
#include "platform/line/LineProtocols.h"
#include "platform/posix/HostSigns.h"

namespace vorn {

enum class LineKind { kStdio, kDescriptor, kDevice };

inline constexpr int kUnusableDescriptor = -1;  // a descriptor line that cannot be opened

struct LineSetting {
  LineKind kind = LineKind::kStdio;
  int descriptor = kUnusableDescriptor;  // kDescriptor
  std::string device{};            // kDevice
  std::string protocol = std::string(kRawProtocol);  // what the line speaks (LineProtocols.h)
};

// "stdio", "fd:<N>" or a device path, any of them after a protocol's prefix
// ("telnet:") for a line that speaks it; anything unusable is stdio.
LineSetting ParseLineSetting(const std::string& value);

struct PosixSettings {
  std::map<int, LineSetting> lines;    // by COM number; a port not named is stdio
  // Unset (or "auto"), the probe of a remote ANSI call picks each of these.
  std::optional<LineCharset> charset;    // "utf8" or "cp437"; unset, cp437 where the probe is not answered
  std::optional<LineInput> input;        // "auto": UTF-8 and CP437 keys alike; "cp437"; unset: Input()
  std::optional<LineTerminal> terminal;  // "vt" or "bbs"; unset: Terminal()
  bool probeTerminal = false;            // VORN_TERMINAL=auto, whatever VORN_CHARSET says
  HostSigns host;                        // what the host that started the door tells
  std::optional<std::string> console;  // "none" or a terminal path; unset: stdin/stdout when fit
  std::optional<std::string> callLog;  // a file to append a line to at every end; unset: no log
  std::string shell = "/bin/sh";
  // The attached consoles' socket (VORN_LISTEN, beside the console; or
  // VORN_CONSOLE=listen:<socket>, which makes the console "none").
  std::optional<std::string> listenPath;
  // For measuring only (the benchmarks' own build of the door): every idle
  // ends at the next tick, as a door that polls once a tick would.
  bool wakeEveryTick = false;

  LineSetting LineFor(int comPort) const;
  // How the caller's keys are read and what kind of terminal the caller
  // has, where the sysop set neither. The hosts that run a door on the
  // caller's terminal, and Synchronet in every mode, convert the door's
  // CP437 for UTF-8 callers and pass every caller's keys as they come, so
  // there keys are read as UTF-8 and CP437 alike. On the caller's terminal
  // a TERM that names a VT-style one makes the kind vt, and so does
  // Synchronet, whose TERM (pc3) is the same for every caller and which
  // passes FF on raw to callers on both kinds of terminal: vt's clears and
  // wraps draw right on both. VORN_CHARSET=utf8 (the door converting
  // itself) makes it vt anywhere.
  LineInput Input(bool onCallersTerminal) const;
  LineTerminal Terminal(bool onCallersTerminal) const;
  // What a socket the host handed over speaks: the drop file's protocol,
  // but none on Synchronet's passthru, which is raw and already decoded.
  std::string_view HandedProtocol(std::string_view named) const;
  // What the line's layers are set to, what is unset the probe's, and what
  // the line takes where the probe is not answered (Input(), Terminal()).
  // A terminal kind left unset follows a character set that is set, as it
  // always has; with neither set, both are the probe's.
  LineDefaults Defaults(bool onCallersTerminal) const;
  // The line a drop file hands over, for a port no VORN_COM<n> named: a
  // descriptor (kUnusableDescriptor: one that cannot be used), or standard input
  // and output, on which the host, which keeps the caller's connection,
  // speaks its protocol itself.
  void AdoptLine(int comPort, int descriptor, std::string_view protocol);
  void AdoptStandardIo(int comPort);
  // The first port whose line is standard input and output.
  int StandardIoPort() const;
  bool Headless() const { return console && *console == "none"; }
  // VORN_CONSOLE names a terminal: the sysop chose it as the console.
  bool ConsoleNamed() const { return console && !Headless(); }
};

PosixSettings SettingsFromEnvironment();

// Every VORN_ setting, in the order the door reads them: its name
// (VORN_COM<n> stands for each COM port's), the values it takes and what it
// is, as --help, --check and the manual page give them, and how a value is
// read into the settings: false when the door does not understand it and
// takes its default (a line's is standard input and output).
struct KnownSetting {
  std::string_view name;
  std::string_view values;   // "bbs|vt", "<file>": one form for the sysop
  std::string_view meaning;  // a line of --help, LF between its lines
  bool (*read)(std::string_view name, std::string_view value, PosixSettings& settings);
};
std::span<const KnownSetting> KnownSettings();

// The environment's part of --help: every setting's form and meaning.
Text SettingsHelp();

// For `vornsign --check`: what is wrong with one VORN_ variable of the
// environment, a name the door does not know (with the one it may be meant
// for) or a value it does not understand and would take as its default;
// nothing when it is understood.
std::optional<std::string> SettingProblem(std::string_view name, std::string_view value);

}  // namespace vorn
