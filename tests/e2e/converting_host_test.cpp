// Callers behind a host that converts only the door's output: the host runs
// the door on a PTY of its own, sends the caller the UTF-8 of the door's
// CP437 bytes and passes the caller's keys as they come. With
// VORN_INPUT=auto a UTF-8 caller's "Müller" and a CP437 caller's are stored
// as the same CP437 bytes, and a letter CP437 lacks as its base letter or
// not at all; without it the UTF-8 caller's bytes would be stored as they
// came.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

struct HostCase {
  const char* name;
  const char* input;  // VORN_INPUT
  std::string typed;  // the caller's Müller
  std::string stored;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

const HostCase kCases[] = {
    {"Utf8CallerAuto", "auto", "M\xc3\xbcller", "M\x81ller"},
    {"Cp437CallerAuto", "auto", "M\x81ller", "M\x81ller"},
    {"Utf8CallerWithoutAuto", "", "M\xc3\xbcller", "M\xc3\xbcller"},
    // Dvořák €: ř is its base letter r, á CP437's own, € has no CP437 form
    {"Utf8CallerAutoLettersCp437Lacks", "auto", "Dvo\xc5\x99\xc3\xa1k \xe2\x82\xac", "Dvor\xa0k "},
};

class ConvertingHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(ConvertingHostTest, TheCallersLettersAreStoredAsCp437) {
  DoorDirectory directory;
  const std::string host = directory.Path() + "/host.sh";
  directory.Write("host.sh", "#!/bin/sh\nexec env -u VORN_CHARSET VORN_TERMINAL=vt VORN_INPUT=" +
                                 std::string(GetParam().input) + " /usr/bin/python3 " + VORN_SOURCE_DIR +
                                 "/tests/e2e/converting_host.py " + VORN_DOOR_BINARY + " \"$@\"\n");
  std::filesystem::permissions(host, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  DoorOptions options{ConsoleKind::kStdio};
  options.utf8 = true;  // what the caller gets: the host's UTF-8 of the door's VT-terminal bytes
  options.program = host;
  DoorSession door(directory, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_TRUE(door.CallerSees("\xe2\x95\x94\xe2\x95\x90")) << "the host's UTF-8 of the frame\n" << door.Describe();
  ASSERT_TRUE(door.EnterForm()) << door.Describe();
  door.CallerTypes(GetParam().typed + "\rx\ry\r");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), GetParam().stored + "\r\nx\r\ny\r\n");
  const size_t mark = door.Received();
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(Callers, ConvertingHostTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
