// The samples in examples/ as a sysop uses them: the ENiGMA½ entry's call
// (the door on the caller's PTY with the DOOR32.SYS ENiGMA½ writes and a
// console socket per node from the environment, no wrapper), the systemd
// units that systemd-analyze accepts, and their wrapper running a call on
// a socket as systemd hands it over, the socat script's calls as socat
// starts them, many at once, and the socat script and the README's socat
// lines serving telnet callers on a TCP port.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/LoopbackTcp.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(VORN_SOURCE_DIR) / "examples";

std::string Example(const std::string& relative) { return ReadFile((kExamples / relative).string()); }

std::string Who(const std::string& folder) { return RunCommand({VORN_DOOR_BINARY, "--who", folder}).output; }

struct EnigmaEntry {
  const char* entry;     // in examples/enigma/
  const char* dropFile;  // the sample of the kind it names, in examples/dropfiles/
  const char* kind;      // the entry's dropFileType
  const char* whoLine;   // the start of the call's --who line: node and caller
};

void PrintTo(const EnigmaEntry& e, std::ostream* out) { *out << e.kind; }

class EnigmaTest : public ::testing::TestWithParam<EnigmaEntry> {};

// Run as ENiGMA½ runs the entry: the drop file's path the one argument, the
// door folder the working directory, the caller's PTY standard input and
// output; the console socket folder from the host's environment.
TEST_P(EnigmaTest, TheEntryGivesAWholeCall) {
  const std::string entry = Example(std::string("enigma/") + GetParam().entry);
  for (const std::string& line : {std::string("module: abracadabra"), "dropFileType: " + std::string(GetParam().kind),
                                 std::string("args: [ \"{dropFilePath}\" ]"), std::string("io: stdio")}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  DoorDirectory directory;
  const std::string sockets = directory.NewScratch() + "/run/";
  const std::string dropFile = GetParam().dropFile;
  DoorSession door(directory, {.console = ConsoleKind::kStdio,
                               .dropFilePath = "node/" + dropFile.substr(dropFile.rfind('/') + 1),
                               .dropFile = Example("dropfiles/" + dropFile),
                               .consoleSocket = sockets});
  ASSERT_TRUE(door.ReachForm()) << door.Describe();
  size_t mark = door.Received();
  door.CallerTypes("Ann Player\rAnn Real\rAnnville\r");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  EXPECT_TRUE(door.Line().PumpUntil([&] { return Who(sockets).find(GetParam().whoLine) != std::string::npos; }))
      << Who(sockets);
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  mark = door.Received();
  door.ChooseMenuItem(2);
  ASSERT_TRUE(door.CallerSees("Ann Player")) << door.Describe();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "Ann Player\r\nAnn Real\r\nAnnville\r\n");
}

INSTANTIATE_TEST_SUITE_P(Entries, EnigmaTest,
                         ::testing::Values(EnigmaEntry{"vornsign-door32.hjson", "stdio/DOOR32.SYS", "DOOR32",
                                                       "3     Amazing Grace"},
                                           EnigmaEntry{"vornsign-doorsys.hjson", "DOOR.SYS", "DOOR",
                                                       "1     Lisa O'Brien"}),
                         [](const auto& info) { return std::string(info.param.kind); });

// The units as shipped, with the prefix they name (/opt/vornsign, the
// install rule's default) moved to where this test installs the wrapper.
TEST(Examples, SystemdAcceptsTheUnits) {
  if (RunCommand({"sh", "-c", "command -v systemd-analyze"}).status != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed (Debian's systemd package has it): the units are not verified";
  }
  DoorDirectory directory;
  const fs::path scratch = directory.NewScratch();
  const fs::path prefix = scratch / "opt" / "vornsign";
  fs::create_directories(prefix / "examples" / "systemd");
  fs::copy_file(kExamples / "systemd" / "vornsign-call", prefix / "examples" / "systemd" / "vornsign-call");
  std::vector<std::string> verify = {"sh", "-c", "exec systemd-analyze verify \"$@\" 2>&1", "verify"};
  for (const char* unit : {"vornsign.socket", "vornsign@.service"}) {
    std::string text = Example(std::string("systemd/") + unit);
    const std::string shipped = "/opt/vornsign";
    for (size_t at = text.find(shipped); at != std::string::npos; at = text.find(shipped, at + prefix.string().size())) {
      text.replace(at, shipped.size(), prefix.string());
    }
    std::ofstream(scratch / unit) << text;
    verify.push_back((scratch / unit).string());
  }
  const std::string service = Example("systemd/vornsign@.service");
  for (const char* line : {"User=vornsign", "RuntimeDirectory=vornsign", "StandardInput=socket"}) {
    EXPECT_NE(service.find(line), std::string::npos) << line;
  }
  EXPECT_NE(Example("systemd/vornsign.socket").find("Accept=yes"), std::string::npos);
  const CommandResult verified = RunCommand(verify);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "") << "every line of the units is understood";
}

