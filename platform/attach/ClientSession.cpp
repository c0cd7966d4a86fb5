/*
 * Turns the door's byte stream into events for the caller. Take feeds the decoder and passes each
 * frame on: the first must be the answer to the request, and later ones update the screen copy or
 * the shell and call state. Once over_ is set, by a listing, the call's end or a fault, no more
 * events are made.
 */
#include "platform/attach/ClientSession.h"

namespace vorn::attach {

Text ClientSession::Hello() const {
  Text hello;
  AppendHello(asking_ == Asking::kWho ? Type::kWho : Type::kHello, hello);
  return hello;
}

Text ClientSession::HelloPassingTerminal(uint8_t colours) const {
  Text hello;
  AppendHelloWithTerminal(colours, hello);
  return hello;
}

void ClientSession::Take(TextView bytes, std::vector<ClientEvent>& events) {
  if (over_) return;
  frames_.Feed(bytes);
  // A frame that ends the session stops the loop, so frames queued behind it make no events.
  for (auto frame = frames_.Next(); frame && !over_; frame = frames_.Next()) TakeFrame(*frame, events);
  if (frames_.Broken()) Fail(kUnreadable, events);
}

void ClientSession::TakeClose(std::vector<ClientEvent>& events) { Fail(answered_ ? kClosed : kClosedBeforeWelcome, events); }

void ClientSession::Fail(std::string why, std::vector<ClientEvent>& events) {
  // The first ending stands: a close that follows a listing or the call's end is not reported as a
  // failure.
  if (over_) return;
  over_ = true;
  events.push_back({.kind = ClientEvent::Kind::kFailed, .why = std::move(why)});
}

// The first frame is the door's answer: a welcome in this protocol's
// version, or the listing asked for; anything else is no door of ours.
void ClientSession::TakeAnswer(const Frame& frame, std::vector<ClientEvent>& events) {
  if (asking_ == Asking::kWho) {
    auto listing = ListingOf(frame);
    if (!listing) return Fail(kNotADoor, events);
    answered_ = true;
    over_ = true;
    events.push_back({.kind = ClientEvent::Kind::kListing, .listing = std::move(*listing)});
    return;
  }
  const auto version = HelloVersion(frame);
  // HelloVersion also accepts a kHello or kWho, so the type is tested as well.
  if (frame.type != Type::kWelcome || !version) return Fail(kNotADoor, events);
  if (*version != kProtocolVersion) {
    return Fail("the door speaks protocol version " + std::to_string(*version) + ", this console " +
                    std::to_string(kProtocolVersion),
                events);
  }
  answered_ = true;
  events.push_back({.kind = ClientEvent::Kind::kWelcomed});
}

void ClientSession::TakeFrame(const Frame& frame, std::vector<ClientEvent>& events) {
  if (!answered_) return TakeAnswer(frame, events);
  switch (frame.type) {
    case Type::kScreen:
    case Type::kCells:
      if (!ApplyScreenUpdate(frame, model_)) return Fail(kDamagedScreen, events);
      // Changes alone do not count as pictured; a whole screen must have come.
      pictured_ = pictured_ || frame.type == Type::kScreen;
      // The event carries no cells. Several updates in one Take leave Screen() at the last of
      // them.
      events.push_back({.kind = ClientEvent::Kind::kPicture});
      return;
    case Type::kShellStart:
      inShell_ = true;
      events.push_back({.kind = ClientEvent::Kind::kShellStart});
      return;
    case Type::kShellOutput:  // raw bytes for a terminal: only from a shell started for this client
      if (inShell_) events.push_back({.kind = ClientEvent::Kind::kShellOutput, .bytes = frame.payload});
      return;
    case Type::kShellEnd:
      if (!inShell_) return;
      inShell_ = false;
      events.push_back({.kind = ClientEvent::Kind::kShellEnd});
      return;
    case Type::kCallEnded:
      // inShell_ is left as it stands, so InShell() may still be true after the call ended inside
      // a shell.
      callEnded_ = true;
      over_ = true;
      events.push_back({.kind = ClientEvent::Kind::kCallEnded, .bytes = frame.payload});
      return;
    default:
      return;  // nothing else concerns a client outside the shell
  }
}

}  // namespace vorn::attach
