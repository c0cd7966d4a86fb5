// `vornsign --board <folder> --port 0` (or `--socket <path>`) for the
// tests: started with its standard output and error in files of the scratch
// folder, the address it prints read back, and plain HTTP requests to it
// over the loopback or its socket.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

class SysopBoard {
 public:
  // On a free loopback port, or on the Unix socket `listenOn` when given.
  SysopBoard(const std::string& scratchDirectory, const std::string& socketFolder, const std::string& listenOn = "");
  SysopBoard(const SysopBoard&) = delete;
  SysopBoard& operator=(const SysopBoard&) = delete;

  // The address it printed, with its secret; empty when it printed none in time.
  const std::string& Address() const { return address_; }
  const std::string& Opening() const { return opening_; }  // "/?secret=...", on either kind of address
  int Port() const { return port_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const;  // its standard error
  std::string Printed() const;  // its standard output
  pid_t Pid() const { return process_->Pid(); }
  ChildProcess& Process() { return *process_; }

  // Sends `request` as it is and gives back all of the answer (the board closes after one).
  std::string Exchange(const std::string& request) const;

 private:
  std::string scratch_;
  std::unique_ptr<ChildProcess> process_;
  std::string listenOn_;
  std::string address_;
  std::string opening_;
  int port_ = 0;
};

// The status line's code of an HTTP answer; 0 when there is none.
int HttpStatus(const std::string& answer);

}  // namespace vorn::e2e
