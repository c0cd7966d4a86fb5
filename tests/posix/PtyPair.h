// A pseudo-terminal for one test: the far side (the master, playing the
// caller's terminal or the sysop's) and the path of the near side the machine
// opens. ReadFor waits, bounded, until the expected bytes have come.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace vorn::testing {

class PtyPair {
 public:
  PtyPair() {
    char name[128] = {};
    ::openpty(&master_, &slave_, name, nullptr, nullptr);
    slavePath_ = name;
  }
  ~PtyPair() {
    CloseFarSide();
    if (slave_ >= 0) ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& NearPath() const { return slavePath_; }
  int NearFd() const { return slave_; }  // kept open so that the near side lives until the test ends
  int FarFd() const { return master_; }

  void Type(const std::string& bytes) const { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }

  // Reads from the far side until `expected` appears or `millis` pass.
  std::string ReadFor(const std::string& expected, int millis = 5000) const {
    std::string got;
    for (int waited = 0; got.find(expected) == std::string::npos && waited < millis; waited += 10) {
      pollfd watch{master_, POLLIN, 0};
      if (::poll(&watch, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      got.append(buffer, static_cast<size_t>(count));
    }
    return got;
  }

  void CloseFarSide() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void CloseNearSide() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace vorn::testing
