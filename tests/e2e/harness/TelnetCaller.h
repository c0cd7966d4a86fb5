// A caller on a real telnet client: Debian's telnet or PuTTY's plink in a
// tmux pane of its own (tmux is the caller's VT-style terminal) connects to a
// port on 127.0.0.1; the test BBS accepts the connection and starts the door
// with the socket as its standard input and output and
// VORN_COM1=telnet:stdio (and VORN_CHARSET=utf8 for a UTF-8 caller), as
// socket activation with Accept=yes does; or, for the probe, with nothing
// set and the DOOR32.SYS the shipped socat script and systemd unit write. Every byte the client writes to its
// terminal is kept (tmux's pipe-pane), so the test sees what the client made
// of the door's bytes. With a console, the door shows the call in a second
// pane, the sysop's, which draws the door's own copy of the caller's screen:
// the call as a BBS terminal shows it.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/CallerWalk.h"

namespace vorn::e2e {

enum class TelnetClient { kDebianTelnet, kPlink };

// Each client by name, for tests that run on both.
struct TelnetClientCase {
  const char* name;
  TelnetClient client;
  const char* toldType;  // the terminal type it tells in the harness's tmux
};
inline void PrintTo(const TelnetClientCase& c, std::ostream* out) { *out << c.name; }
inline constexpr TelnetClientCase kTelnetClients[] = {
    {"DebianTelnet", TelnetClient::kDebianTelnet, "screen"}, {"Plink", TelnetClient::kPlink, "xterm"}};

struct TelnetCallOptions {
  bool utf8 = false;
  TelnetClient client = TelnetClient::kDebianTelnet;
  bool console = false;  // VORN_CONSOLE = a tmux pane of the sysop's
  bool probe = false;    // the line named by DOOR32.SYS alone: the probe picks the rest
  std::vector<std::string> environment = {};  // NAME=VALUE for the door
};

class TelnetCall : public CallerWalk {
 public:
  explicit TelnetCall(DoorDirectory& directory, TelnetCallOptions options = {});
  TelnetCall(const TelnetCall&) = delete;
  TelnetCall& operator=(const TelnetCall&) = delete;
  ~TelnetCall() override;

  size_t Received() const override { return Shown().size(); }
  bool ReceivedSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait) override;
  void CallerTypes(std::string_view keys) override { client_->SendBytes(keys); }
  bool Running() override { return door_->Running(); }
  pid_t DoorPid() const override { return door_->Pid(); }
  std::string OnTheWire(std::string_view bytes) const override;

  // A command to the client itself: its escape character, the command, Enter.
  void ClientCommand(std::string_view command);
  std::string Shown() const;  // every byte the client wrote to its terminal
  bool Sees(std::string_view text, Milliseconds timeout = kScreenWait);  // on the client's screen now
  SysopConsole& Client() { return *client_; }
  SysopConsole& Console() { return *console_; }
  // Rows 1 to 23 where the client's screen and the sysop's console differ.
  std::string ScreenDifference() const;
  bool ScreensAgree(Milliseconds timeout = kScreenWait);

  std::optional<int> WaitForEnd(Milliseconds timeout = kScreenWait);
  std::string Describe() const;

 private:
  const DoorDirectory& Directory() const override { return directory_; }
  void Pump() override;
  void Accept();

  DoorDirectory& directory_;
  TelnetCallOptions options_;
  std::string scratch_;
  int listener_ = -1;
  int connection_ = -1;
  std::unique_ptr<SysopConsole> client_;   // the pane the telnet client runs in
  std::unique_ptr<SysopConsole> console_;  // the sysop's pane, when asked for
  std::unique_ptr<ChildProcess> door_;
};

}  // namespace vorn::e2e
