// The telnet protocol on the caller's line, as a pure state machine: bytes
// received in, the caller's data and the door's answers out, no I/O.
// The door offers to echo and to suppress go-ahead and asks the client to
// suppress go-ahead, which turns a line-mode client to character mode. On a
// line whose layers are left to the caller's terminal it also asks (Ask)
// for the terminal's type (TTYPE, its request for the name sent along, so
// the name comes within one round trip) and its window size (NAWS), and
// reports what it is told: a type only as a name (letters, digits and
// - _ . + /, at most 40, lower-cased), the first one told; a window only
// with both sides from 1 to 999. Anything else told is consumed and
// ignored. It agrees to those and refuses every other option; it answers only requests
// that would change an option's state, never an answer, so no two ends can
// loop, except that it offers echo and go-ahead suppression once more when
// a client turns them off after agreeing (a client switched to line mode
// echoes every key itself besides the door's echo), a few times at most.
// Commands (BREAK, AYT, IP, ...) are consumed and do nothing,
// subnegotiations are consumed whole (the first bytes of each kept, to read
// the ones asked for), and IAC IAC is the data byte 255; all
// of it also when split across reads. An IAC before a byte that is no
// command is a data 255 its client did not double.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/line/LineLayer.h"
#include "platform/Text.h"

namespace vorn {

class TelnetProtocol : public LineLayer {
 public:
  // The offers that open the session: the first bytes on the line.
  Text Open() override;

  // Bytes from the caller: data appended to `data`, answers to `replies`.
  void Decode(TextView received, Text& data, Text& replies) override;

  // Data for the caller, every 255 doubled.
  void Encode(TextView data, Text& out) override;

  bool DecodesEverything() const override { return true; }

  // The requests for the terminal's type and window size.
  Text Ask() override;
  bool AwaitsAnswers() const override;
  void Report(LineReport& report) const override;

 private:
  enum class Phase : uint8_t { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationCommand };
  // One side of one option: off, on, or offered by us and not yet answered.
  enum class OptionState : uint8_t { kNo, kYes, kWantYes };

  size_t TakeData(TextView received, size_t at, Text& data);
  void TakeProtocolByte(uint8_t byte, Text& data, Text& replies);
  void TakeByteAfterIac(uint8_t byte, Text& data);
  void TakeCommand(uint8_t command, Text& data);
  bool SubnegotiationGoesOn();
  void KeepSubnegotiationByte(uint8_t byte);
  void TakeSubnegotiation();
  void TakeTerminalType(TextView told);
  void TakeWindowSize(TextView told);
  bool TheyMayEnable(uint8_t option) const;
  void Negotiate(uint8_t verb, uint8_t option, Text& replies);
  void OfferAgain(uint8_t option, Text& replies);
  static void Answer(OptionState& state, bool allowed, uint8_t yes, uint8_t no, uint8_t option, Text& replies);
  static void Withdraw(OptionState& state, uint8_t no, uint8_t option, Text& replies);

  Phase phase_ = Phase::kData;
  uint8_t verb_ = 0;                  // WILL, WONT, DO or DONT awaiting its option
  uint16_t subnegotiationLength_ = 0;
  Text subnegotiation_;               // its option and first bytes, 255s undoubled
  uint8_t offersRepeated_ = 0;
  bool asked_ = false;                // for the terminal's type and window size
  bool typeTold_ = false;
  bool windowTold_ = false;
  Text terminalType_;
  std::optional<CursorReport> window_;
  std::array<OptionState, 256> ours_{};    // what we do: answered by the client's DO and DONT
  std::array<OptionState, 256> theirs_{};  // what the client does: its WILL and WONT
};

}  // namespace vorn
