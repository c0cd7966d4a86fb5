/*
 * Turns the VORN_ environment variables into a PosixSettings and later answers from it which line,
 * key reading and terminal kind apply. One table, kKnownSettings, drives reading, help and
 * checking; each row's reader writes into the settings and returns whether it understood the
 * value. SettingsFromEnvironment ignores that verdict and keeps what the reader stored, while
 * SettingProblem runs the same reader on a scratch object just for the verdict. Lines handed over
 * afterwards through AdoptLine or AdoptStandardIo fill only ports the environment left unnamed.
 */
#include "platform/posix/PosixSettings.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "platform/TextServices.h"

// COM settings have an open set of names, which getenv cannot enumerate, so the whole environment
// is walked for them.
extern char** environ;

namespace vorn {
namespace {

constexpr std::string_view kComPrefix = "VORN_COM";
constexpr std::string_view kDescriptorPrefix = "fd:";
constexpr std::string_view kListenPrefix = "listen:";

// Digits only, no sign or blank. Six digits at most keep the value at or below 999999, so the sum
// cannot overflow an int. Leading zeros pass: "01" and "1" are the same port.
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

bool IsAuto(std::string_view value) { return AsciiUpperCased(value) == "AUTO"; }

// "utf8", also written "UTF-8" and the like, "cp437", or "auto" for the
// probe; anything else is code page 437.
bool ReadCharset(std::string_view, std::string_view value, PosixSettings& settings) {
  const std::string letters = LettersOfCharset(value);
  settings.charset = letters == "utf8" ? LineCharset::kUtf8 : LineCharset::kCp437;
  // Has to follow the assignment above, which takes "auto" for cp437; unset is what leaves the
  // choice to the probe.
  if (IsAuto(value)) settings.charset.reset();
  return letters == "utf8" || letters == "cp437" || IsAuto(value);
}

// "auto" or "cp437"; anything else reads keys in the output's charset.
bool ReadInput(std::string_view, std::string_view value, PosixSettings& settings) {
  // Whatever the value, the input ends up set, so Input() no longer derives it from the character
  // set and the host.
  const bool cp437 = LettersOfCharset(value) == "cp437";
  settings.input = IsAuto(value) ? LineInput::kAuto : cp437 ? LineInput::kCp437 : LineInput::kAsOutput;
  return IsAuto(value) || cp437;
}

// "vt", "bbs" or "auto"; anything else leaves the default.
bool ReadTerminal(std::string_view, std::string_view value, PosixSettings& settings) {
  const Text kind = AsciiUpperCased(value);
  if (kind == "VT") settings.terminal = LineTerminal::kVt;
  if (kind == "BBS") settings.terminal = LineTerminal::kBbs;
  // "auto" leaves the terminal kind unset just as a missing variable does; this flag is what lets
  // Defaults() tell the two apart.
  settings.probeTerminal = IsAuto(value);
  return kind == "VT" || kind == "BBS" || IsAuto(value);
}

// "none", a terminal's path or "listen:" and a socket's place (no console).
bool ReadConsole(std::string_view, std::string_view value, PosixSettings& settings) {
  if (value.empty()) return false;
  if (value.starts_with(kListenPrefix)) {
    settings.listenPath = std::string(value.substr(kListenPrefix.size()));
    settings.console = "none";
    return !settings.listenPath->empty();
  }
  settings.console = std::string(value);
  return value == "none" || value.starts_with('/');
}

// A socket to listen on beside the console VORN_CONSOLE names.
bool ReadListen(std::string_view, std::string_view value, PosixSettings& settings) {
  // An empty value keeps a path that VORN_CONSOLE=listen: stored before.
  if (!value.empty()) settings.listenPath = std::string(value);
  return !value.empty();
}

bool ReadLog(std::string_view, std::string_view value, PosixSettings& settings) {
  if (!value.empty()) settings.callLog = std::string(value);
  return !value.empty();
}

// The line a VORN_COM<n> value names, and whether it was understood:
// anything else is standard input and output, speaking the protocol of a
// prefix that came before it.
bool ReadLine(std::string_view value, LineSetting& setting) {
  for (const LineProtocol& protocol : LineProtocols()) {
    // Every value starts with an empty prefix, so without this skip the call below would recurse
    // on the same value without end.
    if (protocol.prefix.empty() || !value.starts_with(protocol.prefix)) continue;
    const bool understood = ReadLine(value.substr(protocol.prefix.size()), setting);
    // Set after the recursive call, which resets the whole setting. "telnet:fd:5" recurses on
    // "fd:5", gets descriptor 5, and only then is marked as telnet.
    setting.protocol = protocol.name;
    return understood;
  }
  // The caller's setting may already hold an earlier value for this port, since VORN_COM1 and
  // VORN_COM01 share one entry.
  setting = {};
  if (value.starts_with(kDescriptorPrefix)) {
    const auto fd = ParseDecimal(value.substr(kDescriptorPrefix.size()));
    if (fd) setting = {LineKind::kDescriptor, *fd, {}};
    return fd.has_value();
  }
  if (value.starts_with('/')) setting = {LineKind::kDevice, kUnusableDescriptor, std::string(value)};
  return value.starts_with('/') || value == "stdio";
}

// The name must start with kComPrefix, which both callers check first. A value that is not
// understood still creates the port's entry, so the port counts as named and AdoptLine leaves it
// alone.
bool ReadComLine(std::string_view name, std::string_view value, PosixSettings& settings) {
  const auto port = ParseDecimal(name.substr(kComPrefix.size()));
  if (!port) return false;
  return ReadLine(value, settings.lines[*port]);
}

constexpr std::string_view kComSetting = "VORN_COM<n>";

// In the order they are read: VORN_LISTEN's socket wins over VORN_CONSOLE's.
constexpr KnownSetting kKnownSettings[] = {
    {kComSetting, "[telnet:]stdio|fd:<N>|<device>", "the caller's line for COM port n (stdio);\ntelnet: speaks telnet on it",
     ReadComLine},
    {"VORN_CHARSET", "auto|cp437|utf8", "the caller's character set (auto: the\nprobe's, cp437 when it is not answered)",
     ReadCharset},
    {"VORN_INPUT", "auto|cp437",
     "keys in UTF-8 or CP437 alike (auto when\nthe caller may type UTF-8, on a host's\nPTY, under Synchronet), or CP437 only",
     ReadInput},
    {"VORN_TERMINAL", "auto|bbs|vt",
     "the caller's terminal (auto: the probe's;\nunanswered, vt with utf8, on a host's PTY\nwith TERM=xterm*, under Synchronet)",
     ReadTerminal},
    {"VORN_CONSOLE", "<terminal>|none|listen:<socket>",
     "the sysop's console (the terminal on\nstandard input when it is not the line);\n"
     "with listen: none, sysops attach there\nwith --attach (a folder/: one per node)",
     ReadConsole},
    {"VORN_LISTEN", "<socket>", "sysops attach there too, beside the console", ReadListen},
    {"VORN_LOG", "<file>", "append one line per call's end", ReadLog},
};

// VORN_COM<n> for every n is the line setting.
const KnownSetting* FindSetting(std::string_view name) {
  const bool comPort = name.starts_with(kComPrefix) && ParseDecimal(name.substr(kComPrefix.size()));
  for (const KnownSetting& known : kKnownSettings) {
    if (known.name == name || (comPort && known.name == kComSetting)) return &known;
  }
  return nullptr;
}

// Counts the single-character insertions, deletions and replacements that turn a into b. One row
// is enough: before round i, row[j] is the distance from the first i-1 characters of a to the
// first j of b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Two, so that swapped neighbours still get a hint: VORN_LGO is two replacements away from
// VORN_LOG.
constexpr size_t kMostTypos = 2;

}  // namespace

std::optional<std::string> SettingProblem(std::string_view name, std::string_view value) {
  if (const KnownSetting* known = FindSetting(name)) {
    PosixSettings read;
    if (known->read(name, value, read)) return std::nullopt;
    return "the door does not understand this value (it takes " + std::string(known->values) + ")";
  }
  std::string problem = "the door knows no such setting";
  for (const KnownSetting& known : kKnownSettings) {
    // The placeholder's own spelling would put real typos out of reach: VORN_CM1 is 1 away from
    // VORN_COM1 but 4 from VORN_COM<n>.
    const std::string_view meant = known.name == kComSetting ? "VORN_COM1" : known.name;
    if (EditDistance(name, meant) <= kMostTypos) return problem + " (" + std::string(meant) + "?)";
  }
  return problem;
}

std::span<const KnownSetting> KnownSettings() { return kKnownSettings; }

// Each setting's form, then what it is from column kHelpColumn on, a line
// of the meaning at a time.
Text SettingsHelp() {
  constexpr size_t kHelpColumn = 37;
  Text help;
  for (const KnownSetting& known : kKnownSettings) {
    Text line = "  " + std::string(known.name) + "=" + std::string(known.values);
    // A form that reaches the help column gets a line to itself; the COM form is 44 characters
    // long, past column 37.
    if (line.size() >= kHelpColumn) {
      help += line + "\n";
      line.clear();
    }
    for (size_t start = 0; start <= known.meaning.size();) {
      // On the last line find gives npos; capping it at the size makes start size + 1, which ends
      // the loop, where npos + 1 would wrap to 0 and start over.
      const size_t end = std::min(known.meaning.find('\n', start), known.meaning.size());
      line.resize(kHelpColumn, ' ');
      help += line + std::string(known.meaning.substr(start, end - start)) + "\n";
      line.clear();
      start = end + 1;
    }
  }
  return help;
}

LineSetting ParseLineSetting(const std::string& value) {
  LineSetting setting;
  ReadLine(value, setting);
  return setting;
}

LineDefaults PosixSettings::Defaults(bool onCallersTerminal) const {
  LineDefaults defaults;
  defaults.charset = charset;
  defaults.terminal = terminal;
  // With VORN_CHARSET=utf8 alone this gives vt; with VORN_TERMINAL=auto added, the kind stays
  // unset for the probe.
  if (!terminal && !probeTerminal && charset) defaults.terminal = Terminal(onCallersTerminal);
  defaults.input = input;
  // Depends on the terminal kind settled just above, so the order matters: while the kind is left
  // to the probe, the input is too.
  if (!input && charset && defaults.terminal) defaults.input = Input(onCallersTerminal);
  defaults.unanswered = {charset.value_or(LineCharset::kCp437), Input(onCallersTerminal), Terminal(onCallersTerminal), {}};
  return defaults;
}

LineSetting PosixSettings::LineFor(int comPort) const {
  const auto found = lines.find(comPort);
  return found == lines.end() ? LineSetting{} : found->second;
}

// try_emplace keeps an existing entry, so a VORN_COM<n> the sysop set wins over the drop file.
void PosixSettings::AdoptLine(int comPort, int descriptor, std::string_view protocol) {
  lines.try_emplace(comPort, LineSetting{LineKind::kDescriptor, descriptor, {}, std::string(protocol)});
}

LineInput PosixSettings::Input(bool onCallersTerminal) const {
  const bool hostConverts = onCallersTerminal || host.synchronet;
  // An unset character set counts as cp437 here, so on the caller's terminal with nothing set,
  // keys are read as kAuto; with utf8 set, as kAsOutput.
  const bool cp437 = charset.value_or(LineCharset::kCp437) == LineCharset::kCp437;
  return input.value_or(hostConverts && cp437 ? LineInput::kAuto : LineInput::kAsOutput);
}

LineTerminal PosixSettings::Terminal(bool onCallersTerminal) const {
  // Synchronet by itself is not enough: away from the caller's terminal, only utf8 or an explicit
  // setting gives vt.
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
  // With only COM1 set, to fd:5, the answer is 2; with no port named it is 1.
  int port = 1;
  while (LineFor(port).kind != LineKind::kStdio) ++port;
  return port;
}

// VORN_COM<n> is read for every n the environment names.
PosixSettings SettingsFromEnvironment() {
  PosixSettings settings;
  for (const KnownSetting& known : kKnownSettings) {
    if (known.name != kComSetting) {
      // A reader runs only for a variable that exists: an unknown VORN_CHARSET value sets cp437,
      // while leaving the variable out keeps the choice with the probe.
      if (const char* value = std::getenv(std::string(known.name).c_str())) known.read(known.name, value, settings);
      continue;
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      // The first equals sign ends the name, so a device path may contain others.
      const size_t equals = variable.find('=');
      if (variable.starts_with(kComPrefix) && equals != std::string_view::npos) {
        known.read(variable.substr(0, equals), variable.substr(equals + 1), settings);
      }
    }
  }
  // An empty SHELL counts as missing and keeps the default /bin/sh.
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') settings.shell = shell;
  settings.host = HostSignsFromEnvironment();
  return settings;
}

}  // namespace vorn
