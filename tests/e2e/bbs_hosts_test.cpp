// The real program under each BBS host as the host starts a native door,
// with no setting of ours (no VORN_ variable), as the shipped entries run
// it, on the drop files shipped in examples/. Synchronet's Standard I/O
// mode: a PTY as standard input and output and controlling terminal,
// standard error its log pipe, TERM=pc3 and its SBBS variables, DOOR32.SYS
// 0/-1 with bare LF line ends. Synchronet's Socket mode: standard input and
// output /dev/null, the log pipe, a loopback passthru socket handed over and
// named by DOOR32.SYS 2/N with bare LF ends, the door's FF turned into the
// host's clear. ENiGMA: node-pty's PTY as standard input, output and error,
// TERM=xterm, DOOR32.SYS 2/-1. Each host converts the door's output to UTF-8
// for a UTF-8 caller and passes every caller's keys as they come
// (converting_host.py). Under each, a caller on an xterm-style UTF-8
// terminal (FF a line feed) and one on a CP437 BBS terminal make a whole
// call: the menu, the form, the list and the information screen show as a
// plain call shows them on a BBS terminal, "Müller" and a byte 255 are
// stored as CP437, the caller's ESC j/c/h/r/= reach nothing, and the door
// ends with status 0 and nothing in the host's log.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/line/LineLayers.h"
#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/HostStartedCall.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

enum class HostMode { kSynchronetStdio, kSynchronetSocket, kEnigma };

struct HostRow {
  const char* name;
  HostMode mode;
  bool utf8Caller;           // on an xterm-style UTF-8 terminal; else a CP437 BBS terminal
  LineTerminal doorTerminal;  // the terminal kind the door takes from the host
};

void PrintTo(const HostRow& c, std::ostream* out) { *out << c.name; }

const HostRow kRows[] = {
    {"SynchronetStdioUtf8Caller", HostMode::kSynchronetStdio, true, LineTerminal::kVt},
    {"SynchronetStdioCp437Caller", HostMode::kSynchronetStdio, false, LineTerminal::kVt},
    {"SynchronetSocketUtf8Caller", HostMode::kSynchronetSocket, true, LineTerminal::kBbs},
    {"SynchronetSocketCp437Caller", HostMode::kSynchronetSocket, false, LineTerminal::kBbs},
    {"EnigmaUtf8Caller", HostMode::kEnigma, true, LineTerminal::kVt},
    {"EnigmaCp437Caller", HostMode::kEnigma, false, LineTerminal::kVt},
};

constexpr int kPassthruDescriptor = 5;  // as examples/synchronet/socket/DOOR32.SYS names it
constexpr std::string_view kHostsClear = "\x1b[2J\x1b[H";  // converting_host.py's, for the door's FF

// The sample of the drop file the host writes, shipped in examples/.
std::string ShippedDropFile(HostMode mode) {
  const std::string examples = std::string(VORN_SOURCE_DIR) + "/examples/";
  switch (mode) {
    case HostMode::kSynchronetStdio: return ReadFile(examples + "synchronet/stdio/DOOR32.SYS");
    case HostMode::kSynchronetSocket: return ReadFile(examples + "synchronet/socket/DOOR32.SYS");
    case HostMode::kEnigma: break;
  }
  return ReadFile(examples + "dropfiles/stdio/DOOR32.SYS");
}

std::vector<std::string> SynchronetEnvironment(const std::string& door) {
  return {"TERM=pc3", "SBBSNODE=" + door + "/node1/", "SBBSCTRL=" + door + "/ctrl/", "SBBSDATA=" + door + "/data/",
          "SBBSEXEC=" + door + "/exec/", "SBBSNNUM=1"};
}

