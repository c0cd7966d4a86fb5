// A real telnet client (Debian's telnet, PuTTY's plink) in a tmux pane of
// 100 x 30 calls the real door on a TCP connection from 127.0.0.1, nothing
// set but the telnet line, as socket activation starts it: the door asks the
// client its terminal's type and window size along with the probe, and the
// call log says what the line was settled on, the type the client told
// among it. Debian's telnet names the terminal after TERM, plink after its
// own setting, xterm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/LoopbackTcp.h"
#include "tests/e2e/harness/SysopConsole.h"

namespace vorn::e2e {
namespace {

// The connection the client made, accepted; -1 when none came in time.
int AcceptCaller(int listener) {
  pollfd watch{listener, POLLIN, 0};
  if (::poll(&watch, 1, static_cast<int>(kScreenWait.count())) <= 0) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

struct Client {
  const char* name;
  const char* command;  // before the port
  const char* chosen;   // what the call log says
};

void PrintTo(const Client& client, std::ostream* out) { *out << client.name; }

const Client kClients[] = {
    {"DebianTelnet", "TERM=xterm-256color exec telnet 127.0.0.1 ", "vt utf8 auto-input 100x30 xterm-256color"},
    {"Plink", "exec plink -telnet 127.0.0.1 -P ", "vt utf8 auto-input 100x30 xterm"},
};

class TelnetNegotiationTest : public ::testing::TestWithParam<Client> {};

TEST_P(TelnetNegotiationTest, TheCallLogHasTheTypeAndSizeTheClientTold) {
  const Client& c = GetParam();
  DoorDirectory directory;
  directory.Write("DOOR.SYS", DoorSys("John Caller", "30"));
  const std::string scratch = directory.NewScratch();
  uint16_t port = 0;
  const int listener = testing::ListenOnLoopback(AF_INET, port);
  ASSERT_GE(listener, 0);
  // The client waits for the go file, so that the pane is up before it starts.
  const std::string go = scratch + "/go";
  SysopConsole client(scratch,
                      "while [ ! -e " + ShellQuoted(go) + " ]; do sleep 0.02; done; " + c.command + std::to_string(port),
                      100, 30);
  std::ofstream{go};
  const int connection = AcceptCaller(listener);
  ::close(listener);
  ASSERT_GE(connection, 0) << "the telnet client did not connect";

  const std::string log = directory.Path() + "/calls.log";
  ChildLaunch launch;
  launch.argv = {VORN_DOOR_BINARY, "DOOR.SYS"};
  launch.environment = {"VORN_COM1=telnet:stdio", "VORN_CONSOLE=none", "VORN_LOG=" + log};
  launch.directory = directory.Path();
  launch.input = launch.output = connection;
  auto door = std::make_unique<ChildProcess>(launch);
  ::close(connection);  // the door's now: the client's quit must reach it

  const auto shows = [&](std::string_view text) {
    return PollUntil(kScreenWait, [&] { return client.Shows(text); }, [] { ::usleep(10'000); });
  };
  ASSERT_TRUE(shows("Press")) << client.ScreenText();  // the title, past the credits and the probe
  door->Signal(SIGTERM);  // the call ends as a BBS ends it; the log has the line before the end's
  ASSERT_TRUE(PollUntil(kScreenWait, [&] { return !door->Running(); }, [] { ::usleep(10'000); }));
  EXPECT_EQ(door->ExitStatus(), 0);
  const std::string logged = ReadFile(log);
  EXPECT_NE(logged.find(std::string("\tthe caller's terminal: ") + c.chosen + "\t"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(Clients, TelnetNegotiationTest, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
