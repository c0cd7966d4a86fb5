#include "platform/posix/PosixSettings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/TextServices.h"

extern char** environ;

namespace vorn {
namespace {

constexpr std::string_view kComPrefix = "VORN_COM";
constexpr std::string_view kDescriptorPrefix = "fd:";
constexpr std::string_view kListenPrefix = "listen:";

std::optional<int> ParseDecimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string LettersOfCharset(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c != '-') letters += AsciiLower(c);
  }
  return letters;
}

// "auto"; anything else reads keys in the output's charset.
LineInput ParseInput(std::string_view name) {
  return AsciiUpperCased(name) == "AUTO" ? LineInput::kAuto : LineInput::kAsOutput;
}

// "vt" or "bbs"; anything else leaves the default.
std::optional<LineTerminal> ParseTerminal(std::string_view name) {
  const Text kind = AsciiUpperCased(name);
  if (kind == "VT") return LineTerminal::kVt;
  if (kind == "BBS") return LineTerminal::kBbs;
  return std::nullopt;
}

// "utf8", also written "UTF-8" and the like; anything else is code page 437.
LineCharset ParseCharset(std::string_view name) {
  return LettersOfCharset(name) == "utf8" ? LineCharset::kUtf8 : LineCharset::kCp437;
}

bool LineUnderstood(std::string_view value) {
  for (const LineProtocol& protocol : LineProtocols()) {
    if (!protocol.prefix.empty() && value.starts_with(protocol.prefix)) value.remove_prefix(protocol.prefix.size());
  }
  if (value.starts_with(kDescriptorPrefix)) return ParseDecimal(value.substr(kDescriptorPrefix.size())).has_value();
  return value == "stdio" || value.starts_with('/');
}

bool CharsetUnderstood(std::string_view value) {
  return LettersOfCharset(value) == "utf8" || LettersOfCharset(value) == "cp437";
}

bool ConsoleUnderstood(std::string_view value) {
  return value == "none" || value.starts_with('/') || (value.starts_with(kListenPrefix) && value.size() > kListenPrefix.size());
}

bool InputUnderstood(std::string_view value) { return AsciiUpperCased(value) == "AUTO"; }
bool TerminalUnderstood(std::string_view value) { return ParseTerminal(value).has_value(); }

bool PathGiven(std::string_view value) { return !value.empty(); }

struct KnownSetting {
  std::string_view name;
  bool (*understood)(std::string_view value);
  std::string_view values;  // what is understood, for the sysop
};

constexpr KnownSetting kKnownSettings[] = {
    {"VORN_COM1", LineUnderstood, "stdio, fd:<N> or a device's path, each also after telnet:"},
    {"VORN_CHARSET", CharsetUnderstood, "cp437 or utf8"},
    {"VORN_INPUT", InputUnderstood, "auto"},
    {"VORN_TERMINAL", TerminalUnderstood, "bbs or vt"},
    {"VORN_CONSOLE", ConsoleUnderstood, "none, a terminal's path or listen:<socket or folder/>"},
    {"VORN_LISTEN", PathGiven, "a socket's path or a folder/"},
    {"VORN_LOG", PathGiven, "a file's path"},
};

// VORN_COM<n> for every n is the line setting.
const KnownSetting* FindSetting(std::string_view name) {
  if (name.starts_with(kComPrefix) && ParseDecimal(name.substr(kComPrefix.size()))) return &kKnownSettings[0];
  for (const KnownSetting& known : kKnownSettings) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

constexpr size_t kMostTypos = 2;

}  // namespace

std::optional<std::string> SettingProblem(std::string_view name, std::string_view value) {
  if (const KnownSetting* known = FindSetting(name)) {
    if (known->understood(value)) return std::nullopt;
    return "the door does not understand this value (it takes " + std::string(known->values) + ")";
  }
  std::string problem = "the door knows no such setting";
  for (const KnownSetting& known : kKnownSettings) {
    if (EditDistance(name, known.name) <= kMostTypos) return problem + " (" + std::string(known.name) + "?)";
  }
  return problem;
}

