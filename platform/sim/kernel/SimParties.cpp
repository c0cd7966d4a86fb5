/*
 * Plays the parties at the far end of the program's line, moved along by the simulated world. A
 * caller's watch, run at blocking points, pushes waiting bytes into the outgoing channel, takes
 * what the program wrote, and tells the world whether anything moved. Sends and hang-ups are steps
 * on the clock that act on the same buffers. The host functions arrange the program's descriptors
 * or device, then return the caller holding the other end.
 */
#include "platform/sim/kernel/SimParties.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace vorn {

void TimedBytes::Append(std::string_view bytes, int64_t micros) {
  if (bytes.empty()) return;
  // Pairs the offset where a crossing began with its moment: three bytes at 100 and two at 250
  // give (0, 100) and (3, 250), so MomentOf(2) is 100 and MomentOf(3) is 250.
  moments_.emplace_back(bytes_.size(), micros);
  bytes_ += bytes;
}

int64_t TimedBytes::MomentOf(size_t offset) const {
  const auto after = std::upper_bound(moments_.begin(), moments_.end(), offset,
                                      [](size_t at, const auto& moment) { return at < moment.first; });
  return after == moments_.begin() ? 0 : std::prev(after)->second;
}

SimCaller::SimCaller(SimKernel& kernel, std::shared_ptr<sim::StreamEnd> end, std::optional<SimPty> pty)
    : kernel_(kernel), end_(std::move(end)), pty_(std::move(pty)) {
  kernel_.World().EveryBlock([this, alive = alive_] {
    // The world may still hold this watch after the caller is destroyed, so the shared flag is
    // tested before `this` is touched.
    if (!alive->alive) return false;
    // Worked out before Push, which may empty `unsent_`. Claiming progress on a full channel would
    // keep the world from reaching its next event.
    const bool pushed = !unsent_.empty() && end_ && end_->Out() && end_->Out()->Room() > 0;
    Push();
    return TakeSent() || pushed;
  });
}

SimCaller::~SimCaller() { alive_->alive = false; }

bool SimCaller::TakeSent() {
  if (!end_ || !reading_ || end_->In() == nullptr || end_->In()->Empty()) return false;
  if (!bytesPerSecond_) {
    received_.Append(end_->In()->TakeAll(), kernel_.World().Now());
    return true;
  }
  return TakeAtRate();
}

// As much as the line's speed has carried since the last take; what is left
// is taken when the next byte has had time to cross, which the clock is
// woken for.
bool SimCaller::TakeAtRate() {
  const int64_t now = kernel_.World().Now();
  const int64_t microsPerByte = std::max<int64_t>(1'000'000 / *bytesPerSecond_, 1);
  // An idle line earns credit for one byte at most. At 240 bytes a second a byte takes 4166
  // micros; after a long idle, at 100,000, this gives 95,834, so one byte crosses at once and the
  // next is due at 104,166.
  lineFreeAt_ = std::max(lineFreeAt_, now - microsPerByte);
  const size_t carried = static_cast<size_t>((now - lineFreeAt_) / microsPerByte);
  std::string taken(std::min(carried, end_->In()->Held()), '\0');
  end_->In()->Take(taken);
  received_.Append(taken, now);
  lineFreeAt_ += static_cast<int64_t>(taken.size()) * microsPerByte;
  if (!end_->In()->Empty() && !wakeScheduled_) {
    wakeScheduled_ = true;
    // The step only clears the flag: reaching its moment moves the clock, and the watch takes the
    // byte at the next blocking point.
    kernel_.World().At(lineFreeAt_ + microsPerByte, [this, alive = alive_] {
      if (alive->alive) wakeScheduled_ = false;
    });
  }
  return !taken.empty();
}


void SimCaller::Push() {
  if (!end_ || unsent_.empty()) return;
  const ssize_t count = end_->Write(unsent_);
  if (count > 0) {
    sent_.Append(std::string_view(unsent_).substr(0, static_cast<size_t>(count)), kernel_.World().Now());
    unsent_.erase(0, static_cast<size_t>(count));
  }
  // -EAGAIN keeps the bytes for a later try; on other errors they are dropped, or the watch could
  // report progress for ever without moving one.
  if (count < 0 && count != -EAGAIN) unsent_.clear();  // the program's end is gone
}

void SimCaller::SendAt(int64_t micros, std::string bytes) {
  kernel_.World().At(micros, [this, alive = alive_, bytes = std::move(bytes)] {
    if (!alive->alive) return;
    unsent_ += bytes;
    Push();
  });
}

