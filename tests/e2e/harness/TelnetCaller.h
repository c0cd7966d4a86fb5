// A caller on a real telnet client: Debian's telnet in a tmux pane of its
// own connects to a port on 127.0.0.1; the test BBS accepts the connection
// and starts the door with the socket as its standard input and output and
// VORN_COM1=telnet:stdio (and VORN_CHARSET=utf8 for a UTF-8 caller), as
// socket activation with Accept=yes does. Every
// byte the client writes to its terminal is kept (tmux's pipe-pane), so the
// test sees what the client made of the door's bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

class TelnetCall {
 public:
  explicit TelnetCall(DoorDirectory& directory, bool utf8 = false);
  TelnetCall(const TelnetCall&) = delete;
  TelnetCall& operator=(const TelnetCall&) = delete;
  ~TelnetCall();

  void Types(std::string_view keys) const { client_->SendBytes(keys); }
  // A command to the client itself: its escape character, the command, Enter.
  void ClientCommand(std::string_view command) const;

  std::string Shown() const;  // every byte the client wrote to its terminal
  bool ShownSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait);
  bool Sees(std::string_view text, Milliseconds timeout = kScreenWait);  // on the client's screen now
  // The screen file's last bytes reached the client after `since`, and the
  // door then went on to wait for a key.
  bool KeyAwaitedAfterScreenFile(const std::string& name, size_t since);
  bool ReachMenu();
  bool MenuShownSince(size_t since);
  void ChooseMenuItem(int item) const { Types(std::string(static_cast<size_t>(item - 1), '2') + "\r"); }

  std::optional<int> WaitForEnd(Milliseconds timeout = kScreenWait);
  std::string Describe() const;

 private:
  void Accept();
  std::string ScreenFileEndShown(const std::string& name) const;  // as the client gets it
  bool DoorRunning() { return door_->Running(); }

  DoorDirectory& directory_;
  bool utf8_;
  std::string scratch_;
  int listener_ = -1;
  int connection_ = -1;
  std::unique_ptr<SysopConsole> client_;  // the pane the telnet client runs in
  std::unique_ptr<ChildProcess> door_;
};

}  // namespace vorn::e2e
