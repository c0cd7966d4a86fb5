// A page in headless Chromium, for the tests of the sysop's board: the
// browser is driven over its DevTools protocol by browser_driver.py beside
// this file, one command a line, each answered within a bound.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

inline constexpr const char* kChromium = "/usr/bin/chromium";

class BrowserPage {
 public:
  explicit BrowserPage(const std::string& scratchDirectory);
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;
  ~BrowserPage();

  bool Navigate(const std::string& url);
  // The expression's value as a string; none when it threw or the browser did not answer.
  std::optional<std::string> Evaluate(const std::string& expression);
  // Until the expression's value is "true".
  bool WaitFor(const std::string& expression, Milliseconds timeout);
  void Type(const std::string& utf8);  // as keys on the focused element
  void Key(const std::string& name);   // Enter, Escape or Backspace
  std::string Cookies();               // "name=value" lines
  bool Screenshot(const std::string& path);

 private:
  std::optional<std::string> Ask(const std::string& command);

  int toDriver_ = -1;
  int fromDriver_ = -1;
  std::string pending_;
  std::unique_ptr<ChildProcess> driver_;
};

}  // namespace vorn::e2e
