// A caller on a line of the test's, and a door that the test started on the
// line's other end as a host starts one: what every way of starting it
// shares, the walk's view of the line and the door's process.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string_view>

#include "tests/e2e/harness/CallerTerminal.h"
#include "tests/e2e/harness/CallerWalk.h"
#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

class HostStartedCall : public CallerWalk {
 public:
  CallerLine& Line() { return line_; }
  size_t Received() const override { return line_.Received().size(); }
  bool ReceivedSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait) override {
    return line_.WaitForBytesSince(since, bytes, timeout);
  }
  void CallerTypes(std::string_view keys) override { line_.Send(keys); }
  bool Running() override { return child_->Running(); }
  pid_t DoorPid() const override { return doorPid_; }
  std::optional<int> WaitForEnd() {
    if (!PollUntil(kScreenWait, [&] { return !Running(); }, [&] { Pump(); })) return std::nullopt;
    return child_->ExitStatus();
  }

 protected:
  explicit HostStartedCall(LineDevice device) : line_(device) {}
  void Pump() override { line_.Pump(Milliseconds(10)); }

  CallerLine line_;
  std::unique_ptr<ChildProcess> child_;  // the host's process: the door, or what runs it
  pid_t doorPid_ = -1;
};

}  // namespace vorn::e2e
