#include "platform/posix/CallLog.h"

#include <string_view>

#include "platform/DosFiles.h"
#include "platform/PathSafety.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

constexpr TextView kRegisteredField = "Registered";
// The most shown of how a call ended, which may hold a refused path from the
// command line.
constexpr size_t kLongestShownEnd = 300;

// A field's tab or LF shows as '?' (ShownForSysop.h): no field splits the line.
// An empty field is nothing between its tabs, which no text can be taken for.
void AppendField(TextView text, Text& out, size_t most = kLongestShownName) {
  out += '\t';
  AppendShown(text, out, most);
}

Text LocalTimeStamp(Kernel& kernel, std::time_t at) {
  std::tm local{};
  kernel.LocalTime(&at, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

Text Minutes(int32_t minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

}  // namespace

Text ConsoleCallEndLine(const CallEndReport& report) {
  Text line = "Call of ";
  AppendShown(report.caller, line, kLongestShownName);
  if (!report.node.empty()) {
    line += " on node ";
    AppendShown(report.node, line, kLongestShownName);
  }
  line += " ended after " + Minutes(report.minutesUsed) + ": ";
  AppendShown(report.how, line, kLongestShownEnd);
  return line;
}

Text CallLogLine(Kernel& kernel, const CallEndReport& report, std::time_t at) {
  Text line = LocalTimeStamp(kernel, at);
  AppendField(report.node, line);
  AppendField(report.caller, line);
  AppendField(report.how, line, kLongestShownEnd);
  line += '\t' + std::to_string(report.minutesUsed) + '\n';
  return line;
}

std::optional<std::string> CallLogRefusal(Kernel& kernel, const std::string& path) {
  return WhyOthersCanRedirect(kernel, path, LastLink::kRefused);
}

Text RegistrationLogLine(Kernel& kernel, const RegistrationReport& report, std::time_t at) {
  Text line = LocalTimeStamp(kernel, at);
  AppendField(report.node, line);
  AppendField(kRegisteredField, line);
  for (const Text& item : report.items) AppendField(item, line);
  return line + '\n';
}

namespace {

// Every line, a registration's included, goes only to a log no other user
// can redirect, opened by the walk that checked it.
bool AppendLogLine(Kernel& kernel, const std::string& path, TextView line, std::string& refusal) {
  const WalkRules rules{.lastLink = LastLink::kRefused, .checked = Checked::kEveryComponent};
  return AppendToOpenFile(kernel, OpenWalkedFile(kernel, path, rules, FileUse::kAppend, refusal), line);
}

std::time_t WallSeconds(Kernel& kernel) {
  timespec now{};
  kernel.ClockGetTime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

bool AppendCallLog(Kernel& kernel, const std::string& path, const CallEndReport& report, std::string& refusal) {
  return AppendLogLine(kernel, path, CallLogLine(kernel, report, WallSeconds(kernel)), refusal);
}

bool AppendRegistrationLog(Kernel& kernel, const std::string& path, const RegistrationReport& report,
                           std::string& refusal) {
  return AppendLogLine(kernel, path, RegistrationLogLine(kernel, report, WallSeconds(kernel)), refusal);
}

}  // namespace vorn
