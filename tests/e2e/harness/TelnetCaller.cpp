/*
 * Puts a real telnet or plink client between the test and the door. The client runs in a tmux pane
 * and connects to a listener opened here, and the accepted socket becomes the door's standard
 * input and output. The constructor's order matters: listen, start the client held back, record
 * its output, release it, accept, start the door. What came through is then judged from the
 * recorded output or from the pane's screen. Pump only sleeps, because the bytes move between
 * other processes.
 */
#include "tests/e2e/harness/TelnetCaller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/line/LineLayers.h"
#include "tests/e2e/harness/LoopbackTcp.h"

namespace vorn::e2e {
namespace {

constexpr char kClientEscape = 0x1d;  // Ctrl-]

// A telnet line on descriptor 0, as the socat script and the systemd unit write it.
constexpr const char* kTelnetDoor32 = "2\r\n0\r\n38400\r\nVORN BBS\r\n0\r\nGuest 1\r\nGuest 1\r\n10\r\n60\r\n1\r\n1\r\n";

// The door's drop file and the line's settings.
ChildLaunch DoorOnTheSocket(const DoorDirectory& directory, const TelnetCallOptions& options) {
  ChildLaunch launch;
  // With the probe, the drop file alone describes the line, and neither VORN_COM1 nor a charset is
  // set here. Without it, the environment names both, and only then does `utf8` choose the
  // charset.
  if (options.probe) {
    directory.Write("DOOR32.SYS", kTelnetDoor32);
    launch.argv = {VORN_DOOR_BINARY, "DOOR32.SYS"};
  } else {
    directory.Write("DOOR.SYS", DoorSys("John Caller", "30"));
    launch.argv = {VORN_DOOR_BINARY, "DOOR.SYS"};
    launch.environment = {"VORN_COM1=telnet:stdio"};
    launch.environment.push_back(options.utf8 ? "VORN_CHARSET=utf8" : "VORN_CHARSET=cp437");  // no probe: the bytes of old
  }
  launch.environment.insert(launch.environment.end(), options.environment.begin(), options.environment.end());
  return launch;
}

}  // namespace

// The client as a caller starts it; plink has no command mode, so the call
// ends from the door's side.
static std::string ClientStart(TelnetClient client, uint16_t port) {
  // exec replaces the pane's shell, so the pane's command ends when the client does.
  if (client == TelnetClient::kPlink) return "exec plink -telnet -P " + std::to_string(port) + " 127.0.0.1";
  return "exec telnet 127.0.0.1 " + std::to_string(port);
}

TelnetCall::TelnetCall(DoorDirectory& directory, TelnetCallOptions options)
    : directory_(directory), options_(options), scratch_(directory.NewScratch()) {
  uint16_t port = 0;
  // Listening comes first because the client's command line needs the port. The kernel also queues
  // a connection made before Accept() runs.
  listener_ = testing::ListenOnLoopback(AF_INET, port);
  if (listener_ < 0) throw std::runtime_error("no listening socket on 127.0.0.1");
  // The client waits for the go file, so that none of its output is missed.
  const std::string go = scratch_ + "/go";
  client_ = std::make_unique<SysopConsole>(
      scratch_, "while [ ! -e " + ShellQuoted(go) + " ]; do sleep 0.02; done; " + ClientStart(options.client, port));
  client_->KeepOutputIn(scratch_ + "/client.out");
  // Creating the empty file releases the client, so it must come after KeepOutputIn and before
  // Accept(), which would otherwise wait in vain.
  std::ofstream{go};
  Accept();
  const int log = ::open((scratch_ + "/door.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildLaunch launch = DoorOnTheSocket(directory_, options);
  if (options.console) {
    // The sleeping command only keeps a pane open, whose terminal the door is given by path. TERM
    // has to be set here because ChildEnvironment drops the inherited one.
    console_ = std::make_unique<SysopConsole>(directory_.NewScratch(), "exec sleep 1000000");
    launch.environment.insert(launch.environment.end(), {"VORN_CONSOLE=" + console_->TerminalPath(), "TERM=screen",
                                                         "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  } else {
    launch.environment.push_back("VORN_CONSOLE=none");
  }
  launch.directory = directory_.Path();
  launch.input = launch.output = connection_;
  launch.errors = log;
  door_ = std::make_unique<ChildProcess>(launch);
  ::close(log);
  ::close(connection_);  // the door's now: the client's quit must reach it
  // From here on the test has no descriptor of the call, and the destructor has only the listener
  // to close.
  connection_ = -1;
}

TelnetCall::~TelnetCall() {
  if (listener_ >= 0) ::close(listener_);
}

// The poll bounds the wait; accept4 alone would block for as long as no client came.
void TelnetCall::Accept() {
  pollfd watch{listener_, POLLIN, 0};
  if (::poll(&watch, 1, static_cast<int>(kScreenWait.count())) <= 0) {
    throw std::runtime_error("the telnet client did not connect");
  }
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0) throw std::runtime_error("accept");
}

void TelnetCall::Pump() { std::this_thread::sleep_for(Milliseconds(10)); }

// The escape key brings up the client's own prompt. The wait for it is needed because text typed
// earlier would go down the line to the door as the caller's keys.
void TelnetCall::ClientCommand(std::string_view command) {
  CallerTypes(std::string(1, kClientEscape));
  PollUntil(kScreenWait, [&] { return client_->Shows("telnet>"); }, [&] { Pump(); });
  CallerTypes(std::string(command) + "\r");
}

std::string TelnetCall::Shown() const { return ReadFile(scratch_ + "/client.out"); }

// `since` is a byte offset into the recorded output, which is read anew on each try. Passing the
// size seen before an action leaves older matches out.
bool TelnetCall::ReceivedSince(size_t since, std::string_view bytes, Milliseconds timeout) {
  return PollUntil(timeout, [&] { return Shown().find(bytes, since) != std::string::npos; }, [&] { Pump(); });
}

bool TelnetCall::Sees(std::string_view text, Milliseconds timeout) {
  return PollUntil(timeout, [&] { return client_->Shows(text); }, [&] { Pump(); });
}

// The client takes the telnet layer off; what it shows is the door's bytes,
// for a UTF-8 caller in UTF-8 and for a VT terminal.
std::string TelnetCall::OnTheWire(std::string_view bytes) const {
  if (!options_.utf8) return std::string(bytes);
  LineLayers layers({std::string(kRawProtocol), LineSetTo(LineCharset::kUtf8, LineInput::kAsOutput, LineTerminal::kVt)});
  std::string shown;
  layers.Encode(bytes, shown);
  return shown;
}

// Needs a call started with the console option, as both screens are captured. Only rows 1 to 23
// are compared; the rows below may differ. An empty result means agreement.
std::string TelnetCall::ScreenDifference() const {
  const std::vector<std::string> client = client_->Capture();
  const std::vector<std::string> console = console_->Capture();
  std::string difference;
  for (size_t row = 0; row < 23; ++row) {
    if (client[row] == console[row]) continue;
    difference += "row " + std::to_string(row + 1) + "\n  client:  [" + client[row] + "]\n  console: [" + console[row] + "]\n";
  }
  return difference;
}

// The two screens are drawn by separate processes and may settle at different moments, so a
// difference counts only if it lasts until the timeout.
bool TelnetCall::ScreensAgree(Milliseconds timeout) {
  return PollUntil(timeout, [&] { return ScreenDifference().empty(); }, [&] { Pump(); });
}

// No value can mean two things: the door was still running at the timeout, or a signal ended it
// and there is no exit code.
std::optional<int> TelnetCall::WaitForEnd(Milliseconds timeout) {
  if (!PollUntil(timeout, [&] { return !Running(); }, [&] { Pump(); })) return std::nullopt;
  return door_->ExitStatus();
}

std::string TelnetCall::Describe() const {
  std::string text = "telnet client's screen:\n" + client_->ScreenText();
  if (console_) text += "console:\n" + console_->ScreenText();
  return text + "door's log:\n" + ReadFile(scratch_ + "/door.log");
}

}  // namespace vorn::e2e