// The host started as the BBS starts it for the caller on the test's PTY.
class HostedCall : public HostStartedCall {
 public:
  // With no drop file given, the host writes its shipped sample of DOOR32.SYS.
  HostedCall(DoorDirectory& directory, const HostRow& row, const std::string& dropFile = {},
             const std::string& dropFileName = "door32.sys")
      : HostStartedCall(LineDevice::kPty),
        directory_(directory),
        row_(row),
        dropFilePath_(directory.Path() + "/node1/" + dropFileName) {
    if (row.utf8Caller) {
      line_.Screen().TakeUtf8();
      line_.Screen().TakeFormFeedAsLineFeed();
    }
    directory_.Write("node1/" + dropFileName, dropFile.empty() ? ShippedDropFile(row_.mode) : dropFile);
    Start();
  }
  ~HostedCall() override {
    if (log_ >= 0) ::close(log_);
  }

  // The door's bytes through its terminal kind, then as the host passes them on.
  std::string OnTheWire(std::string_view bytes) const override {
    const LineCharset caller = row_.utf8Caller ? LineCharset::kUtf8 : LineCharset::kCp437;
    LineLayers layers({std::string(kRawProtocol), LineSetTo(caller, LineInput::kAsOutput, row_.doorTerminal)});
    std::string wire;
    layers.Encode(bytes, wire);
    if (row_.mode != HostMode::kSynchronetSocket) return wire;
    for (size_t at = wire.find('\f'); at != std::string::npos; at = wire.find('\f', at)) wire.replace(at, 1, kHostsClear);
    return wire;
  }

