// pyte as the caller's terminal: tests/e2e/pyte_terminal.py as a co-process,
// fed every byte the door sent, in order. What pyte answers (its cursor
// position and status reports) goes back on the line as a terminal's
// answers do, and its screen is the caller's screen. Each exchange is one
// request and its answer over two pipes, waited for with a bound.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

class PyteTerminal {
 public:
  PyteTerminal();
  PyteTerminal(const PyteTerminal&) = delete;
  PyteTerminal& operator=(const PyteTerminal&) = delete;
  ~PyteTerminal();

  void Feed(std::string_view bytes);
  std::string TakeAnswers();
  std::string Row(int row);  // 1-based, UTF-8, trailing blanks removed

 private:
  std::string Exchange(std::string_view request);
  void ReadExactly(std::string& into, size_t count);

  int requests_ = -1;  // pyte's standard input
  int answers_ = -1;   // pyte's standard output
  std::unique_ptr<ChildProcess> pyte_;
  std::string pendingAnswers_;
  std::optional<std::vector<std::string>> rows_;  // the screen, until the next feed
};

}  // namespace vorn::e2e
