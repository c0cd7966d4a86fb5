// What the sysop tells the door through the environment: which line each COM
// port is (VORN_COM<n>), which terminal is the console (VORN_CONSOLE) and the
// shell to run ($SHELL). Tests build these directly instead.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vorn {

enum class LineKind { kStdio, kDescriptor, kDevice };

struct LineSetting {
  LineKind kind = LineKind::kStdio;
  int descriptor = -1;  // kDescriptor
  std::string device;   // kDevice
};

// "stdio", "fd:<N>" or a device path; anything unusable is stdio.
LineSetting ParseLineSetting(const std::string& value);

struct PosixSettings {
  std::map<int, LineSetting> lines;    // by COM number; a port not named is stdio
  std::optional<std::string> console;  // "none" or a terminal path; unset: stdin/stdout when fit
  std::string shell = "/bin/sh";

  LineSetting LineFor(int comPort) const;
  bool Headless() const { return console && *console == "none"; }
};

PosixSettings SettingsFromEnvironment();

}  // namespace vorn
