#include "platform/posix/PosixSettings.h"

#include <cstdlib>
#include <string_view>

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

// "utf8", also written "UTF-8" and the like; anything else is code page 437.
LineCharset ParseCharset(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c != '-') letters += AsciiLower(c);
  }
  return letters == "utf8" ? LineCharset::kUtf8 : LineCharset::kCp437;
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

}  // namespace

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
  if (const char* log = std::getenv("VORN_LOG"); log != nullptr && *log != '\0') settings.callLog = log;
  if (const char* wake = std::getenv("VORN_WAKE_EVERY_TICK"); wake != nullptr) {
    settings.wakeEveryTick = std::string_view(wake) == "1";
  }
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') settings.shell = shell;
  return settings;
}

}  // namespace vorn
