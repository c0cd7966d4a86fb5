#include "platform/posix/CallLog.h"

#include <string_view>

#include "platform/DosFiles.h"
#include "platform/line/Cp437Glyphs.h"
#include "platform/PathSafety.h"

namespace vorn {
namespace {

constexpr char kShownForControl = '?';
constexpr TextView kEmptyField = "-";
constexpr TextView kCutMark = "...";
constexpr TextView kRegisteredField = "Registered";
// The most shown of a name or a node, and of how a call ended (which may
// hold a refused path from the command line): a drop file's line may be
// kilobytes long, and the sysop's line and log are for reading.
constexpr size_t kLongestShownName = 80;
constexpr size_t kLongestShownEnd = 300;

// A caller's name or a path is outside input: an ESC or a CR in it must not
// act on the sysop's terminal when the line or the log is shown, and a tab
// or an LF must not split the log's fields or lines. So every control byte
// shows as '?'; the rest are their CP437 glyphs in UTF-8. A text longer
// than `most` shows its first `most` characters and "...".
void AppendShown(TextView text, Text& out, size_t most = kLongestShownName) {
  for (const char c : text.substr(0, most)) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += kShownForControl;
    } else {
      AppendGlyphUtf8(byte, out);
    }
  }
  if (text.size() > most) out += kCutMark;
}

void AppendField(TextView text, Text& out, size_t most = kLongestShownName) {
  out += '\t';
  AppendShown(text.empty() ? kEmptyField : text, out, most);
}

Text LocalTimeStamp(std::time_t at) {
  std::tm local{};
  ::localtime_r(&at, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

Text Minutes(int32_t minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

}  // namespace

Text ShownForSysop(TextView text) {
  Text shown;
  AppendShown(text, shown);
  return shown;
}

Text ConsoleCallEndLine(const CallEndReport& report) {
  Text line = "Call of ";
  AppendShown(report.caller, line);
  if (!report.node.empty()) {
    line += " on node ";
    AppendShown(report.node, line);
  }
  line += " ended after " + Minutes(report.minutesUsed) + ": ";
  AppendShown(report.how, line, kLongestShownEnd);
  return line;
}

Text CallLogLine(const CallEndReport& report, std::time_t at) {
  Text line = LocalTimeStamp(at);
  AppendField(report.node, line);
  AppendField(report.caller, line);
  AppendField(report.how, line, kLongestShownEnd);
  line += '\t' + std::to_string(report.minutesUsed) + '\n';
  return line;
}

std::optional<std::string> CallLogRefusal(const std::string& path) {
  return WhyOthersCanRedirect(path, LastLink::kRefused);
}

Text RegistrationLogLine(const RegistrationReport& report, std::time_t at) {
  Text line = LocalTimeStamp(at);
  AppendField(report.node, line);
  AppendField(kRegisteredField, line);
  for (const Text& item : report.items) AppendField(item, line);
  return line + '\n';
}

namespace {

// Every line, a registration's included, goes only to a log no other user
// can redirect, opened by the walk that checked it.
bool AppendLogLine(const std::string& path, TextView line, std::string& refusal) {
  const WalkRules rules{.lastLink = LastLink::kRefused, .checked = Checked::kEveryComponent};
  return AppendToOpenFile(OpenWalkedFile(path, rules, FileUse::kAppend, refusal), line);
}

}  // namespace

bool AppendCallLog(const std::string& path, const CallEndReport& report, std::string& refusal) {
  return AppendLogLine(path, CallLogLine(report, std::time(nullptr)), refusal);
}

bool AppendRegistrationLog(const std::string& path, const RegistrationReport& report, std::string& refusal) {
  return AppendLogLine(path, RegistrationLogLine(report, std::time(nullptr)), refusal);
}

}  // namespace vorn