LineSetting ParseLineSetting(const std::string& value) {
  for (const LineProtocol& protocol : LineProtocols()) {
    if (protocol.prefix.empty() || !value.starts_with(protocol.prefix)) continue;
    LineSetting setting = ParseLineSetting(value.substr(protocol.prefix.size()));
    setting.protocol = protocol.name;
    return setting;
  }
  if (value.rfind(kDescriptorPrefix, 0) == 0) {
    if (const auto fd = ParseDecimal(std::string_view(value).substr(kDescriptorPrefix.size()))) {
      return {LineKind::kDescriptor, *fd, {}};
    }
    return {};
  }
  if (!value.empty() && value[0] == '/') return {LineKind::kDevice, -1, value};
  return {};
}

LineSetting PosixSettings::LineFor(int comPort) const {
  const auto found = lines.find(comPort);
  return found == lines.end() ? LineSetting{} : found->second;
}

void PosixSettings::AdoptLine(int comPort, int descriptor, std::string_view protocol) {
  lines.try_emplace(comPort, LineSetting{LineKind::kDescriptor, descriptor, {}, std::string(protocol)});
}

LineInput PosixSettings::Input(bool onCallersTerminal) const {
  const bool hostConverts = onCallersTerminal || host.synchronet;
  return input.value_or(hostConverts && charset == LineCharset::kCp437 ? LineInput::kAuto : LineInput::kAsOutput);
}

LineTerminal PosixSettings::Terminal(bool onCallersTerminal) const {
  const bool vtOnTerminal = onCallersTerminal && (host.synchronet || NamesVtTerminal(host.term));
  const bool vt = charset == LineCharset::kUtf8 || vtOnTerminal;
  return terminal.value_or(vt ? LineTerminal::kVt : LineTerminal::kBbs);
}

std::string_view PosixSettings::HandedProtocol(std::string_view named) const {
  return host.synchronet ? kRawProtocol : named;
}

void PosixSettings::AdoptStandardIo(int comPort) { lines.try_emplace(comPort, LineSetting{}); }

// Ports not named are standard input and output, so the search ends within
// one more port than are named.
int PosixSettings::StandardIoPort() const {
  int port = 1;
  while (LineFor(port).kind != LineKind::kStdio) ++port;
  return port;
}

PosixSettings SettingsFromEnvironment() {
  PosixSettings settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const size_t equals = variable.find('=');
    if (variable.rfind(kComPrefix, 0) != 0 || equals == std::string_view::npos) continue;
    if (const auto port = ParseDecimal(variable.substr(kComPrefix.size(), equals - kComPrefix.size()))) {
      settings.lines[*port] = ParseLineSetting(std::string(variable.substr(equals + 1)));
    }
  }
  if (const char* charset = std::getenv("VORN_CHARSET"); charset != nullptr) settings.charset = ParseCharset(charset);
  if (const char* input = std::getenv("VORN_INPUT"); input != nullptr) settings.input = ParseInput(input);
  if (const char* terminal = std::getenv("VORN_TERMINAL"); terminal != nullptr) settings.terminal = ParseTerminal(terminal);
  if (const char* console = std::getenv("VORN_CONSOLE"); console != nullptr && *console != '\0') {
    settings.console = console;
    if (settings.console->starts_with(kListenPrefix)) {
      settings.listenPath = settings.console->substr(kListenPrefix.size());
      settings.console = "none";
    }
  }
  // A socket to listen on beside the console VORN_CONSOLE names.
  if (const char* listen = std::getenv("VORN_LISTEN"); listen != nullptr && *listen != '\0') settings.listenPath = listen;
  if (const char* log = std::getenv("VORN_LOG"); log != nullptr && *log != '\0') settings.callLog = log;
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') settings.shell = shell;
  settings.host = HostSignsFromEnvironment();
  return settings;
}

}  // namespace vorn
