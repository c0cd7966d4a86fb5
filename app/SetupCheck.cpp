/*
 * Checks a door folder and the VORN_ environment settings before a call is taken, printing one ok
 * or FAIL line per finding. RunSetupCheck makes the folder absolute, reads the settings once and
 * hands both to the separate checks, which share a single Report. Every check runs even after an
 * earlier one has failed, so one run lists the problems together. The Report remembers whether any
 * line failed, and that decides the result.
 */
#include "app/SetupCheck.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/DosFiles.h"
#include "platform/PathSafety.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/CallLog.h"
#include "platform/posix/PosixSettings.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/attach/ConsoleSocket.h"

extern char** environ;

namespace vorn {
namespace {

// Looked up through ResolveDosPath, so the spelling here may differ from the name on disk.
constexpr std::array<const char*, 5> kScreenFiles = {"VORN.ANS", "VORN1.1", "Sign.Ans", "Listing.ans", "INFO1.ans"};
constexpr const char* kPlayerFile = "PLAYERS.LST";
constexpr std::string_view kVornPrefix = "VORN_";

class Report {
 public:
  // The names in `text` (folders, files, settings) are outside text, shown harmlessly.
  void Line(bool ok, const std::string& text) {
    // The padding to four characters lines up the text after "ok" with the text after "FAIL".
    std::printf("%-4s  %s\n", ok ? "ok" : "FAIL", ShownWhole(text).c_str());
    // One failed line keeps this false for the rest of the run.
    allOk_ = allOk_ && ok;
  }
  // "ok <what>" when nothing is wrong, else "FAIL <what>: <problem>".
  void Verdict(const std::string& what, const std::optional<std::string>& problem) {
    Line(!problem, problem ? what + ": " + *problem : what);
  }
  bool AllOk() const { return allOk_; }

 private:
  bool allOk_ = true;
};

// A path without a slash comes back whole, since npos + 1 is 0.
std::string NameOnDisk(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void CheckScreenFiles(const std::string& folder, Report& report) {
  for (const char* name : kScreenFiles) {
    const std::string found = ResolveDosPath(RealKernel(), folder + "/" + name);
    struct stat info {};
    // stat follows links, so a link to a regular file passes, while a folder of that name counts
    // as not found.
    if (::stat(found.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      report.Line(true, std::string("screen file ") + name + " found as " + NameOnDisk(found));
    } else {
      report.Line(false, std::string("screen file ") + name + ": not found in " + folder);
    }
  }
}

// An existing list is judged by its own write permission; for an absent one the folder must allow
// writing and searching, as a new file needs both. Only stat and access are used, so asking
// creates nothing.
std::optional<std::string> WhyNotWritable(const std::string& folder, const std::string& list) {
  struct stat info {};
  if (::stat(list.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return std::string("not a plain file");
    if (::access(list.c_str(), W_OK) != 0) return std::strerror(errno);
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return std::string("cannot be made: ") + std::strerror(errno);
  }
  return std::nullopt;
}

void CheckPlayerFile(const std::string& folder, Report& report) {
  const std::string list = ResolveDosPath(RealKernel(), folder + "/" + kPlayerFile);
  report.Verdict(std::string(kPlayerFile) + " writable by this user", WhyNotWritable(folder, list));
  report.Verdict("the folder " + folder + " changeable by no other user",
                 WhyOthersCanRedirect(RealKernel(), folder, LastLink::kFollowedWhenSafe));
  report.Verdict(std::string(kPlayerFile) + " changeable by no other user",
                 WhyOthersCanRedirect(RealKernel(), list, LastLink::kFollowedWhenSafe));
}

// The nearest folder of `path` that exists: where a missing one would be made.
std::string NearestExisting(std::string path) {
  // With only /run present, "/run/a/b" is cut to "/run/a" and then "/run". The minimum length of 1
  // keeps the root: "/a" becomes "/", not an empty string.
  struct stat info {};
  while (path.size() > 1 && ::stat(path.c_str(), &info) != 0) path = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
  return path;
}

std::optional<std::string> WhySocketFolderUnusable(const std::string& folder) {
  if (auto why = WhyOthersCanRedirect(RealKernel(), folder, LastLink::kFollowedWhenSafe)) return why;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    const std::string parent = NearestExisting(folder);
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return "cannot be made in " + parent + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) return std::string("not a folder");
  // Write permission for group or others is refused even when this user owns the folder: 0755
  // passes, 0775 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return WritableByWhom(info.st_mode);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

void CheckConsoleSocket(const PosixSettings& settings, Report& report) {
  if (!settings.listenPath) {
    report.Line(true, "no console socket asked for (VORN_CONSOLE is not listen:)");
    return;
  }
  const std::string socket = ConsoleSocketPath(RealKernel(), *settings.listenPath, "1");
  // Only the folder is judged, so the socket's own name is cut off; "/node1" leaves "/".
  const std::string folder = socket.substr(0, std::max<size_t>(socket.rfind('/'), 1));
  report.Verdict("console socket folder " + folder + " usable", WhySocketFolderUnusable(folder));
}

void CheckSettings(const PosixSettings& settings, Report& report) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with(kVornPrefix)) continue;
    // The first '=' separates name from value, so a value may itself contain '='.
    const size_t equals = variable.find('=');
    report.Verdict(std::string(variable), SettingProblem(variable.substr(0, equals), variable.substr(equals + 1)));
  }
  if (settings.callLog) {
    report.Verdict("the call log " + *settings.callLog, CallLogRefusal(RealKernel(), *settings.callLog));
  }
}

// What the caller's line takes: as set, or the probe's on each remote ANSI
// call with what a terminal that does not answer gets (on a socket or pipe;
// on a host's PTY the host's defaults may differ).
void CheckLineDefaults(const PosixSettings& settings, Report& report) {
  // Both outcomes are reported as ok: these lines inform the sysop and cannot fail the check. The
  // empty second argument to ChooseLayers stands for a terminal that gave no answer.
  const LineDefaults defaults = settings.Defaults(false);
  if (!defaults.Probes()) {
    report.Line(true, "the caller's terminal as set: " + DescribeLine(ChooseLayers(defaults, {})));
    return;
  }
  report.Line(true, "the caller's terminal: asked on each remote ANSI call; unanswered, " +
                        DescribeLine(ChooseLayers(defaults, {})));
}

}  // namespace

// Returns 0 when every line was ok, else 1. Run in /home/bbs, "door" becomes "/home/bbs/door" and
// "." becomes "/home/bbs"; an absolute folder, or any folder when getcwd fails, is used as given.
int RunSetupCheck(const std::string& given) {
  char here[4096];
  const std::string folder = given.starts_with('/') || ::getcwd(here, sizeof here) == nullptr
                                 ? given
                                 : (given == "." ? std::string(here) : std::string(here) + "/" + given);
  Report report;
  const PosixSettings settings = SettingsFromEnvironment();
  CheckScreenFiles(folder, report);
  CheckPlayerFile(folder, report);
  CheckConsoleSocket(settings, report);
  CheckSettings(settings, report);
  CheckLineDefaults(settings, report);
  return report.AllOk() ? 0 : 1;
}

}  // namespace vorn
