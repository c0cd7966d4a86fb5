// The one table of VORN_ settings: what the door reads from a value is what
// --check calls understood, --help shows every form, and the manual page's
// ENVIRONMENT section heads one entry for each, in the table's order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/PosixSettings.h"

namespace vorn {
namespace {

// A form as the manual page shows it: "<N>" is the italic N.
std::string AsInTheManual(const KnownSetting& known) {
  std::string form = std::string(known.name) + "=" + std::string(known.values);
  std::erase_if(form, [](char c) { return c == '<' || c == '>'; });
  return form;
}

// A heading line of the page as text: ".BR a b" joins its words, ".B a b"
// keeps the blank between them; font changes go.
std::string HeadingText(const std::string& line) {
  std::istringstream words(line);
  std::string macro, word, text;
  words >> macro;
  while (words >> word) text += (text.empty() || macro != ".B" ? "" : " ") + word;
  for (const char* font : {"\\fI", "\\fB", "\\fP", "\\fR"}) {
    for (size_t at; (at = text.find(font)) != std::string::npos;) text.erase(at, 3);
  }
  return text;
}

// The headings of the ENVIRONMENT section's entries that name a VORN_ setting.
std::vector<std::string> ManualSettings() {
  std::ifstream page(VORN_SOURCE_DIR "/docs/vornsign.1");
  std::vector<std::string> headings;
  bool inSection = false;
  bool headingNext = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inSection = line == ".SH ENVIRONMENT";
    if (inSection && headingNext && HeadingText(line).starts_with("VORN_")) headings.push_back(HeadingText(line));
    headingNext = line == ".TP";
  }
  return headings;
}

TEST(KnownSettings, TheManualPageHeadsOneEntryForEachSettingInOrder) {
  std::vector<std::string> table;
  for (const KnownSetting& known : KnownSettings()) table.push_back(AsInTheManual(known));
  EXPECT_EQ(ManualSettings(), table);
}

TEST(KnownSettings, HelpShowsEveryForm) {
  const Text help = SettingsHelp();
  for (const KnownSetting& known : KnownSettings()) {
    const std::string form = "  " + std::string(known.name) + "=" + std::string(known.values);
    EXPECT_NE(help.find(form), Text::npos) << form << "\n" << help;
  }
}

struct ValueCase {
  const char* name;
  const char* value;
  bool understood;
  std::function<bool(const PosixSettings&)> read;  // what the door took from it
};

// --check's verdict and what the door reads come from one place: a value
// the door does not understand leaves its default.
TEST(KnownSettings, WhatCheckUnderstandsIsWhatTheDoorReads) {
  const ValueCase cases[] = {
      {"VORN_COM2", "telnet:fd:5",
       true, [](const PosixSettings& s) { return s.LineFor(2).descriptor == 5 && s.LineFor(2).protocol == "telnet"; }},
      {"VORN_COM1", "stdio", true, [](const PosixSettings& s) { return s.LineFor(1).kind == LineKind::kStdio; }},
      {"VORN_COM1", "/dev/ttyS0", true, [](const PosixSettings& s) { return s.LineFor(1).device == "/dev/ttyS0"; }},
      {"VORN_COM1", "fd:x", false, [](const PosixSettings& s) { return s.LineFor(1).kind == LineKind::kStdio; }},
      {"VORN_CHARSET", "UTF-8", true, [](const PosixSettings& s) { return s.charset == LineCharset::kUtf8; }},
      {"VORN_CHARSET", "cp437", true, [](const PosixSettings& s) { return s.charset == LineCharset::kCp437; }},
      {"VORN_CHARSET", "latin1", false, [](const PosixSettings& s) { return s.charset == LineCharset::kCp437; }},
      {"VORN_INPUT", "auto", true, [](const PosixSettings& s) { return s.input == LineInput::kAuto; }},
      {"VORN_INPUT", "utf8", false, [](const PosixSettings& s) { return s.input == LineInput::kAsOutput; }},
      {"VORN_TERMINAL", "VT", true, [](const PosixSettings& s) { return s.terminal == LineTerminal::kVt; }},
      {"VORN_TERMINAL", "xterm", false, [](const PosixSettings& s) { return !s.terminal; }},
      {"VORN_CONSOLE", "listen:/run/vornsign/", true,
       [](const PosixSettings& s) { return s.Headless() && s.listenPath == "/run/vornsign/"; }},
      {"VORN_CONSOLE", "none", true, [](const PosixSettings& s) { return s.Headless(); }},
      {"VORN_CONSOLE", "", false, [](const PosixSettings& s) { return !s.console; }},
      {"VORN_LISTEN", "/run/v.sock", true, [](const PosixSettings& s) { return s.listenPath == "/run/v.sock"; }},
      {"VORN_LOG", "/var/log/vorn.log", true, [](const PosixSettings& s) { return s.callLog == "/var/log/vorn.log"; }},
      {"VORN_LOG", "", false, [](const PosixSettings& s) { return !s.callLog; }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(!SettingProblem(c.name, c.value), c.understood);
    ::setenv(c.name, c.value, 1);
    EXPECT_TRUE(c.read(SettingsFromEnvironment()));
    ::unsetenv(c.name);
  }
}

}  // namespace
}  // namespace vorn
