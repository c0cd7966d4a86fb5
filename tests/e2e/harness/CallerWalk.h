// The ways a test walks through the door's screens as its caller, the same
// on every line (a PTY, a telnet client): they need only what the caller has
// received, the keys it types and the door's process.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "tests/e2e/harness/CallerTerminal.h"

namespace vorn::e2e {

class DoorDirectory;

class CallerWalk {
 public:
  virtual ~CallerWalk() = default;

  virtual size_t Received() const = 0;  // bytes the caller has got so far
  // Waits until `bytes` arrived after the first `since` received.
  virtual bool ReceivedSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait) = 0;
  virtual void CallerTypes(std::string_view keys) = 0;
  virtual bool Running() = 0;  // the door's process has not ended
  virtual pid_t DoorPid() const = 0;
  // The bytes the caller gets for these bytes of the door's, through the line's layers.
  virtual std::string OnTheWire(std::string_view bytes) const = 0;

  // Waits until the screen file's last bytes went out after `since` (a
  // count of received bytes), or its not-found notice when it is absent.
  bool ScreenFileShown(const std::string& name, size_t since, Milliseconds timeout = kScreenWait);
  // The screen file went out and the door has gone on to wait for a key. The
  // display reads one waiting key after each block and drops it, so a key
  // typed before this could be lost.
  bool KeyAwaitedAfterScreenFile(const std::string& name, size_t since);
  // From the start through the credit screen to the title, which waits for a key.
  bool ReachTitle();
  bool ReachMenu();  // from the start past the title to the menu
  // On to the player list, whose key wait polls carrier and hot keys.
  bool ReachPlayerList();
  // From a freshly drawn menu into the registration form, its first field drawn.
  bool EnterForm();
  bool ReachForm() { return ReachMenu() && EnterForm(); }  // from the start into the form
  // From a freshly drawn menu: registers the three texts, then opens the
  // player list and waits until it has shown the last of them.
  bool RegisterThenList(const std::string& name, const std::string& second, const std::string& third);
  bool MenuShownSince(size_t since);  // the menu screen and its four items went out
  void ChooseMenuItem(int item);      // from a freshly drawn menu (item 1 lit)
  bool Quiet(Milliseconds quiet);     // nothing more arrived for `quiet`

 protected:
  virtual const DoorDirectory& Directory() const = 0;
  virtual void Pump() = 0;  // one step of a wait: takes in what arrived meanwhile
};

}  // namespace vorn::e2e