  // What the door wrote into the host's log (Synchronet's); empty for ENiGMA, whose door has none.
  std::string Log() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(log_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  std::string Describe() const { return "caller's screen:\n" + line_.Screen().ScreenText(); }

 protected:
  const DoorDirectory& Directory() const override { return directory_; }

 private:
  void Start() {
    const bool synchronet = row_.mode != HostMode::kEnigma;
    directory_.Write("shell.sh", "#!/bin/sh\necho $$ > shell.pid\nexec /bin/sh\n");
    fs::permissions(directory_.Path() + "/shell.sh", fs::perms::owner_exec, fs::perm_options::add);
    const std::string pidFile = directory_.NewScratch() + "/door.pid";

    ChildLaunch launch;
    launch.directory = directory_.Path();
    launch.argv = {"/usr/bin/python3", std::string(VORN_SOURCE_DIR) + "/tests/e2e/converting_host.py", "--pid-file",
                   pidFile};
    if (!row_.utf8Caller) launch.argv.push_back("--cp437-caller");
    if (synchronet) launch.argv.push_back("--log-apart");
    if (row_.mode == HostMode::kSynchronetSocket) {
      launch.argv.insert(launch.argv.end(), {"--passthru", std::to_string(kPassthruDescriptor)});
    }
    launch.argv.insert(launch.argv.end(), {VORN_DOOR_BINARY, dropFilePath_});
    launch.environment = synchronet ? SynchronetEnvironment(directory_.Path()) : std::vector<std::string>{"TERM=xterm"};
    launch.environment.push_back("SHELL=" + directory_.Path() + "/shell.sh");
    launch.input = launch.output = line_.SlaveFd();
    launch.inputIsControllingTerminal = true;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the host's log");
    launch.errors = pipe[1];
    child_ = std::make_unique<ChildProcess>(launch);
    ::close(pipe[1]);
    log_ = pipe[0];
    ::fcntl(log_, F_SETFL, O_NONBLOCK);
    std::string pid;
    PollUntil(kScreenWait, [&] { return (pid = ReadFile(pidFile)).ends_with('\n'); }, [&] { Pump(); });
    doorPid_ = pid.empty() ? -1 : std::stoi(pid);
  }

  DoorDirectory& directory_;
  HostRow row_;
  std::string dropFilePath_;
  int log_ = -1;
};

// The screens of a whole call, and what the caller got before quitting.
struct Screens {
  std::vector<std::string> menu, saved, list, info;
  std::string beforeQuit;
};

constexpr std::string_view kSysopKeysAsACallerTypesThem = "\x1bj\x1b" "c\x1bh\x1br\x1b=";

// What a caller types into the form's first two fields, in the caller's
// charset: an umlaut, and a byte 255 (NBSP in CP437), which telnet would
// take for a command and eat with the key after it.
struct TypedTexts {
  std::string name, second;
};
const TypedTexts kCp437Typed = {"M\x81ller", "Ha\xffns"};
const TypedTexts kUtf8Typed = {"M\xc3\xbcller", "Ha\xc2\xa0ns"};

// Rows 1 to 23 once the door has sent everything for now.
std::vector<std::string> RowsOnceQuiet(CallerLine& line) {
  line.Quiet(Milliseconds(300));
  std::vector<std::string> rows;
  for (int row = 1; row <= 23; ++row) rows.push_back(line.Screen().Row(row));
  return rows;
}

// Register, list, (the Alt keys at the list,) information, quit, the
// screens kept at each step; gives the step that did not come, or nothing.
template <typename Call>
std::string WholeCall(Call& call, const TypedTexts& typed, bool typeAltKeys, Screens& screens) {
  if (!call.ReachMenu()) return "no menu";
  screens.menu = RowsOnceQuiet(call.Line());
  if (!call.EnterForm()) return "no form";
  call.CallerTypes(typed.name + "\r" + typed.second + "\rBerlin\r");
  if (!call.ReceivedSince(0, call.OnTheWire("Registration Information Saved"))) return "not saved";
  screens.saved = RowsOnceQuiet(call.Line());
  size_t mark = call.Received();
  if (!call.MenuShownSince(mark)) return "no menu after the form";
  call.ChooseMenuItem(2);
  if (!call.ScreenFileShown("Listing.ans", mark) || !call.ReceivedSince(mark, call.OnTheWire("Berlin"))) return "no list";
  screens.list = RowsOnceQuiet(call.Line());
  mark = call.Received();
  call.CallerTypes(typeAltKeys ? kSysopKeysAsACallerTypesThem : " ");  // the first ESC ends the list
  if (!call.MenuShownSince(mark)) return "no menu after the list";
  call.Line().Quiet(Milliseconds(300));
  mark = call.Received();
  call.ChooseMenuItem(3);
  if (!call.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) return "no information screen";
  screens.info = RowsOnceQuiet(call.Line());
  mark = call.Received();
  call.CallerTypes(" ");
  if (!call.MenuShownSince(mark)) return "no menu after the information";
  screens.beforeQuit = call.Line().Received();
  call.ChooseMenuItem(4);
  return "";
}

// The same call on a plain line: the door on a PTY, a CP437 BBS terminal, no
// host between. Its screens are what every hosted caller must see.
const Screens& PlainScreens() {
  static const Screens screens = [] {
    DoorDirectory directory;
    DoorSession call(directory, {ConsoleKind::kHeadless});
    Screens shown;
    const std::string failure = WholeCall(call, kCp437Typed, false, shown);
    if (!failure.empty()) throw std::runtime_error("the plain call failed: " + failure + "\n" + call.Describe());
    call.WaitForEnd();
    return shown;
  }();
  return screens;
}

std::string Difference(const char* step, const std::vector<std::string>& caller, const std::vector<std::string>& plain) {
  std::string difference;
  for (size_t row = 0; row < plain.size(); ++row) {
    const std::string theirs = row < caller.size() ? caller[row] : "(none)";
    if (theirs == plain[row]) continue;
    difference += std::string(step) + " row " + std::to_string(row + 1) + "\n  caller: [" + theirs + "]\n  plain:  [" +
                  plain[row] + "]\n";
  }
  return difference;
}

class BbsHostTest : public ::testing::TestWithParam<HostRow> {
 protected:
  DoorDirectory directory_;
};

TEST_P(BbsHostTest, AWholeCallLooksAsOnABbsTerminalAndStoresCp437) {
  const Screens& plain = PlainScreens();
  HostedCall call(directory_, GetParam());
  Screens shown;
  ASSERT_EQ(WholeCall(call, GetParam().utf8Caller ? kUtf8Typed : kCp437Typed, true, shown), "") << call.Describe();
  EXPECT_EQ(call.WaitForEnd(), 0) << call.Describe();
  EXPECT_EQ(directory_.Read("PLAYERS.LST"), "M\x81ller\r\nHa\xffns\r\nBerlin\r\n");
  EXPECT_EQ(Difference("menu", shown.menu, plain.menu) + Difference("saved", shown.saved, plain.saved) +
                Difference("list", shown.list, plain.list) + Difference("info", shown.info, plain.info),
            "");
  EXPECT_FALSE(fs::exists(directory_.Path() + "/shell.pid")) << "the caller started the sysop's shell";
  for (const char* power : {"Chat Mode", "shelled to DOS", "Hanging Up", "Returning to BBS"}) {
    EXPECT_EQ(shown.beforeQuit.find(power), std::string::npos) << power;
  }
  EXPECT_EQ(call.Line().Received().find("\xff\xfb"), std::string::npos) << "telnet offers the host passes on";
  EXPECT_EQ(call.Log(), "") << "nothing for the host's log in a call that went well";
}

// Synchronet's standard error is a pipe into its log, which puts the
// program's name before each line: what the door tells the sysop there is
// one line, "vornsign: <notice>", and the caller gets none of it. In
// Socket mode the sysop's entry names a descriptor Synchronet did not hand
// over, or a DOOR.SYS, which names none, and the call ends at once; in
// Standard I/O mode PLAYERS.LST cannot be written, and the call goes on
// until the caller hangs up.
TEST(BbsHostLog, WhatTheSysopIsToldIsOneLineInSynchronetsLog) {
  enum class Fault { kWrongDescriptor, kDoorSysInSocketMode, kPlayerFileAFolder };
  struct Case {
    HostRow host;
    Fault fault;
    const char* told;
  };
  const HostRow socket = {"Socket", HostMode::kSynchronetSocket, false, LineTerminal::kBbs};
  const Case cases[] = {
      {socket, Fault::kWrongDescriptor, "DOOR32.SYS names descriptor 9"},
      {socket, Fault::kDoorSysInSocketMode,
       "the caller's line (standard input) is a device that is not a terminal; in Synchronet's Socket mode only "
       "DOOR32.SYS names the door's line (use it, or I/O Method Standard)"},
      {{"Stdio", HostMode::kSynchronetStdio, false, LineTerminal::kVt}, Fault::kPlayerFileAFolder,
       "PLAYERS.LST cannot be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    DoorDirectory directory;
    std::string dropFile = ShippedDropFile(c.host.mode);
    if (c.fault == Fault::kWrongDescriptor) dropFile.replace(dropFile.find('\n') + 1, 1, "9");
    if (c.fault == Fault::kPlayerFileAFolder) fs::create_directory(directory.Path() + "/PLAYERS.LST");
    const bool doorSys = c.fault == Fault::kDoorSysInSocketMode;
    if (doorSys) dropFile = ReadFile(std::string(VORN_SOURCE_DIR) + "/examples/synchronet/DOOR.SYS");
    HostedCall call(directory, c.host, dropFile, doorSys ? "DOOR.SYS" : "door32.sys");
    if (c.fault == Fault::kPlayerFileAFolder) {
      EXPECT_TRUE(call.ReachMenu()) << call.Describe();
      call.Line().Close();
    }
    EXPECT_EQ(call.WaitForEnd(), 0);
    const std::string log = call.Log();
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line, ended: [" << log << "]";
    EXPECT_EQ(log.rfind("vornsign: " + std::string(c.told), 0), 0u) << log;
    EXPECT_EQ(call.Line().Received().find(c.told), std::string::npos) << "nothing of it for the caller";
  }
}

// The caller hangs up at the menu: Synchronet's Standard I/O mode and
// ENiGMA send the door SIGHUP, Synchronet's Socket mode only closes the
// passthru socket; in each the door ends the call, with status 0.
TEST(BbsHostHangUp, TheCallersHangUpEndsTheCall) {
  for (const HostRow& host : kRows) {
    if (host.utf8Caller) continue;  // the same line for either caller
    SCOPED_TRACE(host.name);
    DoorDirectory directory;
    HostedCall call(directory, host);
    ASSERT_TRUE(call.ReachMenu()) << call.Describe();
    call.Line().Close();
    EXPECT_EQ(call.WaitForEnd(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, BbsHostTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
