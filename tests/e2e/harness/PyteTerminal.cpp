/*
 * Keeps a Python co-process and talks to it in strict turns, each request answered before the next
 * is sent. Feed passes on door output and gathers the terminal's replies until TakeAnswers empties
 * them. Row fetches the whole screen on first use and keeps it until the next Feed, so reading
 * many rows costs one request.
 */
#include "tests/e2e/harness/PyteTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/e2e/harness/CallerTerminal.h"

namespace vorn::e2e {

PyteTerminal::PyteTerminal() {
  int toPyte[2];
  int fromPyte[2];
  if (::pipe2(toPyte, O_CLOEXEC) != 0 || ::pipe2(fromPyte, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  ChildLaunch launch;
  launch.argv = {"/usr/bin/python3", std::string(VORN_SOURCE_DIR) + "/tests/e2e/pyte_terminal.py"};
  launch.input = toPyte[0];
  launch.output = fromPyte[1];
  // Our copies of the child's pipe ends are closed next, so that pyte's exit shows as end of file
  // and not as a full timeout.
  pyte_ = std::make_unique<ChildProcess>(launch);
  ::close(toPyte[0]);
  ::close(fromPyte[1]);
  requests_ = toPyte[1];
  answers_ = fromPyte[0];
}

PyteTerminal::~PyteTerminal() {
  ::close(requests_);
  ::close(answers_);
}

void PyteTerminal::Feed(std::string_view bytes) {
  // The length goes ahead because the bytes may hold newlines: "abc" is sent as "F3", a newline,
  // then "abc".
  pendingAnswers_ += Exchange("F" + std::to_string(bytes.size()) + "\n" + std::string(bytes));
  rows_.reset();
}

std::string PyteTerminal::TakeAnswers() { return std::exchange(pendingAnswers_, {}); }

std::string PyteTerminal::Row(int row) {
  if (!rows_) {
    std::istringstream screen(Exchange("S\n"));
    rows_.emplace();
    for (std::string line; std::getline(screen, line);) rows_->push_back(line);
  }
  // The cast turns row 0 into a huge index, so it reads as empty, like a row past the end.
  return static_cast<size_t>(row - 1) < rows_->size() ? (*rows_)[static_cast<size_t>(row - 1)] : "";
}

// The request whole, then its answer: a length line and that many bytes.
std::string PyteTerminal::Exchange(std::string_view request) {
  while (!request.empty()) {
    const ssize_t n = ::write(requests_, request.data(), request.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pyte went away");
    request.remove_prefix(static_cast<size_t>(n));
  }
  // Read byte by byte, so that nothing of the answer behind the length line is taken with it.
  std::string length;
  while (length.empty() || length.back() != '\n') ReadExactly(length, 1);
  std::string answer;
  ReadExactly(answer, std::stoul(length));
  return answer;
}

void PyteTerminal::ReadExactly(std::string& into, size_t count) {
  char buffer[4096];
  while (count > 0) {
    pollfd ready{answers_, POLLIN, 0};
    // The bound applies to each wait for data, not to the answer as a whole.
    if (::poll(&ready, 1, static_cast<int>(kScreenWait.count())) <= 0) throw std::runtime_error("pyte did not answer");
    const ssize_t n = ::read(answers_, buffer, std::min(count, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pyte went away");
    into.append(buffer, static_cast<size_t>(n));
    count -= static_cast<size_t>(n);
  }
}

}  // namespace vorn::e2e
