// The simulated kernel's terminals: PTYs (the program's own for the shell,
// and those the world makes for callers and consoles) and serial devices,
// with their modes, size, queues, controlling session and hang-up. The line
// discipline passes bytes as they are: modes are kept and answered, not
// applied (no echo, no canonical editing, no CR and NL mapping).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include "platform/sim/kernel/SimKernel.h"

#include <algorithm>

namespace vorn {
namespace {

// Linux device numbers, put together with makedev: /dev/pts/3 is 136:3, and serial lines count up
// from 4:64.
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kSerialMajor = 4;
constexpr unsigned kFirstSerialMinor = 64;

}  // namespace

// Two channels are crossed between the ends: what the master writes the slave reads, and the other
// way round. Modes, size and session live in one TerminalState that both ends share.
SimPty SimKernel::NewPty(const termios& modes, winsize size) {
  auto toSlave = std::make_shared<sim::Channel>(capacity_);
  auto toMaster = std::make_shared<sim::Channel>(capacity_);
  auto terminal = std::make_shared<sim::TerminalState>();
  terminal->modes = modes;
  terminal->size = size;
  terminal->hungUp = [this, alive = std::weak_ptr<bool>(alive_)](sim::TerminalState& hungUp) {
    // A terminal can outlive the kernel that made it, so `alive_` is tested before `this` is used.
    // Session 0 means no session has taken the terminal, and there is nobody to signal.
    if (alive.expired() || hungUp.session == 0) return;
    SendSignal(-hungUp.session, SIGHUP);  // every process of the session, as Linux signals it
    // SIGCONT follows so that stopped processes run again and can act on the hang-up.
    SendSignal(-hungUp.session, SIGCONT);
  };
  const int index = nextPty_++;
  terminal->device = makedev(kPtySlaveMajor, index);
  // A slave opens while its master is open; after that its name is gone.
  terminal->openSlave = [toSlave, toMaster, weak = std::weak_ptr<sim::TerminalState>(terminal)]() -> sim::ObjectPtr {
    // The terminal owns this function, so a shared pointer to itself would form a cycle and never
    // be freed.
    const std::shared_ptr<sim::TerminalState> state = weak.lock();
    if (!state || toSlave->WritersGone()) return nullptr;
    return std::make_shared<sim::PtySlave>(toSlave, toMaster, state);
  };
  SimPty pty{std::make_shared<sim::PtyMaster>(toMaster, toSlave, terminal), "/dev/pts/" + std::to_string(index),
             terminal};
  // Has to follow the setting of `openSlave` and `device`, because PutTerminal copies both into
  // the node.
  PutTerminal(pty.slavePath, *terminal);
  pty.master->identity.rdev = makedev(5, 2);
  return pty;
}

// The slave's name in the file system, owned by the program's user.
void SimKernel::PutTerminal(const std::string& path, const sim::TerminalState& terminal) {
  // The function is copied, so the node can open slaves without a reference to the terminal. When
  // the master is gone, it gives null.
  const std::function<sim::ObjectPtr()> open = terminal.openSlave;
  const sim::NodePtr node =
      files_.PutDevice(path, [open](int) { return open(); }, 0620, processes_[kProgramPid].uid);
  node->identity.rdev = terminal.device;
}

SimPty SimKernel::MakePty(const termios& modes, winsize size) { return NewPty(modes, size); }

// A serial device: a PTY's slave under the device's name, with modem lines
// (carrier, DSR and CTS up) that the world drops or raises.
SimPty SimKernel::MakeSerialDevice(const std::string& path) {
  SimPty line = NewPty({}, {});
  // Takes away the /dev/pts name while slavePath still holds it. Only the device's own name
  // remains.
  files_.Remove(line.slavePath);
  // NewPty has already moved nextPty_ on, so a line made with index 2 gets minor 64 + 3 = 67.
  line.terminal->device = makedev(kSerialMajor, kFirstSerialMinor + nextPty_);
  // Giving it a value at all is what marks a terminal as serial: the modem requests in Ioctl fail
  // with ENOTTY while it is empty.
  line.terminal->modemLines = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
  line.slavePath = path;
  PutTerminal(path, *line.terminal);
  return line;
}

// Ties both directions together: the process finds its terminal for TcGetSid and TcGetPgrp, and
// the terminal knows the session to signal at hang-up and the group to signal on a new size.
void SimKernel::MakeControllingTerminal(const SimPty& pty) {
  Process& program = processes_[kProgramPid];
  program.controlling = pty.terminal;
  pty.terminal->session = program.session;
  pty.terminal->foreground = program.group;
}

// Gives up this holder's reference. The master itself goes when no other holder, such as an open
// description, is left.
void SimKernel::HangUp(SimPty& pty) { pty.master.reset(); }

int SimKernel::PtyOpen(int flags, std::string& slavePath) {
  Called();
  SimPty pty = NewPty({}, {});
  slavePath = pty.slavePath;
  const int status = O_RDWR | (flags & O_NONBLOCK);
  // The local SimPty ends with this call, so the description is left holding the master, and its
  // last close ends the terminal.
  return Install(std::make_shared<sim::Description>(sim::Description{pty.master, status}), (flags & O_CLOEXEC) != 0);
}

sim::TerminalState* SimKernel::TerminalOf(int fd, int& error) {
  sim::Description* description = Described(fd);
  if (description == nullptr) {
    error = EBADF;
    return nullptr;
  }
  // Set ahead of the casts for the case that neither fits. Master and slave lead to the same
  // state, so a size or mode set through one is seen through the other.
  error = ENOTTY;
  if (auto* slave = dynamic_cast<sim::PtySlave*>(description->object.get())) return slave->terminal.get();
  if (auto* master = dynamic_cast<sim::PtyMaster*>(description->object.get())) return master->terminal.get();
  return nullptr;
}

int SimKernel::Isatty(int fd) {
  Called();
  int error = 0;
  if (TerminalOf(fd, error) != nullptr) return 1;
  // isatty answers 0, not -1, for a descriptor that is no terminal, so errno is set by hand.
  errno = error;
  return 0;
}

int SimKernel::TcGetAttr(int fd, termios* mode) {
  Called();
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  if (terminal == nullptr) return Fail(error);
  *mode = terminal->modes;
  return 0;
}

// The unnamed argument says when the change should apply. Modes take effect at once whatever it
// is.
int SimKernel::TcSetAttr(int fd, int, const termios* mode) {
  Called();
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  if (terminal == nullptr) return Fail(error);
  terminal->modes = *mode;
  return 0;
}

int SimKernel::TcFlush(int fd, int queue) {
  Called();
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  if (terminal == nullptr) return Fail(error);
  auto* stream = static_cast<sim::StreamEnd*>(Described(fd)->object.get());
  if (queue == TCIFLUSH || queue == TCIOFLUSH) stream->In()->Clear();
  if (queue == TCOFLUSH || queue == TCIOFLUSH) {
    // Counts the flushed bytes that lie below the writtenBeforeRead mark, capped by what was
    // really written. With a mark of 100, 120 put and 70 taken, 30 are added. This must be done
    // before Clear, while the unread bytes still count as waiting.
    const uint64_t before = std::min(terminal->writtenBeforeRead, stream->Out()->PutCount());
    if (stream->Out()->TakenCount() < before) flushedBeforeInput_ += before - stream->Out()->TakenCount();
    stream->Out()->Clear();
  }
  return queue == TCIFLUSH || queue == TCOFLUSH || queue == TCIOFLUSH ? 0 : Fail(EINVAL);
}

pid_t SimKernel::TcGetSid(int fd) {
  Called();
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  // Asking is allowed only for the caller's own controlling terminal. Another terminal gives
  // ENOTTY, as does a descriptor that is none.
  if (terminal == nullptr || Current().controlling.get() != terminal) return Fail(ENOTTY);
  return terminal->session;
}

pid_t SimKernel::TcGetPgrp(int fd) {
  Called();
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  if (terminal == nullptr || Current().controlling.get() != terminal) return Fail(ENOTTY);
  return terminal->foreground;
}

int SimKernel::Ioctl(int fd, unsigned long request, void* argument) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  auto* stream = dynamic_cast<sim::StreamEnd*>(description->object.get());
  int error = 0;
  sim::TerminalState* terminal = TerminalOf(fd, error);
  int* number = static_cast<int*>(argument);
  // These two requests need only a stream, so they are answered before the terminal check and work
  // on sockets as well.
  switch (request) {
    case TIOCOUTQ:  // also SIOCOUTQ: what was written and not yet read at the far end
      if (stream == nullptr || stream->Out() == nullptr) return Fail(ENOTTY);
      *number = static_cast<int>(stream->Out()->Held());
      return 0;
    case FIONREAD:
      if (stream == nullptr || stream->In() == nullptr) return Fail(ENOTTY);
      *number = static_cast<int>(stream->In()->Held());
      return 0;
    default:
      break;
  }
  if (terminal == nullptr) return Fail(ENOTTY);
  switch (request) {
    case TIOCGWINSZ:
      *static_cast<winsize*>(argument) = terminal->size;
      return 0;
    case TIOCSWINSZ: {
      const winsize size = *static_cast<const winsize*>(argument);
      // Only rows and columns count as a change. A new size in pixels alone is stored without a
      // signal.
      const bool changed = size.ws_row != terminal->size.ws_row || size.ws_col != terminal->size.ws_col;
      terminal->size = size;
      // The negative number addresses the whole foreground group. Zero must be kept out, since to
      // kill it means the caller's own group.
      if (changed && terminal->foreground != 0) Kill(-terminal->foreground, SIGWINCH);
      return 0;
    }
    case TIOCMGET:
      if (!terminal->modemLines) return Fail(ENOTTY);  // a PTY has no modem lines
      *number = *terminal->modemLines;
      return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
      if (!terminal->modemLines) return Fail(ENOTTY);
      // TIOCMSET replaces all lines, TIOCMBIS raises those given and TIOCMBIC drops them: with
      // carrier, DSR and CTS up, clearing CTS leaves carrier and DSR.
      if (request == TIOCMSET) terminal->modemLines = *number;
      if (request == TIOCMBIS) *terminal->modemLines |= *number;
      if (request == TIOCMBIC) *terminal->modemLines &= ~*number;
      return 0;
    case TIOCSCTTY: {
      Process& process = Current();
      // Only a session leader without a controlling terminal may take one, so a process cannot
      // swap its terminal for another.
      if (process.session != process.pid || process.controlling) return Fail(EPERM);
      // A master also has a terminal state, so reaching this point is not enough: only the slave
      // side can become a controlling terminal.
      auto* slave = dynamic_cast<sim::PtySlave*>(description->object.get());
      if (slave == nullptr) return Fail(EINVAL);
      process.controlling = slave->terminal;
      terminal->session = process.session;
      terminal->foreground = process.group;
      return 0;
    }
    default:
      return Fail(EINVAL);
  }
}

}  // namespace vorn