// The bytes a socket caller has had, read until `text` comes after the
// first `since` of them or the time is up.
bool SocketCallerGets(int fd, std::string& received, std::string_view text, size_t since = 0) {
  for (int wait = 0; wait < 200 && received.find(text, since) == std::string::npos; ++wait) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t count = ::recv(fd, bytes, sizeof bytes, 0);
    if (count <= 0) break;
    received.append(bytes, static_cast<size_t>(count));
  }
  return received.find(text, since) != std::string::npos;
}

// vornsign-call as systemd starts it for connection 7: the socket as standard
// input and output, the door folder as the working directory, the runtime
// folder in RUNTIME_DIRECTORY. The call's drop file names node 7; once the
// caller quits, its folder is gone.
TEST(Examples, TheSystemdWrapperRunsACallOnItsNode) {
  DoorDirectory directory;
  const std::string runtime = directory.NewScratch();
  fs::create_symlink(VORN_DOOR_BINARY, fs::path(directory.Path()) / "vornsign");
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ChildProcess wrapper({.argv = {"/bin/sh", (kExamples / "systemd" / "vornsign-call").string(), "7-127.0.0.1:2323-127.0.0.1:40000"},
                        .environment = {"RUNTIME_DIRECTORY=" + runtime, "VORN_CONSOLE=listen:" + runtime + "/"},
                        .directory = directory.Path(),
                        .input = sockets[1],
                        .output = sockets[1]});
  ::close(sockets[1]);
  const std::string screens = std::string(VORN_SOURCE_DIR) + "/screens/";
  std::string received;
  ASSERT_TRUE(SocketCallerGets(sockets[0], received, ScreenFileEnd(ReadFile(screens + "VORN.ANS")))) << received;
  EXPECT_NE(Who(runtime).find("7     Guest 7"), std::string::npos) << Who(runtime);
  EXPECT_TRUE(fs::exists(runtime + "/call7/DOOR32.SYS"));
  const auto type = [&](const char* key) { [[maybe_unused]] auto sent = ::send(sockets[0], key, 1, MSG_NOSIGNAL); };
  type("\r");
  ASSERT_TRUE(SocketCallerGets(sockets[0], received, "  QUIT THE VORN SIGN-UP  ")) << received;
  type("8");  // up from the first item to the last, quit
  ASSERT_TRUE(SocketCallerGets(sockets[0], received, "\x1b[44m  QUIT THE VORN SIGN-UP  ")) << received;
  type("\r");
  for (int wait = 0; wait < 100 && wrapper.Running(); ++wait) ::usleep(100'000);
  EXPECT_EQ(wrapper.ExitStatus(), 0);
  EXPECT_FALSE(fs::exists(runtime + "/call7")) << "the call's folder is removed";
  ::close(sockets[0]);
}

// The call folders and the console sockets in the socat script's run folder.
struct RunFolder {
  std::set<std::string> calls;
  std::set<std::string> sockets;
};

RunFolder Listing(const fs::path& run) {
  RunFolder found;
  for (const auto& entry : fs::directory_iterator(run)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("call") && entry.is_directory()) found.calls.insert(name.substr(4));
    if (name.starts_with("node") && entry.is_socket()) found.sockets.insert(name.substr(4));
  }
  return found;
}

// The nodes of the --who rows that read "<N> Guest <N>": a call on the node its drop file names.
std::set<std::string> GuestsOnTheirNodes(const std::string& who) {
  std::set<std::string> nodes;
  std::istringstream lines(who);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string node, guest, number;
    if (words >> node >> guest >> number && guest == "Guest" && number == node) nodes.insert(node);
  }
  return nodes;
}

