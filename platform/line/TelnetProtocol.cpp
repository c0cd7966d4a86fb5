#include "platform/line/TelnetProtocol.h"

namespace vorn {
namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSubnegotiationBegin = 250;
constexpr uint8_t kSubnegotiationEnd = 240;
// The commands run from EOF (236) up to IAC; a byte below follows no IAC
// in telnet.
constexpr uint8_t kLowestCommand = 236;

constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kWindowSize = 31;
constexpr uint8_t kIs = 0;    // TTYPE: the name follows
constexpr uint8_t kSend = 1;  // TTYPE: send your name

// A subnegotiation that runs this long without its end is taken as ended,
// so a broken client cannot swallow every later key.
constexpr uint16_t kMostSubnegotiationBytes = 512;
constexpr size_t kLongestTerminalType = 40;
// Kept of a subnegotiation: the option, IS and one byte more than the
// longest name, so a longer one is seen to be too long.
constexpr size_t kMostKeptSubnegotiationBytes = 2 + kLongestTerminalType + 1;
constexpr int kLargestWindowSide = 999;

// A client that keeps refusing is let be after this many offers more, so
// that no two ends can loop.
constexpr uint8_t kMostRepeatedOffers = 4;

bool WeMayEnable(uint8_t option) { return option == kEcho || option == kSuppressGoAhead; }

void AppendCommand(uint8_t verb, uint8_t option, Text& out) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

void AppendTerminalTypeRequest(Text& out) {
  for (const uint8_t byte : {kIac, kSubnegotiationBegin, kTerminalType, kSend, kIac, kSubnegotiationEnd}) {
    out += static_cast<char>(byte);
  }
}

bool IsNameByte(char c) {
  const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return letterOrDigit || c == '-' || c == '_' || c == '.' || c == '+' || c == '/';
}

// The name lower-cased; empty when it is none.
Text TerminalName(TextView told) {
  if (told.empty() || told.size() > kLongestTerminalType) return {};
  Text name;
  for (const char c : told) {
    if (!IsNameByte(c)) return {};
    name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

int SideAt(TextView told, size_t at) {
  return static_cast<uint8_t>(told[at]) * 256 + static_cast<uint8_t>(told[at + 1]);
}

}  // namespace

Text TelnetProtocol::Open() {
  Text offers;
  for (const uint8_t option : {kEcho, kSuppressGoAhead}) {
    ours_[option] = OptionState::kWantYes;
    AppendCommand(kWill, option, offers);
  }
  theirs_[kSuppressGoAhead] = OptionState::kWantYes;
  AppendCommand(kDo, kSuppressGoAhead, offers);
  return offers;
}

Text TelnetProtocol::Ask() {
  if (asked_) return {};
  asked_ = true;
  Text questions;
  for (const uint8_t option : {kTerminalType, kWindowSize}) {
    theirs_[option] = OptionState::kWantYes;
    AppendCommand(kDo, option, questions);
  }
  AppendTerminalTypeRequest(questions);
  return questions;
}

// An option the client refused will tell nothing.
bool TelnetProtocol::AwaitsAnswers() const {
  const bool typeToCome = theirs_[kTerminalType] != OptionState::kNo && !typeTold_;
  const bool windowToCome = theirs_[kWindowSize] != OptionState::kNo && !windowTold_;
  return asked_ && (typeToCome || windowToCome);
}

void TelnetProtocol::Report(LineReport& report) const {
  report.terminalType = terminalType_;
  report.window = window_;
}

void TelnetProtocol::Decode(TextView received, Text& data, Text& replies) {
  for (size_t at = 0; at < received.size();) {
    if (phase_ == Phase::kData) {
      at = TakeData(received, at, data);
    } else {
      TakeProtocolByte(static_cast<uint8_t>(received[at++]), data, replies);
    }
  }
}

// A run of data goes over in one piece, up to the next IAC; gives where the
// run ended.
size_t TelnetProtocol::TakeData(TextView received, size_t at, Text& data) {
  const size_t command = received.find(static_cast<char>(kIac), at);
  if (command == TextView::npos) {
    data.append(received.substr(at));
    return received.size();
  }
  data.append(received.substr(at, command - at));
  phase_ = Phase::kCommand;
  return command + 1;
}

void TelnetProtocol::TakeProtocolByte(uint8_t byte, Text& data, Text& replies) {
  switch (phase_) {
    case Phase::kCommand: TakeByteAfterIac(byte, data); break;
    case Phase::kOption:
      phase_ = Phase::kData;
      Negotiate(verb_, byte, replies);
      break;
    case Phase::kSubnegotiation:
      if (!SubnegotiationGoesOn()) break;
      if (byte == kIac) {
        phase_ = Phase::kSubnegotiationCommand;
      } else {
        KeepSubnegotiationByte(byte);
      }
      break;
    case Phase::kSubnegotiationCommand:
      if (byte == kSubnegotiationEnd) {
        phase_ = Phase::kData;
        TakeSubnegotiation();
      } else if (byte == kIac) {
        if (!SubnegotiationGoesOn()) break;
        phase_ = Phase::kSubnegotiation;  // a doubled 255 inside it
        KeepSubnegotiationByte(kIac);
      } else {
        TakeCommand(byte, data);  // the subnegotiation ended without its end mark
      }
      break;
    case Phase::kData: break;
  }
}

// After IAC in data, a byte that is no command was sent by a client that
// does not double a data 255: both are data, so an ESC after it still
// starts the caller's key.
void TelnetProtocol::TakeByteAfterIac(uint8_t byte, Text& data) {
  if (byte >= kLowestCommand) {
    TakeCommand(byte, data);
    return;
  }
  phase_ = Phase::kData;
  data += static_cast<char>(kIac);
  data += static_cast<char>(byte);
}

// After IAC: a data 255, the start of a negotiation or subnegotiation, or a
// command that asks nothing of the door (NOP, BREAK, IP, AYT, GA, ...).
void TelnetProtocol::TakeCommand(uint8_t command, Text& data) {
  phase_ = Phase::kData;
  if (command == kIac) {
    data += static_cast<char>(kIac);
  } else if (command == kSubnegotiationBegin) {
    phase_ = Phase::kSubnegotiation;
    subnegotiationLength_ = 0;
    subnegotiation_.clear();
  } else if (command >= kWill) {
    verb_ = command;
    phase_ = Phase::kOption;
  }
}

// Counts one byte of a subnegotiation; past the most, the rest is data again.
bool TelnetProtocol::SubnegotiationGoesOn() {
  if (++subnegotiationLength_ <= kMostSubnegotiationBytes) return true;
  phase_ = Phase::kData;
  return false;
}

void TelnetProtocol::KeepSubnegotiationByte(uint8_t byte) {
  if (subnegotiation_.size() < kMostKeptSubnegotiationBytes) subnegotiation_ += static_cast<char>(byte);
}

// Only an option asked for and not refused is read.
void TelnetProtocol::TakeSubnegotiation() {
  if (subnegotiation_.empty()) return;
  const auto option = static_cast<uint8_t>(subnegotiation_[0]);
  if (!asked_ || theirs_[option] == OptionState::kNo) return;
  const TextView told = TextView(subnegotiation_).substr(1);
  if (option == kTerminalType) TakeTerminalType(told);
  if (option == kWindowSize) TakeWindowSize(told);
}

// IS and the name; the first name told is the one the client prefers.
void TelnetProtocol::TakeTerminalType(TextView told) {
  if (typeTold_ || told.empty() || static_cast<uint8_t>(told[0]) != kIs) return;
  typeTold_ = true;
  terminalType_ = TerminalName(told.substr(1));
}

// Width and height, two bytes each; a side of 0 is unknown, and one past
// the largest is no window of ours to draw for. A later size replaces it.
void TelnetProtocol::TakeWindowSize(TextView told) {
  windowTold_ = true;
  if (told.size() != 4) return;
  const int columns = SideAt(told, 0);
  const int rows = SideAt(told, 2);
  if (columns < 1 || rows < 1 || columns > kLargestWindowSide || rows > kLargestWindowSide) return;
  window_ = CursorReport{rows, columns};
}

bool TelnetProtocol::TheyMayEnable(uint8_t option) const {
  return option == kSuppressGoAhead || (asked_ && (option == kTerminalType || option == kWindowSize));
}

void TelnetProtocol::Negotiate(uint8_t verb, uint8_t option, Text& replies) {
  switch (verb) {
    case kDo: Answer(ours_[option], WeMayEnable(option), kWill, kWont, option, replies); break;
    case kDont: {
      const bool wasOn = ours_[option] == OptionState::kYes;
      Withdraw(ours_[option], kWont, option, replies);
      if (wasOn && WeMayEnable(option)) OfferAgain(option, replies);
      break;
    }
    case kWill: {
      const bool wasOff = theirs_[option] == OptionState::kNo;
      Answer(theirs_[option], TheyMayEnable(option), kDo, kDont, option, replies);
      const bool typeAgreed = option == kTerminalType && wasOff && theirs_[option] == OptionState::kYes;
      if (typeAgreed) AppendTerminalTypeRequest(replies);  // a client that turns it on itself is asked for the name
      break;
    }
    default: Withdraw(theirs_[option], kDont, option, replies); break;  // WONT
  }
}

// The door's echo and character mode are what the caller needs to see each
// key once: a client that turns them off (switched to line mode) is agreed
// with, as it must be, and offered them again. A refusal of the first offer
// is taken as it is.
void TelnetProtocol::OfferAgain(uint8_t option, Text& replies) {
  if (offersRepeated_ >= kMostRepeatedOffers) return;
  ++offersRepeated_;
  ours_[option] = OptionState::kWantYes;
  AppendCommand(kWill, option, replies);
}

// A request to enable: the answer to our own offer is taken silently, a
// request for what is already on is not answered, any other is agreed to or
// refused.
void TelnetProtocol::Answer(OptionState& state, bool allowed, uint8_t yes, uint8_t no, uint8_t option,
                            Text& replies) {
  if (state == OptionState::kNo) {
    if (allowed) state = OptionState::kYes;
    AppendCommand(allowed ? yes : no, option, replies);
  } else {
    state = OptionState::kYes;
  }
}

// A request to disable is always agreed to; it is answered only when the
// option was on, as a refusal of our offer needs no answer.
void TelnetProtocol::Withdraw(OptionState& state, uint8_t no, uint8_t option, Text& replies) {
  if (state == OptionState::kYes) AppendCommand(no, option, replies);
  state = OptionState::kNo;
}

void TelnetProtocol::Encode(TextView data, Text& out) {
  for (size_t at = 0; at < data.size();) {
    const size_t iac = data.find(static_cast<char>(kIac), at);
    if (iac == TextView::npos) {
      out.append(data.substr(at));
      return;
    }
    out.append(data.substr(at, iac + 1 - at));
    out += static_cast<char>(kIac);
    at = iac + 1;
  }
}

}  // namespace vorn
