/*
 * Drives a browser through a Python child process over two pipes, one for commands and one for
 * answers. Each public call becomes one command line written by Ask, which then blocks until one
 * answer line is back or the time is up. Calls must therefore come one after another, as answers
 * are matched to commands by order alone. Page values and cookies come back as hex, which keeps
 * line breaks in them from ending the answer early.
 */
#include "tests/e2e/harness/BrowserPage.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace vorn::e2e {
namespace {

// A browser's start, a page's load: long on a loaded machine, short when all is well.
constexpr Milliseconds kDriverAnswer{30000};

std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  // Two digits make one byte, so "4f6b" gives "Ok"; std::stoi throws when a pair does not start
  // with a hex digit.
  for (size_t at = 0; at < hex.size(); at += 2) text += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  return text;
}

}  // namespace

BrowserPage::BrowserPage(const std::string& scratchDirectory) {
  int commands[2];
  int answers[2];
  // Close-on-exec keeps the harness's own ends out of the programs it starts. A stray copy of the
  // command pipe's write end would keep the driver from seeing the end of its input. After a
  // failed pipe2 both descriptors stay -1, and Ask then returns none.
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
  ChildLaunch launch;
  launch.argv = {"/usr/bin/python3", std::string(VORN_SOURCE_DIR) + "/tests/e2e/harness/browser_driver.py", kChromium,
                 scratchDirectory + "/chromium-profile"};
  launch.input = commands[0];
  launch.output = answers[1];
  driver_ = std::make_unique<ChildProcess>(launch);
  ::close(commands[0]);
  ::close(answers[1]);
  toDriver_ = commands[1];
  fromDriver_ = answers[0];
}

BrowserPage::~BrowserPage() {
  if (toDriver_ >= 0) ::close(toDriver_);  // the driver ends the browser at the end of its input
  // The answer pipe stays open during this wait, so the driver can still write while it shuts
  // down.
  if (driver_) PollUntil(Milliseconds(10000), [&] { return !driver_->Running(); }, [] { ::usleep(20000); });
  if (fromDriver_ >= 0) ::close(fromDriver_);
}

std::optional<std::string> BrowserPage::Ask(const std::string& command) {
  const std::string line = command + "\n";
  if (toDriver_ < 0 || ::write(toDriver_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kDriverAnswer;
  while (pending_.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{fromDriver_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char bytes[65536];
    const ssize_t count = ::read(fromDriver_, bytes, sizeof bytes);
    if (count <= 0) return std::nullopt;
    pending_.append(bytes, static_cast<size_t>(count));
  }
  // Bytes past the line break stay in pending_ and begin the next answer.
  const size_t end = pending_.find('\n');
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return answer;
}

bool BrowserPage::Navigate(const std::string& url) { return Ask("navigate " + url) == "ok"; }

std::optional<std::string> BrowserPage::Evaluate(const std::string& expression) {
  std::string oneLine = expression;
  // A line break would end the command early, so an expression may span lines only where a blank
  // can replace the break.
  for (char& c : oneLine) c = c == '\n' ? ' ' : c;
  const auto answer = Ask("evaluate " + oneLine);
  if (!answer || answer->starts_with("!")) return std::nullopt;
  return FromHex(*answer);
}

bool BrowserPage::WaitFor(const std::string& expression, Milliseconds timeout) {
  // String() turns a boolean true into the text "true"; an evaluation that fails gives none, which
  // counts as not yet.
  return PollUntil(timeout, [&] { return Evaluate("String(" + expression + ")") == "true"; },
                   [] { ::usleep(50000); });
}

void BrowserPage::Type(const std::string& utf8) { Ask("type " + utf8); }
void BrowserPage::Key(const std::string& name) { Ask("key " + name); }

std::string BrowserPage::Cookies() {
  const auto answer = Ask("cookies");
  return answer ? FromHex(*answer).value_or("") : "";
}

bool BrowserPage::Screenshot(const std::string& path) { return Ask("screenshot " + path) == "ok"; }

}  // namespace vorn::e2e