// A caller of the test's socat: a Unix socket, so that no port is shared.
int Dial(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A port on 127.0.0.1 that was free a moment ago, for a listener of socat's.
uint16_t FreeLoopbackPort() {
  uint16_t port = 0;
  ::close(testing::ListenOnLoopback(AF_INET, port));
  return port;
}

// A caller's connection to that port, once socat listens there; -1 when it never does.
int ConnectOnceListening(uint16_t port) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && (fd = testing::ConnectToLoopback(AF_INET, port)) < 0; ++attempt) {
    ::usleep(50'000);
  }
  return fd;
}

// Twenty callers at once, each call started by socat as the script starts
// them: every call takes a node of its own, with its own folder, drop file
// and console socket; one call's end frees its node and leaves the others'
// alone, and once all have ended the run folder holds none.
TEST(Examples, TwentySocatCallsAtOnceTakeTwentyNodes) {
  const CommandResult found = RunCommand({"sh", "-c", "command -v socat"});
  if (found.status != 0) {
    GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh installs it): the script is not run";
  }
  constexpr int kCalls = 20;
  DoorDirectory directory;
  const fs::path run = fs::path(directory.NewScratch()) / "run";
  fs::create_directory(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(VORN_DOOR_BINARY, fs::path(directory.Path()) / "vornsign");
  const std::string listening = directory.NewScratch() + "/calls.sock";
  const std::string script = (kExamples / "socat" / "vornsign-socat.sh").string();
  const std::string socatPath = found.output.substr(0, found.output.find('\n'));
  ChildProcess socat({.argv = {socatPath, "UNIX-LISTEN:" + listening + ",fork", "EXEC:sh " + script + " call,nofork"},
                      .environment = {"VORN_RUN=" + run.string()},
                      .directory = directory.Path()});
  const auto pause = [] { std::this_thread::sleep_for(Milliseconds(20)); };
  ASSERT_TRUE(PollUntil(kScreenWait, [&] { return fs::is_socket(listening); }, pause));
  std::vector<int> callers;
  for (int call = 0; call < kCalls; ++call) callers.push_back(Dial(listening));
  for (const int fd : callers) ASSERT_GE(fd, 0);

  std::set<std::string> nodes;
  for (int node = 1; node <= kCalls; ++node) nodes.insert(std::to_string(node));
  EXPECT_TRUE(PollUntil(Milliseconds(60000), [&] { return Listing(run).sockets == nodes; }, pause))
      << Listing(run).sockets.size() << " sockets";
  EXPECT_EQ(Listing(run).calls, nodes);
  for (const std::string& node : nodes) {
    const std::string drop = ReadFile((run / ("call" + node) / "DOOR32.SYS").string());
    EXPECT_TRUE(drop.ends_with("\r\n" + node + "\r\n")) << "call" << node << " names its node: " << drop;
  }
  const std::string who = Who(run.string());
  EXPECT_EQ(GuestsOnTheirNodes(who), nodes) << "a door of its own on each node:\n" << who;

  ::close(callers.front());
  EXPECT_TRUE(PollUntil(kScreenWait, [&] { return Listing(run).calls.size() == kCalls - 1; }, pause));
  const RunFolder afterOne = Listing(run);
  EXPECT_EQ(afterOne.calls, afterOne.sockets) << "the ended call's node is free, the others' are kept";
  EXPECT_EQ(afterOne.calls.size(), size_t{kCalls - 1});
  for (size_t call = 1; call < callers.size(); ++call) ::close(callers[call]);
  const auto allFree = [&] { return Listing(run).calls.empty() && Listing(run).sockets.empty(); };
  EXPECT_TRUE(PollUntil(kScreenWait, allFree, pause));
}

// socat's listener as a recipe has it, on a port of the test's instead of
// 2323, with the options every recipe needs: nodelay on the caller's TCP
// side, and nofork, so that socat hands the door the connection itself
// (without it socat relays the bytes and, when the caller goes, ends the
// door with SIGTERM).
std::string OnPort(std::string recipe, uint16_t port) {
  const std::string listen = "TCP-LISTEN:2323,";
  const size_t at = recipe.find(listen);
  if (at == std::string::npos) return recipe;
  const std::string socatLine = recipe.substr(at, recipe.find('\n', at) - at);
  for (const char* option : {",nodelay", ",nofork"}) {
    EXPECT_NE(socatLine.find(option), std::string::npos) << socatLine;
  }
  return recipe.replace(at, listen.size(), "TCP-LISTEN:" + std::to_string(port) + ",");
}

