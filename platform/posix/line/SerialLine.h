// platform/posix/line/: the caller's line on a descriptor or serial device.
//
// The caller's line: standard input and output, an inherited descriptor, or a
// serial device the door drives itself. All I/O is non-blocking: received
// bytes are read into a small buffer so that asking for them is cheap, and
// what is sent gathers in an output queue that is written in one go once a
// few KB have gathered or when the machine flushes it (before it waits, when
// a key has come), so that a screen file's 12-byte blocks cost one write per
// few KB. A caller who is gone (end of file, hang-up, a broken pipe, DCD low,
// nothing taken for a minute) is carrier lost, never a hang or a dead
// process. The line's protocol, the caller's character set and terminal
// kind are layers of the line (LineLayers): what the door sends and reads is
// always CP437 data, and what it sends goes through the layers a KB at a
// time, or when it is written. What it reads has its Enter and cursor keys
// put back together first (KeyAssembly), however the reads cut them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/line/KeyAssembly.h"
#include "platform/line/LineLayers.h"
#include "platform/Text.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSettings.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {

struct LineOptions {
  int16_t dataBits = 0;  // 5..8; 0 leaves it as found
  int16_t parity = 0;    // 'N', 'E' or 'O'; anything else leaves it as found
  int32_t speed = 0;     // bits per second; 0 leaves it as found
  int16_t handshake = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
  // What the caller's terminal speaks, how its keys are read and what kind
  // it is; what is unset the probe picks.
  LineDefaults defaults = LineSetTo(LineCharset::kCp437, LineInput::kAsOutput, LineTerminal::kBbs);
};

class SerialLine {
 public:
  explicit SerialLine(Kernel& kernel) : kernel_(kernel) {}
  ~SerialLine() { Close(); }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // A line that cannot be opened is open but lost, so the call ends; a
  // descriptor or device that is not a terminal, a socket or a pipe open for
  // what the line does is never touched, and Refusal() says why.
  void Open(const LineSetting& setting, const LineOptions& options);
  const std::string& Refusal() const { return refusal_; }
  void SetCarrierWatch(int16_t mode) { carrierWatch_ = mode; }

  // `now` is the caller's monotonic reading for this block of work.
  void Send(TextView text, int64_t now);
  // What has gathered, written as far as the line takes it now, or within
  // the last drain's bounded time.
  void Flush();
  void Drain();
  // The line said it is full: the sender should wait for room (OutputDescriptor) a while.
  bool Full() const { return open_ && !lost_ && output_.Size() >= kGatherBytes; }
  // How long bytes have waited without the line taking any; 0 when none wait.
  int64_t StalledMicros(int64_t now) const;
  int16_t CharsWaiting(int64_t now);
  int16_t ReadChar();
  bool CarrierLost(int64_t now);
  void SetDtr(bool on);
  void FlushInput();
  void FlushOutput();
  void Close();

  // For waiting on input: -1 when there is nothing to wait on.
  int InputDescriptor() const { return open_ && !lost_ ? in_.fd : -1; }
  // For waiting on room to write: -1 when nothing waits to be written.
  int OutputDescriptor() const { return open_ && !lost_ && HasOutput() ? out_.fd : -1; }
  // Standard output beside standard input, for a wait to hear of its close
  // (a pipe's reader gone, a hang-up); -1 when the line is one descriptor.
  int SeparateOutputDescriptor() const { return open_ && !lost_ && !sharedDescriptor_ ? out_.fd : -1; }
  bool HasBufferedInput() const { return readAt_ < received_.size(); }
  // When a key's first bytes, held back for the rest of it, go to the door
  // anyway; none when nothing is held.
  std::optional<int64_t> HeldKeyDeadline() const { return keyAssembly_.Deadline(); }
  // A device's DCD can only be read, not waited for: a wait must look at it.
  bool CarrierNeedsPolling() const { return open_ && !lost_ && device_ && hasModemLines_; }
  // Looks at the line now (after a SIGHUP or a wait that woke on it): true
  // when this line hung up.
  bool ProbeHangUp();
  void MarkLost();
  // What the line's layers were settled on ("vt utf8 80x24"); empty before.
  // Both outlast the line's close, for the call's end.
  const Text& Description() const { return settledAs_; }
  bool Probed() const { return probes_ && !settledAs_.empty(); }
  // Whether the line is this file (the console must never be).
  bool Uses(const std::optional<FileIdentity>& identity) const;

