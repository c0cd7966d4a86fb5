// A sysop's attach client (`vornsign --attach`, `vornsign --who`) as the
// world holds it: it connects to the program's console socket, says hello
// or asks who is on, keeps the picture, the shell's output, the listing and
// the call's end the program sends, and sends keys and shell input at
// chosen moments. Its connection is a SimCaller, so it may also stall,
// read at a speed, or leave.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/attach/AttachProtocol.h"
#include "platform/sim/kernel/SimParties.h"

namespace vorn {

class SimWatcher {
 public:
  // Connected and its first frame (a hello, or a who request) sent; null
  // when nobody listens at `path` or its queue is full.
  static std::unique_ptr<SimWatcher> Connect(SimKernel& kernel, const std::string& path, ucred client,
                                             attach::Type hello = attach::Type::kHello);

  void SendKeyAt(int64_t micros, attach::KeyMessage key);
  void SendShellInputAt(int64_t micros, TextView bytes);
  // Takes in the frames that came since; false once the stream broke the protocol.
  bool Follow();

  SimCaller& End() { return *end_; }
  bool Welcomed() const { return welcomed_; }
  const attach::ScreenModel& Picture() const { return picture_; }
  const std::string& ShellOutput() const { return shellOutput_; }
  const std::optional<attach::CallListing>& Listing() const { return listing_; }
  const std::optional<std::string>& CallEnded() const { return callEnded_; }

 private:
  explicit SimWatcher(std::unique_ptr<SimCaller> end) : end_(std::move(end)) {}
  void Take(const attach::Frame& frame);

  std::unique_ptr<SimCaller> end_;
  attach::FrameDecoder decoder_;
  bool welcomed_ = false;
  bool broken_ = false;
  attach::ScreenModel picture_;
  std::string shellOutput_;
  std::optional<attach::CallListing> listing_;
  std::optional<std::string> callEnded_;
};

}  // namespace vorn