// A telnet caller on the port registers, then hangs up: a whole call, and
// the hang-up the door's carrier loss.
void CallerRegistersAndHangsUp(const DoorDirectory& directory, uint16_t port, const std::string& log) {
  const int caller = ConnectOnceListening(port);
  ASSERT_GE(caller, 0) << "socat never listened on port " << port;
  const auto type = [&](std::string_view keys) {
    [[maybe_unused]] auto sent = ::send(caller, keys.data(), keys.size(), MSG_NOSIGNAL);
  };
  const std::string screens = std::string(VORN_SOURCE_DIR) + "/screens/";
  std::string received;
  ASSERT_TRUE(SocketCallerGets(caller, received, ScreenFileEnd(ReadFile(screens + "VORN.ANS")))) << received;
  type("\r");
  ASSERT_TRUE(SocketCallerGets(caller, received, "  QUIT THE VORN SIGN-UP  ")) << received;
  size_t mark = received.size();
  type("\r");  // the first item: the registration form
  ASSERT_TRUE(SocketCallerGets(caller, received, "\x1b[25D", mark)) << received.substr(mark);
  mark = received.size();
  type("Ann Player\rAnn Real\rAnnville\r");
  ASSERT_TRUE(SocketCallerGets(caller, received, "Registration Information Saved", mark)) << received.substr(mark);
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "Ann Player\r\nAnn Real\r\nAnnville\r\n");
  ASSERT_TRUE(SocketCallerGets(caller, received, "  QUIT THE VORN SIGN-UP  ", mark)) << received.substr(mark);
  ::close(caller);
  const auto ended = [&] {
    const std::string calls = ReadFile(log);
    return calls.find("No Carrier") != std::string::npos || calls.find("Ended by") != std::string::npos;
  };
  for (int wait = 0; wait < 100 && !ended(); ++wait) ::usleep(100'000);
  EXPECT_NE(ReadFile(log).find("No Carrier, Communication Lost."), std::string::npos) << ReadFile(log);
  EXPECT_EQ(ReadFile(log).find("SIGTERM"), std::string::npos) << ReadFile(log);
}

// The socat script as a sysop runs it, from the door folder.
TEST(Examples, TheSocatScriptServesTelnetCallers) {
  DoorDirectory directory;
  const std::string scratch = directory.NewScratch();
  const uint16_t port = FreeLoopbackPort();
  std::ofstream(scratch + "/vornsign-socat.sh") << OnPort(Example("socat/vornsign-socat.sh"), port);
  fs::create_symlink(VORN_DOOR_BINARY, fs::path(directory.Path()) / "vornsign");
  const std::string log = scratch + "/calls.log";
  ChildProcess socat({.argv = {"/bin/sh", scratch + "/vornsign-socat.sh"},
                      .environment = {"VORN_RUN=" + scratch + "/run", "VORN_LOG=" + log},
                      .directory = directory.Path()});
  CallerRegistersAndHangsUp(directory, port, log);
}

// Each socat command line of the README as a sysop pastes it into a shell
// in the door folder, which holds the drop files they name.
TEST(Examples, TheReadmesSocatLinesServeTelnetCallers) {
  const std::string readme = ReadFile(std::string(VORN_SOURCE_DIR) + "/README.md");
  std::vector<std::string> recipes;
  for (size_t at = readme.find("socat TCP-LISTEN:2323"); at != std::string::npos;
       at = readme.find("socat TCP-LISTEN:2323", at + 1)) {
    const size_t start = readme.rfind('\n', at) + 1;
    recipes.push_back(readme.substr(start, readme.find('\n', at) - start));
  }
  EXPECT_GE(recipes.size(), 2u);
  for (const std::string& recipe : recipes) {
    SCOPED_TRACE(recipe);
    DoorDirectory directory;
    directory.Write("DOOR.SYS", DoorSys("John Caller", "30"));
    directory.Write("door32.sys", "2\r\n0\r\n38400\r\nMy BBS\r\n1\r\nAnn Smith\r\nAnnie\r\n10\r\n60\r\n1\r\n1\r\n");
    fs::create_symlink(VORN_DOOR_BINARY, fs::path(directory.Path()) / "vornsign");
    const std::string log = directory.NewScratch() + "/calls.log";
    const uint16_t port = FreeLoopbackPort();
    ChildProcess socat({.argv = {"/bin/sh", "-c", "exec env " + OnPort(recipe, port)},
                        .environment = {"VORN_LOG=" + log},
                        .directory = directory.Path()});
    CallerRegistersAndHangsUp(directory, port, log);
  }
}

}  // namespace
}  // namespace vorn::e2e
