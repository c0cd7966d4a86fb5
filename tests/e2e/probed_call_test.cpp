// One whole call (register "Müller", the list, the information screen,
// quit) with nothing set, on each kind of caller's terminal: the door's
// probe picks the line's layers, and every screen shows as the same call
// shows on a CP437 BBS terminal with everything set as it always was. The
// name is stored as CP437, no answer of the terminal shows or is stored,
// and the call log says what was chosen.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

struct TerminalCase {
  const char* name;
  bool utf8;              // the caller's terminal draws UTF-8
  bool formFeedIsLineFeed;
  bool answers;
  bool convertingHost;    // behind a host that converts the door's output to UTF-8
  std::string muller;     // "Müller" as the caller's terminal sends it
  const char* chosen;     // what the call log says
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

const std::string kUtf8Muller = "M\xc3\xbcller";
const std::string kCp437Muller = "M\x81ller";

const TerminalCase kTerminals[] = {
    {"Utf8VtTerminal", true, true, true, false, kUtf8Muller, "vt utf8 auto-input 80x25"},
    {"Cp437BbsTerminal", false, false, true, false, kCp437Muller, "bbs cp437 80x25"},
    {"NeverAnswers", false, false, false, false, kCp437Muller, "bbs cp437"},
    {"ConvertingHost", true, true, true, true, kUtf8Muller, "vt cp437 auto-input 80x25"},
};

// The caller's screen at the title, the form, the list and the information screen.
std::vector<std::string> WholeCall(DoorSession& door, const std::string& muller) {
  std::vector<std::string> screens;
  if (!door.ReachTitle() || !door.CallerSees("Press")) return {"no title:\n" + door.Describe()};
  door.Line().Quiet(Milliseconds(200));
  screens.push_back(door.Caller().ScreenText());
  size_t mark = door.Received();
  door.CallerTypes("\r");
  if (!door.MenuShownSince(mark) || !door.EnterForm()) return {"no form:\n" + door.Describe()};
  door.CallerTypes(muller + "\rx\ry\r");
  if (!door.CallerSees("Registration Information Saved")) return {"not saved:\n" + door.Describe()};
  screens.push_back(door.Caller().ScreenText());
  mark = door.Received();
  if (!door.MenuShownSince(mark)) return {"no menu:\n" + door.Describe()};
  door.ChooseMenuItem(2);
  if (!door.KeyAwaitedAfterScreenFile("Listing.ans", mark)) return {"no list:\n" + door.Describe()};
  door.Line().Quiet(Milliseconds(200));
  screens.push_back(door.Caller().ScreenText());
  mark = door.Received();
  door.CallerTypes("\r");
  if (!door.MenuShownSince(mark)) return {"no menu:\n" + door.Describe()};
  door.ChooseMenuItem(3);
  if (!door.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) return {"no information:\n" + door.Describe()};
  door.Line().Quiet(Milliseconds(200));
  screens.push_back(door.Caller().ScreenText());
  mark = door.Received();
  door.CallerTypes("\r");
  if (!door.MenuShownSince(mark)) return {"no menu:\n" + door.Describe()};
  door.ChooseMenuItem(4);
  if (door.WaitForEnd() != 0) return {"no end:\n" + door.Describe()};
  return screens;
}

// The same call on a CP437 BBS terminal, everything set as it always was.
const std::vector<std::string>& BbsScreens() {
  static const std::vector<std::string> screens = [] {
    DoorDirectory directory;
    DoorSession door(directory, {ConsoleKind::kHeadless});
    return WholeCall(door, kCp437Muller);
  }();
  return screens;
}

std::string HostScript(const DoorDirectory& directory) {
  const std::string host = directory.Path() + "/host.sh";
  directory.Write("host.sh", "#!/bin/sh\nexec /usr/bin/python3 " + std::string(VORN_SOURCE_DIR) +
                                 "/tests/e2e/converting_host.py " + VORN_DOOR_BINARY + " \"$@\"\n");
  std::filesystem::permissions(host, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  return host;
}

class ProbedCallTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(ProbedCallTest, EveryScreenShowsAsOnABbsTerminalAndTheNameIsStoredAsCp437) {
  const TerminalCase& c = GetParam();
  DoorDirectory directory;
  const std::string log = directory.Path() + "/calls.log";
  DoorOptions options{c.convertingHost ? ConsoleKind::kStdio : ConsoleKind::kHeadless};
  options.probe = true;
  options.utf8 = c.utf8;
  options.formFeedIsLineFeed = c.formFeedIsLineFeed;
  options.callerAnswers = c.answers;
  options.environment = {"VORN_LOG=" + log};
  if (c.convertingHost) options.program = HostScript(directory);
  DoorSession door(directory, options);
  const std::vector<std::string> screens = WholeCall(door, c.muller);
  ASSERT_EQ(BbsScreens().size(), 4u) << BbsScreens().front();
  ASSERT_EQ(screens.size(), 4u) << screens.front().substr(0, 3000);
  const char* names[] = {"title", "form", "list", "information"};
  for (size_t i = 0; i < screens.size(); ++i) EXPECT_EQ(screens[i], BbsScreens()[i]) << names[i];
  EXPECT_EQ(directory.Read("PLAYERS.LST"), kCp437Muller + "\r\nx\r\ny\r\n");
  EXPECT_NE(directory.Read("calls.log").find(std::string("\tthe caller's terminal: ") + c.chosen + "\t"),
            std::string::npos)
      << directory.Read("calls.log") << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProbedCallTest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