 private:
  // Gathered output is written once this much waits: a terminal takes 4 KB
  // at a time into its line discipline, so the caller's side starts on each
  // piece while the door goes on with the next.
  static constexpr size_t kGatherBytes = 4096;
  // With layers, the door's bytes go through them this many at a time
  // rather than a 12-byte block at a time.
  static constexpr size_t kEncodeBatch = 1024;
  // How long the door's second batch of bytes may wait for the probe's
  // answers, from the request: a terminal that has not answered by then
  // gets the defaults.
  static constexpr int64_t kProbeWaitMicros = 1'000'000;

  struct Descriptor {
    int fd = -1;
    bool owned = false;      // a device opened by us, closed by us
    bool socket = false;     // recv/send with MSG_DONTWAIT, flags untouched
    int restoreFlags = -1;   // file status flags to put back: O_NONBLOCK was set for the call
    int restoreNoDelay = -1; // TCP_NODELAY as found on a TCP line, turned on for the call
  };

  Descriptor Prepare(int fd, const std::string& name, bool reads, bool writes);
  void Release(Descriptor& descriptor);
  void Refuse(const std::string& name, const std::string& reason);
  void OpenDevice(const std::string& path);
  void SetUpTerminal(bool driveLine, const LineOptions& options);
  void RaiseModemLines();
  void AppendToOutput(TextView wire);
  void Queue(TextView wire, int64_t now);
  void EncodeWaiting();
  void ProbeOrSettle();
  void AwaitProbeAnswers();
  bool HasOutput() const { return !output_.Empty() || !unencoded_.empty(); }
  void CheckStall();
  size_t FillBuffer(int64_t now);
  void ReleaseHeldKey(int64_t now);
  void LookAtLineIfDue(int64_t now);
  void LookAtLine(int64_t now);

  Kernel& kernel_;
  bool open_ = false;
  bool lost_ = false;
  bool device_ = false;
  int16_t carrierWatch_ = 0;
  Descriptor in_, out_;
  std::string refusal_;
  bool sharedDescriptor_ = false;  // in_ and out_ are one descriptor
  std::optional<FileIdentity> inIdentity_, outIdentity_;
  int terminalFd_ = -1;  // the descriptor that is a terminal, if one is
  SavedTerminalMode terminal_;
  bool hasModemLines_ = false;
  int foundModemLines_ = 0;
  LineLayers layers_;
  int64_t probeSentAt_ = 0;  // 0: no probe went out
  bool probes_ = false;      // some of the layers are the probe's to choose
  Text settledAs_;           // what the layers were settled on
  bool awaitingAnswers_ = false;
  Text wire_;     // bytes off the wire
  Text decoded_;  // and through the layers, when there are any
  KeyAssembly keyAssembly_;
  Text unencoded_;  // the door's bytes not yet through the layers
  Text encoded_;    // and through them, on their way into the output queue
  OutputQueue output_;
  int64_t outputSince_ = 0;  // when the line last took bytes, or bytes began to wait
  size_t sentSinceInput_ = 0;  // bytes queued for the wire since the caller's bytes last came
  std::string received_;
  size_t readAt_ = 0;
  // The last look at the line: whether input was readable and DCD was up.
  int64_t lookedAt_ = 0;
  bool readable_ = false;
  bool carrierDetect_ = true;
};

}  // namespace vorn
