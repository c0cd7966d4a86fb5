/*
 * Plays the caller's end of a line: CallerLine moves bytes over a PTY or socket, and
 * CallerTerminal turns them into a screen that tests can search. Pump is the centre of it: it
 * reads what arrived, keeps it raw, feeds the terminal and sends the terminal's answers back to
 * the door. The waits run Pump between checks of their condition, so the screen and the raw bytes
 * advance only while a test waits, pumps or sends into a full line.
 */
#include "tests/e2e/harness/CallerTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/line/Cp437Glyphs.h"
#include "tests/e2e/harness/LoopbackTcp.h"

namespace vorn::e2e {

CallerTerminal::CallerTerminal() : vt_(vterm_new(25, 80)), screen_(vterm_obtain_screen(vt_)) {
  // libvterm is set to UTF-8 for every caller, so Feed has to convert code page 437 bytes before
  // they go in.
  vterm_set_utf8(vt_, 1);
  vterm_screen_reset(screen_, 1);
}

CallerTerminal::~CallerTerminal() { vterm_free(vt_); }

void CallerTerminal::Feed(std::string_view bytes) {
  // pyte gets the bytes unconverted; the two caller flags below affect only libvterm.
  if (pyte_) return pyte_->Feed(bytes);
  std::string utf8;
  for (unsigned char b : bytes) {
    if (b == '\f' && !vtCaller_) {
      // Clear and home stand in for the form feed, which libvterm would treat as a line feed.
      utf8 += "\x1b[2J\x1b[H";
    } else if (b < 0x80 || utf8Caller_) {
      utf8 += static_cast<char>(b);
    } else {
      // For instance 0xDB, the full block in code page 437, has to go in as the three bytes E2 96
      // 88.
      AppendGlyphUtf8(b, utf8);
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

std::string CallerTerminal::TakeReplies() {
  if (pyte_) return pyte_->TakeAnswers();
  std::string replies;
  char buffer[256];
  size_t n;
  while ((n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0) replies.append(buffer, n);
  return replies;
}

std::string CallerTerminal::Row(int row) const {
  if (pyte_) return pyte_->Row(row);
  std::string text;
  for (int column = 0; column < 80; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    AppendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), text);
  }
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string CallerTerminal::ScreenText() const {
  std::string text;
  for (int row = 1; row <= 23; ++row) text += Row(row) + "\n";
  return text;
}

bool CallerTerminal::Shows(std::string_view utf8) const { return ScreenText().find(utf8) != std::string::npos; }

int CallerTerminal::BackgroundAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return -1;
  return cell.bg.indexed.idx;
}

CallerLine::CallerLine(LineDevice device) : device_(device) {
  if (device_ == LineDevice::kSocket || device_ == LineDevice::kTcp) {
    int ends[2];
    if (device_ == LineDevice::kTcp ? !testing::ConnectOverLoopback(AF_INET, ends)
                                    : ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
      throw std::runtime_error(std::string("no connected socket: ") + std::strerror(errno));
    }
    master_ = ends[0];
    // The harness keeps this end open until destruction, so SlaveTermios still works after the
    // door has ended, and the door's exit alone does not hang the line up.
    slave_ = ends[1];
  } else {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    slavePath_ = name;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

CallerLine::~CallerLine() {
  Close();
  ::close(slave_);
}

termios CallerLine::SlaveTermios() const {
  termios settings{};
  if (::tcgetattr(slave_, &settings) != 0) throw std::runtime_error("tcgetattr on the caller's line");
  return settings;
}

void CallerLine::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // Pump may itself call Send with the terminal's answers, so those can go out ahead of the
      // rest of these bytes.
      Pump(Milliseconds(5));  // the door reads slower than we type: take its output meanwhile
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void CallerLine::Pump(Milliseconds wait) {
  // After Close the wait is still slept through, so that polling loops keep their pace.
  if (master_ < 0) {
    ::usleep(static_cast<useconds_t>(wait.count() * 1000));
    return;
  }
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[65536];
  ssize_t n;
  // The master is non-blocking, so this drains all that is there and stops at EAGAIN, at the end
  // or at an error.
  while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
    received_.append(buffer, static_cast<size_t>(n));
    lastReceived_ = std::chrono::steady_clock::now();
    if (feedTerminal_) terminal_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  // Answers are taken even when they are not sent, so they do not pile up in the terminal.
  const std::string replies = terminal_.TakeReplies();
  if (!replies.empty() && answers_) Send(replies);
  // poll returns at once on a hung-up line; without this sleep PumpUntil would spin.
  if (n == 0 || (n < 0 && errno == EIO)) ::usleep(1000);  // the line is hung up: nothing more comes
}

bool CallerLine::PumpUntil(const std::function<bool()>& done, Milliseconds timeout) {
  return PollUntil(timeout, done, [&] { Pump(Milliseconds(10)); });
}

bool CallerLine::WaitFor(std::string_view utf8, Milliseconds timeout) {
  return PumpUntil([&] { return terminal_.Shows(utf8); }, timeout);
}

bool CallerLine::WaitForBytesSince(size_t since, std::string_view bytes, Milliseconds timeout) {
  size_t from = since;  // what was searched once is not searched again
  return PumpUntil(
      [&] {
        if (received_.find(bytes, from) != std::string::npos) return true;
        // The tail stays in reach so that a match split over two reads is found: with 10 bytes
        // received and 4 sought, the next search starts at 6.
        if (received_.size() > from + bytes.size()) from = received_.size() - bytes.size();
        return false;
      },
      timeout);
}

bool CallerLine::Quiet(Milliseconds quiet, Milliseconds timeout) {
  // Silence counts from the last byte, or from construction when none came, so time before this
  // call counts too.
  return PumpUntil([&] { return std::chrono::steady_clock::now() - lastReceived_ >= quiet; }, timeout);
}

// A child becomes a session leader with the line as its controlling
// terminal and hangs it up, as a modem hang-up cuts a serial device.
void CallerLine::HangUp() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // A session leader without a terminal gets the one it opens as its controlling terminal, which
    // is what vhangup acts on. SIGHUP is ignored so that the child outlives its own hang-up and
    // can report the result.
    const int fd = ::open(slavePath_.c_str(), O_RDWR);
    ::signal(SIGHUP, SIG_IGN);
    ::_exit(fd >= 0 && ::vhangup() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // On Linux vhangup needs CAP_SYS_TTY_CONFIG; a run without it ends here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("vhangup of the caller's line failed");
}

void CallerLine::Close() {
  // Makes a second call harmless, as the destructor calls Close again after a test did.
  if (master_ < 0) return;
  ::close(master_);
  master_ = -1;
}

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace vorn::e2e
