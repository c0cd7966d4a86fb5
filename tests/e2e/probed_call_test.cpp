// One whole call (register "Müller", the list, the information screen,
// quit) with nothing set, on each kind of caller's terminal: the door's
// probe picks the line's layers, and every screen shows as the same call
// shows on a CP437 BBS terminal with everything set as it always was. The
// name is stored as CP437, no answer of the terminal shows or is stored,
// and the call log says what was chosen. The terminals: libvterm as a UTF-8
// VT one and as a CP437 BBS one, pyte (which answers the cursor-position
// request from its own cursor), one that never answers, a host that converts
// the door's output; and real telnet clients, Debian's telnet and PuTTY's
// plink, in tmux (which answers), the door on the TCP connection as the
// socat script and the systemd unit start it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/TelnetCaller.h"

namespace vorn::e2e {
namespace {

struct TerminalCase {
  const char* name;
  bool utf8;              // the caller's terminal draws UTF-8
  bool formFeedIsLineFeed;
  bool answers;
  bool convertingHost;    // behind a host that converts the door's output to UTF-8
  bool pyte;              // pyte is the terminal, not libvterm
  std::string muller;     // "Müller" as the caller's terminal sends it
  const char* chosen;     // what the call log says
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

const std::string kUtf8Muller = "M\xc3\xbcller";
const std::string kCp437Muller = "M\x81ller";

const TerminalCase kTerminals[] = {
    {"Utf8VtTerminal", true, true, true, false, false, kUtf8Muller, "vt utf8 auto-input 80x25"},
    {"Cp437BbsTerminal", false, false, true, false, false, kCp437Muller, "bbs cp437 80x25"},
    {"Pyte", true, true, true, false, true, kUtf8Muller, "vt utf8 auto-input 80x25"},
    {"NeverAnswers", false, false, false, false, false, kCp437Muller, "bbs cp437"},
    {"ConvertingHost", true, true, true, true, false, kUtf8Muller, "vt cp437 auto-input 80x25"},
};

// Rows 1 to 23 of the caller's screen, one line each, once the line is quiet.
std::string SettledScreen(DoorSession& door) {
  door.Quiet(Milliseconds(200));
  return door.Caller().ScreenText();
}

std::string SettledScreen(TelnetCall& call) {
  call.Quiet(Milliseconds(200));
  const std::vector<std::string> rows = call.Client().Capture();
  std::string text;
  for (size_t row = 0; row < 23; ++row) text += rows[row] + "\n";
  return text;
}

bool CallerShows(DoorSession& door, std::string_view text) { return door.CallerSees(text); }
bool CallerShows(TelnetCall& call, std::string_view text) { return call.Sees(text); }

// The caller's screen at the title, the form, the list and the information screen.
template <class Call>
std::vector<std::string> WholeCall(Call& call, const std::string& muller) {
  std::vector<std::string> screens;
  if (!call.ReachTitle() || !CallerShows(call, "Press")) return {"no title:\n" + call.Describe()};
  screens.push_back(SettledScreen(call));
  size_t mark = call.Received();
  call.CallerTypes("\r");
  if (!call.MenuShownSince(mark) || !call.EnterForm()) return {"no form:\n" + call.Describe()};
  call.CallerTypes(muller + "\rx\ry\r");
  if (!CallerShows(call, "Registration Information Saved")) return {"not saved:\n" + call.Describe()};
  screens.push_back(SettledScreen(call));
  mark = call.Received();
  if (!call.MenuShownSince(mark)) return {"no menu:\n" + call.Describe()};
  call.ChooseMenuItem(2);
  if (!call.KeyAwaitedAfterScreenFile("Listing.ans", mark)) return {"no list:\n" + call.Describe()};
  screens.push_back(SettledScreen(call));
  mark = call.Received();
  call.CallerTypes("\r");
  if (!call.MenuShownSince(mark)) return {"no menu:\n" + call.Describe()};
  call.ChooseMenuItem(3);
  if (!call.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) return {"no information:\n" + call.Describe()};
  screens.push_back(SettledScreen(call));
  mark = call.Received();
  call.CallerTypes("\r");
  if (!call.MenuShownSince(mark)) return {"no menu:\n" + call.Describe()};
  call.ChooseMenuItem(4);
  if (call.WaitForEnd() != 0) return {"no end:\n" + call.Describe()};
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

// The row's screens against the BBS terminal's, the stored name and the call log's choice.
void ExpectAsOnABbsTerminal(const std::vector<std::string>& screens, const DoorDirectory& directory,
                            const std::string& chosen, const std::string& described) {
  ASSERT_EQ(BbsScreens().size(), 4u) << BbsScreens().front();
  ASSERT_EQ(screens.size(), 4u) << screens.front().substr(0, 3000);
  const char* names[] = {"title", "form", "list", "information"};
  for (size_t i = 0; i < screens.size(); ++i) EXPECT_EQ(screens[i], BbsScreens()[i]) << names[i];
  EXPECT_EQ(directory.Read("PLAYERS.LST"), kCp437Muller + "\r\nx\r\ny\r\n");
  EXPECT_NE(directory.Read("calls.log").find("\tthe caller's terminal: " + chosen + "\t"), std::string::npos)
      << directory.Read("calls.log") << described;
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
  options.pyte = c.pyte;
  options.environment = {"VORN_LOG=" + log};
  if (c.convertingHost) options.program = HostScript(directory);
  DoorSession door(directory, options);
  const std::vector<std::string> screens = WholeCall(door, c.muller);
  ExpectAsOnABbsTerminal(screens, directory, c.chosen, door.Describe());
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProbedCallTest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

class ProbedTelnetCallTest : public ::testing::TestWithParam<TelnetClientCase> {};

// tmux in a UTF-8 locale is the client's terminal: UTF-8, FF a line feed, 80 x 25.
TEST_P(ProbedTelnetCallTest, EveryScreenShowsAsOnABbsTerminalAndTheNameIsStoredAsCp437) {
  DoorDirectory directory;
  TelnetCall call(directory, {.utf8 = true,
                              .client = GetParam().client,
                              .probe = true,
                              .environment = {"VORN_LOG=" + directory.Path() + "/calls.log"}});
  const std::vector<std::string> screens = WholeCall(call, kUtf8Muller);
  ExpectAsOnABbsTerminal(screens, directory, std::string("vt utf8 auto-input 80x25 ") + GetParam().toldType,
                         call.Describe());
}

INSTANTIATE_TEST_SUITE_P(Clients, ProbedTelnetCallTest, ::testing::ValuesIn(kTelnetClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
