/*
 * Runs the attach client in a tmux pane through a generated shell script and follows it by two
 * files in the scratch folder, client.pid at its start and client.status at its end. The
 * constructor returns only once the pid is known, so Kill and the destructor have a process to
 * signal. The waits run inside PumpUntil of the caller's line, which is held by reference and must
 * outlive this object.
 */
#include "tests/e2e/harness/AttachedSysop.h"

#include <signal.h>

#include <fstream>
#include <stdexcept>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

AttachedSysop::AttachedSysop(const std::string& scratchDirectory, const std::vector<std::string>& attachTo,
                             CallerLine& line, int columns, int rows, const std::vector<std::string>& runAs)
    : scratch_(scratchDirectory), line_(line) {
  std::string words;
  for (const std::string& word : attachTo) words += " " + ShellQuoted(word);
  std::string asUser;
  for (const std::string& word : runAs) asUser += ShellQuoted(word) + " ";
  const std::string script = scratch_ + "/attach.sh";
  // The inner sh writes its own pid and then execs the command, so client.pid names the process
  // that took its place. The status is written to client.part and renamed, so client.status is
  // never seen half written.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c 'echo $$ > \"$0\"; exec \"$@\"' "
                        << ShellQuoted(scratch_ + "/client.pid") << " " << asUser << ShellQuoted(VORN_DOOR_BINARY)
                        << " --attach"
                        << words << "\n"
                        << "echo $? > " << ShellQuoted(scratch_ + "/client.part") << " && mv "
                        << ShellQuoted(scratch_ + "/client.part") << " " << ShellQuoted(scratch_ + "/client.status")
                        << "\n"
                        // tmux may lose a dead pane's last output: the pane lives on until the server is killed
                        << "exec sleep 60\n";
  pane_ = std::make_unique<SysopConsole>(scratch_, "sh " + ShellQuoted(script), columns, rows);
  // The shell creates client.pid before echo fills it, so only the closing newline shows that the
  // number is whole.
  std::string pid;
  line_.PumpUntil([&] { return (pid = ReadFile(scratch_ + "/client.pid")).ends_with('\n'); });
  if (!pid.ends_with('\n')) throw std::runtime_error("the attach client did not start in tmux");
  client_ = std::make_unique<ProcessWatch>(std::stoi(pid));
}

AttachedSysop::~AttachedSysop() {
  if (!client_->Ended()) client_->Signal(SIGKILL);
}

bool AttachedSysop::Shows(std::string_view utf8, Milliseconds timeout) {
  return line_.PumpUntil([&] { return pane_->Shows(utf8); }, timeout);
}

bool AttachedSysop::RowShows(int row, std::string_view utf8, Milliseconds timeout) {
  return line_.PumpUntil([&] { return pane_->Row(row).find(utf8) != std::string::npos; }, timeout);
}

void AttachedSysop::Kill(int signal) { client_->Signal(signal); }

std::optional<int> AttachedSysop::WaitForExit(Milliseconds timeout) {
  std::string status;
  line_.PumpUntil([&] { return !(status = ReadFile(scratch_ + "/client.status")).empty(); }, timeout);
  if (status.empty()) return std::nullopt;
  return std::stoi(status);
}

}  // namespace vorn::e2e
