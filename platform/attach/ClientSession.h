// The client's side of the attach protocol, pure: what a client says first
// (a hello to watch the call, or a who request) and what the door's bytes
// mean, as events. It checks the door's first answer (the welcome and its
// version, or the listing), keeps the client's copy of the door's cells,
// passes the shell's bytes only while a shell runs for this client, and ends
// at the call's end or the first fault, after which it takes no more. No
// I/O and no clock: the socket, the answer's deadline and the keys' queue
// are DoorClient's (app/DoorClient.h), which the attach console, the list of
// calls and the board all use.
#pragma once

#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/attach/AttachProtocol.h"

namespace vorn::attach {

// What a client asks the door for with its first frame.
enum class Asking : uint8_t {
  kWatch,  // the call's picture, keys and shell: an attached console or the board
  kWho,    // the call's listing, then the door closes: no watcher's place taken
};

struct ClientEvent {
  enum class Kind : uint8_t {
    kWelcomed,     // the door let the watcher in
    kPicture,      // the copy of the cells (ClientSession::Screen) changed
    kShellStart,   // the sysop's shell runs for this client: its output follows
    kShellOutput,  // `bytes`: the shell's output, for the terminal as it is
    kShellEnd,     // the shell ended: the picture comes next
    kListing,      // `listing`: the answer to a who request
    kCallEnded,    // `bytes`: how the call ended (CP437), empty when the door said nothing
    kFailed,       // `why` (UTF-8, a line for the sysop without the program's name)
  };
  Kind kind;
  Text bytes;
  CallListing listing;
  std::string why;

  bool operator==(const ClientEvent&) const = default;
};

// The texts of the faults, shared with DoorClient's.
inline constexpr const char* kClosedBeforeWelcome = "the door did not let this console in";
inline constexpr const char* kClosed = "the door closed the connection";
inline constexpr const char* kNotADoor = "no door answers on this socket";
inline constexpr const char* kUnreadable = "the door sent what this console cannot read";
inline constexpr const char* kDamagedScreen = "the door sent a damaged screen";

class ClientSession {
 public:
  explicit ClientSession(Asking asking) : asking_(asking) {}

  // The first frame: a hello (passing a terminal that shows `colours`
  // colours, when given) or a who request.
  Text Hello() const;
  Text HelloPassingTerminal(uint8_t colours) const;

  // The door's bytes, in any pieces: the events they make, appended.
  void Take(TextView bytes, std::vector<ClientEvent>& events);
  // The door closed the connection (or went away): a kFailed, unless over already.
  void TakeClose(std::vector<ClientEvent>& events);
  // The session ends with `why` (a fault seen outside the bytes: a lost
  // socket, an answer overdue); nothing when it is over already.
  void Fail(std::string why, std::vector<ClientEvent>& events);

  bool Answered() const { return answered_; }  // the welcome or the listing came
  bool Over() const { return over_; }          // ended: the call, the listing or a fault
  bool CallEnded() const { return callEnded_; }
  bool Pictured() const { return pictured_; }  // the door sends the picture in frames
  bool InShell() const { return inShell_; }
  const ScreenModel& Screen() const { return model_; }

 private:
  void TakeFrame(const Frame& frame, std::vector<ClientEvent>& events);
  void TakeAnswer(const Frame& frame, std::vector<ClientEvent>& events);

  Asking asking_;
  FrameDecoder frames_;
  ScreenModel model_;
  bool answered_ = false;
  bool over_ = false;
  bool callEnded_ = false;
  bool pictured_ = false;
  bool inShell_ = false;
};

}  // namespace vorn::attach
