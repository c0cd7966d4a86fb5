#include "platform/posix/line/SerialLine.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr size_t kReceiveChunk = 4096;
constexpr int64_t kLookIntervalMicros = 1000;  // how long one look at the line's state serves
// A line that takes nothing at all for this long has a dead caller, and so
// has one that has taken nothing for a second while a megabyte waits.
constexpr int64_t kSendStallMicros = 60'000'000;
constexpr size_t kMostQueued = 16 * kOutputBacklog;
constexpr int64_t kFullStallMicros = 1'000'000;
constexpr size_t kMostDiscardedOnFlush = 65536;
constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

bool IsListening(Kernel& kernel, int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  return kernel.GetSockOpt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool IsTcp(Kernel& kernel, int fd) {
  sockaddr_storage address {};
  socklen_t addressSize = sizeof address;
  int type = 0;
  socklen_t typeSize = sizeof type;
  return kernel.GetSockName(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
         (address.ss_family == AF_INET || address.ss_family == AF_INET6) &&
         kernel.GetSockOpt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM;
}

// TCP_NODELAY as found on a TCP line, which is then turned on for the call:
// without it the kernel holds a short write back until the caller has
// acknowledged the one before, and a caller that delays its acknowledgements
// stalls a screen for tens of milliseconds. -1 for any other line, or when
// the option cannot be read; a line that refuses it works as it is.
int TurnOnNoDelay(Kernel& kernel, int fd) {
  int found = 0;
  socklen_t size = sizeof found;
  if (!IsTcp(kernel, fd) || kernel.GetSockOpt(fd, IPPROTO_TCP, TCP_NODELAY, &found, &size) != 0) return -1;
  const int on = 1;
  if (found == 0) kernel.SetSockOpt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return found;
}

// Why a descriptor cannot carry (one direction of) the caller's line, or
// nothing when it can: a line is a terminal, a connected socket or a pipe,
// open for what the line does with it. A file would be written from where
// its offset stands, a listening socket has no caller.
std::optional<std::string> RefusalOf(Kernel& kernel, int fd, bool reads, bool writes) {
  struct stat info {};
  const int flags = kernel.Fcntl(fd, F_GETFL);
  if (fd < 0 || flags < 0 || kernel.Fstat(fd, &info) != 0) return "is not open";
  if (S_ISREG(info.st_mode)) return "is a file, not a terminal, a socket or a pipe";
  if (S_ISDIR(info.st_mode)) return "is a directory, not a terminal, a socket or a pipe";
  if (S_ISSOCK(info.st_mode) && IsListening(kernel, fd)) return "is a listening socket";
  if (S_ISCHR(info.st_mode) && !kernel.Isatty(fd)) return "is a device that is not a terminal";
  if (!S_ISSOCK(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return "is not a terminal, a socket or a pipe";
  }
  const int access = flags & O_ACCMODE;
  if (reads && access == O_WRONLY) return "is not open for reading";
  if (writes && access == O_RDONLY) return "is not open for writing";
  return std::nullopt;
}

std::optional<speed_t> SpeedCode(int32_t speed) {
  switch (speed) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

void ApplyLineOptions(termios& mode, const LineOptions& options) {
  if (const auto speed = SpeedCode(options.speed)) ::cfsetspeed(&mode, *speed);
  if (options.dataBits >= 5 && options.dataBits <= 8) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[options.dataBits - 5];
  }
  switch (options.parity) {
    case 'N': case 'n': mode.c_cflag &= ~static_cast<tcflag_t>(PARENB); break;
    case 'E': case 'e': mode.c_cflag = (mode.c_cflag | PARENB) & ~static_cast<tcflag_t>(PARODD); break;
    case 'O': case 'o': mode.c_cflag |= PARENB | PARODD; break;
    default: break;
  }
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  mode.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (options.handshake & 1) mode.c_iflag |= IXON | IXOFF;
  if (options.handshake & 2) mode.c_cflag |= CRTSCTS;
  mode.c_cflag |= CLOCAL;  // DCD is read through the modem-control lines, not left to the driver
}

}  // namespace

// A descriptor the door was handed is used as it is, never reopened (a new
// open would start at offset 0 without O_APPEND, or with another access
// mode); only a terminal's or pipe's O_NONBLOCK and a TCP line's
// TCP_NODELAY are set for the call and put back afterwards.
SerialLine::Descriptor SerialLine::Prepare(int fd, const std::string& name, bool reads, bool writes) {
  Descriptor descriptor;
  if (const auto refusal = RefusalOf(kernel_, fd, reads, writes)) {
    Refuse(name, *refusal);
    return descriptor;
  }
  struct stat info {};
  kernel_.Fstat(fd, &info);
  descriptor.fd = fd;
  descriptor.socket = S_ISSOCK(info.st_mode);
  if (descriptor.socket && writes) descriptor.restoreNoDelay = TurnOnNoDelay(kernel_, fd);
  if (!descriptor.socket) {
    descriptor.restoreFlags = kernel_.Fcntl(fd, F_GETFL);
    kernel_.Fcntl(fd, F_SETFL, descriptor.restoreFlags | O_NONBLOCK);
  }
  return descriptor;
}

void SerialLine::Release(Descriptor& descriptor) {
  if (descriptor.owned) {
    kernel_.Close(descriptor.fd);
  } else if (descriptor.restoreFlags >= 0) {
    kernel_.Fcntl(descriptor.fd, F_SETFL, descriptor.restoreFlags);
  }
  const int off = 0;
  if (descriptor.restoreNoDelay == 0) kernel_.SetSockOpt(descriptor.fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  descriptor = {};
}

void SerialLine::Open(const LineSetting& setting, const LineOptions& options) {
  Close();
  open_ = true;
  lost_ = false;
  lookedAt_ = 0;
  carrierDetect_ = true;
  device_ = setting.kind == LineKind::kDevice;
  layers_ = LineLayers({setting.protocol, options.defaults});
  probeSentAt_ = 0;
  probes_ = options.defaults.Probes();
  settledAs_ = layers_.Description();
  keyAssembly_.SetLoneLineFeedIsEnter(layers_.LoneLineFeedIsEnter());
  refusal_.clear();
  if (device_) {
    OpenDevice(setting.device);
  } else if (setting.kind == LineKind::kDescriptor) {
    inIdentity_ = outIdentity_ = IdentityOf(kernel_, setting.descriptor);
    in_ = Prepare(setting.descriptor, "descriptor " + std::to_string(setting.descriptor), true, true);
    out_ = in_;
    sharedDescriptor_ = true;
  } else {
    inIdentity_ = IdentityOf(kernel_, STDIN_FILENO);
    outIdentity_ = IdentityOf(kernel_, STDOUT_FILENO);
    in_ = Prepare(STDIN_FILENO, "standard input", true, false);
    out_ = Prepare(STDOUT_FILENO, "standard output", false, true);
  }
  if (in_.fd < 0 || out_.fd < 0) {
    lost_ = true;
    return;
  }
  output_ = OutputQueue(kernel_, out_.fd, out_.socket);
  SetUpTerminal(device_, options);
  Queue(layers_.Open(), MonotonicMicros(kernel_));
  Flush();
}

void SerialLine::OpenDevice(const std::string& path) {
  sharedDescriptor_ = true;
  const int fd = kernel_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    return;
  }
  if (const auto refusal = RefusalOf(kernel_, fd, true, true)) {
    Refuse(path, *refusal);
    kernel_.Close(fd);
    return;
  }
  in_.fd = fd;
  in_.owned = true;
  out_ = in_;
  inIdentity_ = outIdentity_ = IdentityOf(kernel_, fd);
}

// The first reason a line cannot be used is the one the sysop is told.
void SerialLine::Refuse(const std::string& name, const std::string& reason) {
  if (refusal_.empty()) refusal_ = "the caller's line (" + name + ") " + reason;
}

// A terminal line goes raw for the call. A device the door drives also takes
// the handshake and any line settings asked for, and has DTR raised; a line
// the BBS set up keeps its speed and flow control.
void SerialLine::SetUpTerminal(bool driveLine, const LineOptions& options) {
  const int terminal = kernel_.Isatty(in_.fd) ? in_.fd : out_.fd;
  if (!terminal_.Save(kernel_, terminal)) return;
  terminalFd_ = terminal;
  termios mode = terminal_.Found();
  const bool keepLineSettings = driveLine && options.dataBits == 0 && options.parity == 0;
  MakeRaw(mode, keepLineSettings);
  if (driveLine) ApplyLineOptions(mode, options);
  kernel_.TcSetAttr(terminalFd_, TCSANOW, &mode);
  hasModemLines_ = kernel_.Ioctl(terminalFd_, TIOCMGET, &foundModemLines_) == 0;  // a PTY has none
  if (driveLine) RaiseModemLines();
}

void SerialLine::RaiseModemLines() {
  if (!hasModemLines_) return;
  int lines = TIOCM_DTR | TIOCM_RTS;
  kernel_.Ioctl(terminalFd_, TIOCMBIS, &lines);
}

void SerialLine::Send(TextView text, int64_t now) {
  if (!open_ || lost_) return;
  if (carrierWatch_ == 1 && CarrierLost(now)) return;
  if (!layers_.Active()) {
    Queue(text, now);
    return;
  }
  if (!HasOutput()) outputSince_ = now;
  unencoded_.append(text);
  if (unencoded_.size() < kEncodeBatch) return;
  EncodeWaiting();
  if (output_.Size() >= kGatherBytes) Flush();
}

// The door's bytes that wait go through the layers in one go: the layers
// give the same bytes however their input is cut.
void SerialLine::EncodeWaiting() {
  if (unencoded_.empty() || awaitingAnswers_) return;
  if (layers_.Unsettled()) ProbeOrSettle();
  encoded_.clear();
  layers_.Encode(unencoded_, encoded_);
  unencoded_.clear();
  AppendToOutput(encoded_);
}

// The door's first bytes show whether the call is an ANSI one: with ANSI
// they begin with an escape sequence (the clear), and the layers' questions
// (the probe, a protocol's requests) go out before them while they go out
// as they are (a clear and ASCII text look the same on every terminal). The
// next bytes wait for the answers, within kProbeWaitMicros of the request;
// the door's first pause has long covered it. Without ANSI the line settles
// at once on the defaults.
void SerialLine::ProbeOrSettle() {
  if (probeSentAt_ == 0 && unencoded_.front() == '\x1b') {
    Text wire;
    layers_.Ask(wire);
    AppendToOutput(wire);
    probeSentAt_ = MonotonicMicros(kernel_);
    return;
  }
  if (probeSentAt_ != 0) AwaitProbeAnswers();
  layers_.Settle();
  settledAs_ = layers_.Description();
  keyAssembly_.SetLoneLineFeedIsEnter(layers_.LoneLineFeedIsEnter());
}

// Reads the caller's bytes until the answers asked for are in or the
// probe's time is up, and at least once, for answers that came while the door paused; what
// the caller typed meanwhile stays buffered for the door.
void SerialLine::AwaitProbeAnswers() {
  awaitingAnswers_ = true;
  Flush();
  for (bool first = true; !lost_ && layers_.AwaitsAnswers() && !HasBufferedInput(); first = false) {
    const int64_t left = kProbeWaitMicros - (MonotonicMicros(kernel_) - probeSentAt_);
    if (!first && left <= 0) break;
    pollfd watch = {in_.fd, POLLIN, 0};
    if (kernel_.Poll(&watch, 1, first ? 0 : static_cast<int>(left / 1000) + 1) > 0) FillBuffer(MonotonicMicros(kernel_));
  }
  awaitingAnswers_ = false;
}

// Every byte for the wire goes into the queue here, counted as sent since
// the caller's bytes last came.
void SerialLine::AppendToOutput(TextView wire) {
  output_.Append(wire);
  sentSinceInput_ += wire.size();
}

void SerialLine::Queue(TextView wire, int64_t now) {
  if (lost_ || wire.empty()) return;
  if (!HasOutput()) outputSince_ = now;
  AppendToOutput(wire);
  if (output_.Size() >= kGatherBytes) Flush();
}

void SerialLine::Flush() {
  if (!open_ || lost_) return;
  EncodeWaiting();
  if (output_.Empty()) return;
  const size_t before = output_.Size();
  if (output_.WriteSome() == Written::kGone) lost_ = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
  if (output_.Size() < before) outputSince_ = MonotonicMicros(kernel_);
  CheckStall();
}

void SerialLine::Drain() {
  if (!open_ || lost_) return;
  EncodeWaiting();
  if (output_.Empty()) return;
  if (output_.DrainWithin(kLastOutputMicros) == Written::kGone) lost_ = true;
  CheckStall();
}

int64_t SerialLine::StalledMicros(int64_t now) const {
  return !HasOutput() || lost_ ? 0 : now - outputSince_;
}

void SerialLine::CheckStall() {
  if (!HasOutput() || lost_) return;
  const int64_t stalled = StalledMicros(MonotonicMicros(kernel_));
  if (stalled > kSendStallMicros || (output_.Size() > kMostQueued && stalled > kFullStallMicros)) MarkLost();
}

void SerialLine::MarkLost() {
  lost_ = open_;
  output_.Clear();
  unencoded_.clear();
}

// Reads one chunk that came at `now`; through the layers, when there are
// any, into data and the answers that go straight back; then through the
// key assembly, which may hold back a key's first bytes. Gives the count of
// bytes off the wire.
size_t SerialLine::FillBuffer(int64_t now) {
  wire_.resize(kReceiveChunk);
  readAt_ = 0;
  const ssize_t count = in_.socket ? kernel_.Recv(in_.fd, wire_.data(), kReceiveChunk, MSG_DONTWAIT)
                                   : kernel_.Read(in_.fd, wire_.data(), kReceiveChunk);
  wire_.resize(count > 0 ? static_cast<size_t>(count) : 0);
  if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) lost_ = true;
  // What the door sent before these bytes came goes out before any answer
  // to them, and counts as sent before them; while the probe's answers are
  // awaited it waits for them.
  if (!layers_.Unsettled()) EncodeWaiting();
  TextView data = wire_;
  if (layers_.Active()) {
    decoded_.clear();
    Text replies;
    layers_.Decode(wire_, decoded_, replies);
    Queue(replies, now);
    data = decoded_;
  }
  received_.clear();
  keyAssembly_.Take(data, now, received_);
  if (count > 0) {
    sentSinceInput_ = 0;  // everything sent so far came before these bytes
    Flush();              // what the caller answers to is theirs to see first
  }
  return count > 0 ? static_cast<size_t>(count) : 0;
}

int16_t SerialLine::CharsWaiting(int64_t now) {
  if (!open_) return 0;
  if (!HasBufferedInput() && !lost_) {
    LookAtLineIfDue(now);
    if (readable_) {
      FillBuffer(now);
      readable_ = false;  // what a full chunk left behind shows at the next look
    }
    if (!HasBufferedInput()) ReleaseHeldKey(now);
  }
  return static_cast<int16_t>(std::min<size_t>(received_.size() - readAt_, INT16_MAX));
}

// A key's first bytes whose wait is over go to the door as they are.
void SerialLine::ReleaseHeldKey(int64_t now) {
  received_.clear();
  readAt_ = 0;
  keyAssembly_.ReleaseDue(now, received_);
}

int16_t SerialLine::ReadChar() {
  if (!HasBufferedInput()) return 0;
  return static_cast<uint8_t>(received_[readAt_++]);
}

// One look at the line: a poll for input and hang-ups, and DCD on a device
// with modem lines; what has gathered for longer than a look serves is
// written. A screen file asks after every 12 bytes whether input
// waits and the carrier is there, so the answers of one look serve for a
// millisecond of the machine's reading (the kernel's coarse clock, which
// steps every 1 to 4 ms); a wait for input looks afresh when it wakes, and a
// write to a caller who has gone fails by itself.
void SerialLine::LookAtLine(int64_t now) {
  lookedAt_ = now;
  readable_ = false;
  if (!open_ || lost_) return;
  if (HasOutput() && lookedAt_ - outputSince_ >= kLookIntervalMicros) Flush();  // a door that looks for input without waiting
  const short hangUps = static_cast<short>(in_.socket ? POLLRDHUP : 0);
  pollfd watch[2] = {{in_.fd, static_cast<short>(POLLIN | hangUps), 0}, {out_.fd, 0, 0}};
  const nfds_t count = sharedDescriptor_ ? 1 : 2;
  if (kernel_.Poll(watch, count, 0) > 0) {
    readable_ = (watch[0].revents & POLLIN) != 0;
    for (nfds_t i = 0; i < count; ++i) {
      if ((watch[i].revents & (kHangUpEvents | POLLRDHUP)) != 0) lost_ = true;
    }
  }
  int lines = 0;
  if (device_ && hasModemLines_ && kernel_.Ioctl(terminalFd_, TIOCMGET, &lines) == 0) carrierDetect_ = (lines & TIOCM_CAR) != 0;
  CheckStall();
}

void SerialLine::LookAtLineIfDue(int64_t now) {
  if (now - lookedAt_ >= kLookIntervalMicros) LookAtLine(now);
}

bool SerialLine::ProbeHangUp() {
  LookAtLine(MonotonicMicros(kernel_));
  return lost_;
}

bool SerialLine::CarrierLost(int64_t now) {
  if (!open_) return false;
  LookAtLineIfDue(now);
  return lost_ || !carrierDetect_;
}

// DTR through the modem-control lines. A socket has none: dropping DTR ends
// the connection, as a modem hanging up would. A pipe or a PTY has neither.
void SerialLine::SetDtr(bool on) {
  if (!open_ || in_.fd < 0) return;
  if (hasModemLines_) {
    int dtr = TIOCM_DTR;
    kernel_.Ioctl(terminalFd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
  } else if (!on && in_.socket) {
    kernel_.Shutdown(in_.fd, SHUT_RDWR);
    if (out_.socket) kernel_.Shutdown(out_.fd, SHUT_RDWR);
    MarkLost();
  }
}

void SerialLine::FlushInput() {
  received_.clear();
  readAt_ = 0;
  keyAssembly_.Clear();
  if (!open_ || lost_) return;
  // A protocol's line is drained through its decoder, so no command is cut in two.
  if (!layers_.DecodesEverything() && kernel_.TcFlush(terminalFd_, TCIFLUSH) == 0) return;
  for (size_t discarded = 0, count = 1; discarded < kMostDiscardedOnFlush && count > 0; discarded += count) {
    count = FillBuffer(MonotonicMicros(kernel_));
  }
  received_.clear();
  readAt_ = 0;
  keyAssembly_.Clear();
}

// A stop key's purge drops what a FOSSIL's transmit buffer would hold:
// bytes handed to the line and not yet on the wire, and never one the door
// sent before the caller's last bytes came. Only a serial device holds
// bytes back (TIOCOUTQ); a pseudo-terminal, a socket or a pipe takes them
// as fast as they come, so nothing on it is dropped. On a device what it
// holds is dropped, with what gathered here, only when all of it was sent
// since the caller's bytes came.
void SerialLine::FlushOutput() {
  if (!open_ || lost_ || terminalFd_ < 0) return;
  int held = 0;
  if (kernel_.Ioctl(terminalFd_, TIOCOUTQ, &held) != 0 || held <= 0) return;
  if (static_cast<size_t>(held) + output_.Size() > sentSinceInput_) return;
  output_.Clear();
  unencoded_.clear();
  kernel_.TcFlush(terminalFd_, TCOFLUSH);
}

// What has gathered gets a last, bounded chance to go out.
void SerialLine::Close() {
  if (!open_) return;
  Drain();
  output_ = {};
  unencoded_.clear();
  if (hasModemLines_) kernel_.Ioctl(terminalFd_, TIOCMSET, &foundModemLines_);
  terminal_.Restore();
  if (!sharedDescriptor_) Release(out_);
  Release(in_);
  out_ = {};
  open_ = lost_ = device_ = hasModemLines_ = sharedDescriptor_ = false;
  terminalFd_ = -1;
  inIdentity_.reset();
  outIdentity_.reset();
  received_.clear();
  readAt_ = 0;
  keyAssembly_.Clear();
  layers_ = {};
}

bool SerialLine::Uses(const std::optional<FileIdentity>& identity) const {
  return open_ && (SameFile(inIdentity_, identity) || SameFile(outIdentity_, identity));
}

}  // namespace vorn