void SimCaller::SendInPieces(int64_t micros, std::string bytes, const std::vector<size_t>& sizes, int64_t gapMicros) {
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    // A size of 0 counts as 1 so that the loop advances: "hello" with sizes {2, 0} goes as "he",
    // "l" and "lo", one gap apart.
    const size_t size = i < sizes.size() ? std::max<size_t>(sizes[i], 1) : bytes.size() - at;
    SendAt(micros + static_cast<int64_t>(i) * gapMicros, bytes.substr(at, size));
    at += size;
  }
}

void SimCaller::HangUpAt(int64_t micros) {
  kernel_.World().At(micros, [this, alive = alive_] {
    if (alive->alive) HangUpNow();
  });
}

void SimCaller::HangUpNow() {
  TakeSent();
  end_.reset();
  unsent_.clear();
  // Cleared before HangUp, so that whatever it sets off already finds the carrier down.
  if (pty_ && pty_->terminal->modemLines) *pty_->terminal->modemLines &= ~TIOCM_CAR;  // the modem's carrier drops
  if (pty_) kernel_.HangUp(*pty_);
  pty_.reset();
}

std::string SimCaller::TakeReceived() {
  // `received_` stays whole and only the mark moves, so offsets into it stay valid for MomentOf.
  std::string since = received_.Bytes().substr(taken_);
  taken_ = received_.Bytes().size();
  return since;
}

std::unique_ptr<SimCaller> ConnectClient(SimKernel& kernel, const std::string& path, ucred client) {
  std::shared_ptr<sim::SocketEnd> end = kernel.ConnectTo(path, client);
  return end ? std::make_unique<SimCaller>(kernel, std::move(end)) : nullptr;
}

namespace {

constexpr int64_t kShellReadsEveryMicros = 10'000;

void EchoLines(SimChild& shell) {
  const std::string line = shell.Read();
  if (line.find("exit") != std::string::npos) return shell.Exit(0);
  if (!line.empty()) shell.Write(line);
  shell.After(kShellReadsEveryMicros, EchoLines);
}

}  // namespace

ChildProgram PromptingShell(std::string prompt) {
  ChildProgram shell;
  shell.start = [prompt = std::move(prompt)](SimChild& child) {
    child.Write(prompt);
    child.After(kShellReadsEveryMicros, EchoLines);
  };
  return shell;
}

namespace host {
namespace {

void NullOn(SimKernel& kernel, int fd) { kernel.Give(fd, std::make_shared<sim::NullDevice>()); }

}  // namespace

std::unique_ptr<SimCaller> StartOnPty(SimKernel& kernel, const termios& modes, winsize size) {
  SimPty pty = kernel.MakePty(modes, size);
  kernel.MakeControllingTerminal(pty);
  const int slave = kernel.Open(pty.slavePath.c_str(), O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) kernel.Dup2(slave, fd);  // one open file, as a shell's redirections leave it
  // When Open itself returned 0, 1 or 2, closing it would take away a standard descriptor.
  if (slave > 2) kernel.Close(slave);
  // Copied out before `pty` is moved, since the order in which the constructor's parameters are
  // initialised is unspecified.
  std::shared_ptr<sim::StreamEnd> master = pty.master;
  return std::make_unique<SimCaller>(kernel, std::move(master), std::move(pty));
}

std::unique_ptr<SimCaller> StartOnSocket(SimKernel& kernel, int fd) {
  for (int standard = 0; standard <= 2; ++standard) NullOn(kernel, standard);
  return std::make_unique<SimCaller>(kernel, kernel.GiveSocketPair(fd, kBbs));
}

std::unique_ptr<SimCaller> StartOnTcp(SimKernel& kernel, int fd) {
  for (int standard = 0; standard <= 2; ++standard) NullOn(kernel, standard);
  return std::make_unique<SimCaller>(kernel, kernel.GiveTcpSocket(fd, kBbs));
}

std::unique_ptr<SimCaller> StartOnSerialDevice(SimKernel& kernel, const std::string& path) {
  for (int standard = 0; standard <= 2; ++standard) NullOn(kernel, standard);
  SimPty device = kernel.MakeSerialDevice(path);
  std::shared_ptr<sim::StreamEnd> far = device.master;
  return std::make_unique<SimCaller>(kernel, std::move(far), std::move(device));
}

std::unique_ptr<SimCaller> StartOnPipes(SimKernel& kernel) {
  std::shared_ptr<sim::StreamEnd> toProgram = kernel.GivePipe(0, true);
  std::shared_ptr<sim::StreamEnd> fromProgram = kernel.GivePipe(1, false);
  NullOn(kernel, 2);
  // One end for the caller over both pipes' channels.
  auto both = std::make_shared<sim::StreamEnd>(fromProgram->SharedIn(), toProgram->SharedOut());
  // `both` already counts as a reader and a writer, so the two single ends can go at return
  // without emptying the channels' counts.
  return std::make_unique<SimCaller>(kernel, std::move(both));
}

}  // namespace host
}  // namespace vorn
