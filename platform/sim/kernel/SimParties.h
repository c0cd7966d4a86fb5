// The world's parties on a SimKernel, ready to script from a seed: the
// caller at the far end of the line (bytes in pieces of any size at chosen
// moments, a reader who stops and starts again, a hang-up at any moment),
// and the host's ways of starting the program with that line (a PTY as its
// controlling terminal, a socket handed on a descriptor, a pair of pipes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sim/kernel/SimKernel.h"

namespace vorn {

// Bytes in the order they crossed the line, each with its moment.
class TimedBytes {
 public:
  void Append(std::string_view bytes, int64_t micros);
  const std::string& Bytes() const { return bytes_; }
  int64_t MomentOf(size_t offset) const;  // when the byte at `offset` crossed

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, int64_t>> moments_;  // where each crossing began, and when
};

// The far end of a line: it takes what the program sends at every blocking
// point (unless it has stopped reading), and sends what it is told, when.
class SimCaller {
 public:
  SimCaller(SimKernel& kernel, std::shared_ptr<sim::StreamEnd> end, std::optional<SimPty> pty = std::nullopt);
  SimCaller(const SimCaller&) = delete;
  SimCaller& operator=(const SimCaller&) = delete;
  ~SimCaller();

  // One write of `bytes` at `micros` on the clock (what does not fit waits for room).
  void SendAt(int64_t micros, std::string bytes);
  // The same bytes as separate writes of the given sizes, `gapMicros` apart;
  // the last piece takes what the sizes leave.
  void SendInPieces(int64_t micros, std::string bytes, const std::vector<size_t>& sizes, int64_t gapMicros);
  void StopReading() { reading_ = false; }  // the program's writes fill the line and wait
  void ResumeReading() { reading_ = true; }
  // A line of this speed (a modem's 2400 bps is 240 bytes a second): the
  // caller takes what the program sent no faster. Unset, it takes all at once.
  void SetBytesPerSecond(std::optional<int64_t> rate) { bytesPerSecond_ = rate; }
  // The line goes at `micros`: the far end closes (a PTY's master: the
  // program's terminal hangs up and its session gets SIGHUP).
  void HangUpAt(int64_t micros);
  void HangUpNow();

  const std::string& Received() const { return received_.Bytes(); }  // all the program sent so far
  const TimedBytes& ReceivedWhen() const { return received_; }
  // What the caller wrote to the line, in the order the program's end took it.
  const TimedBytes& Sent() const { return sent_; }
  std::string TakeReceived();  // what it sent since the last take
  bool HungUp() const { return !end_; }
  sim::StreamEnd* End() const { return end_.get(); }

 private:
  bool TakeSent();
  bool TakeAtRate();
  void Push();

  struct Alive {
    bool alive = true;
  };

  SimKernel& kernel_;
  std::shared_ptr<sim::StreamEnd> end_;
  std::optional<SimPty> pty_;
  TimedBytes received_;
  TimedBytes sent_;
  size_t taken_ = 0;
  std::string unsent_;  // written by the caller, not yet taken by the line
  bool reading_ = true;
  std::optional<int64_t> bytesPerSecond_;
  int64_t lineFreeAt_ = 0;  // when the line has carried what was taken so far
  bool wakeScheduled_ = false;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();  // steps still scheduled see the caller gone
};

// A client of a socket the program listens on (a watcher, a who request),
// as the far end of its connection; null when nobody listens or the queue is full.
std::unique_ptr<SimCaller> ConnectClient(SimKernel& kernel, const std::string& path, ucred client);

// A sysop's shell, scripted: it says `prompt`, echoes what it reads every
// 10 ms and leaves with status 0 when it reads "exit".
ChildProgram PromptingShell(std::string prompt = "$ ");

// How the host gives the program its line, and the caller's end of it.
namespace host {

constexpr ucred kBbs{3000, 1000, 1000};  // the BBS's process, the sysop's user

// On a PTY as the controlling terminal: the slave on standard input, output
// and error, the program its session's leader in the foreground.
std::unique_ptr<SimCaller> StartOnPty(SimKernel& kernel, const termios& modes = {}, winsize size = {25, 80, 0, 0});
// A connected socket handed down on `fd` (a telnet server's, or Synchronet's
// passthru socket); standard input, output and error are /dev/null.
std::unique_ptr<SimCaller> StartOnSocket(SimKernel& kernel, int fd);
// The same over TCP, as a telnet server hands its connection on.
std::unique_ptr<SimCaller> StartOnTcp(SimKernel& kernel, int fd);
// On a serial device at `path` the program opens itself (carrier up, a
// hang-up drops it); standard input, output and error are /dev/null.
std::unique_ptr<SimCaller> StartOnSerialDevice(SimKernel& kernel, const std::string& path);
// The caller on standard input and output as two pipes, as a BBS that
// relays the line itself starts a door; standard error is /dev/null.
std::unique_ptr<SimCaller> StartOnPipes(SimKernel& kernel);

}  // namespace host
}  // namespace vorn
