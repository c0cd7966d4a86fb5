// platform/attach/: the attached console's protocol, pure.
//
// The attached console's protocol between the door and `vornsign --attach`:
// frames of a type byte, a two-byte big-endian payload length and the
// payload. The door sends the console's cell buffer (a whole screen on
// attach, then only the cells that changed) and the shell's output; the
// client sends keys as the PC keyboard gives them, and its bytes and window
// size while the sysop's shell runs. A connection that asks who is on
// (`vornsign --who`) sends a who frame instead of a hello and gets the
// call's listing back, then the door closes it: it never takes a watcher's
// place. A client may pass its terminal with its hello, saying how many
// colours it shows (platform/posix/attach/PassedTerminal.h): the door then
// draws the picture and the shell's output on that terminal itself, as on
// its own console, and sends no screen frames; before the client gives its
// terminal back it says it is leaving and waits for the door to let it go.
// Pure encoding and decoding, no I/O:
// every length is bounded, and a frame that breaks a rule marks the stream
// as broken for the receiver to drop.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/VideoBuffer.h"

namespace vorn::attach {

inline constexpr uint8_t kProtocolVersion = 3;
inline constexpr TextView kMagic = "VORN";  // opens every hello, so a stray connection is told apart
inline constexpr size_t kHeaderBytes = 3;
inline constexpr size_t kMaxPayloadBytes = 8192;
inline constexpr size_t kMaxNoticeBytes = 160;  // the call-end text
inline constexpr int kMaxWindowSide = 1000;     // rows or columns of a client's terminal
inline constexpr int kCellCount = kScreenRows * kScreenColumns;

enum class Type : uint8_t {
  // client to door
  kHello = 1,       // magic, version
  kKey = 2,         // key value (signed 16-bit), Alt flag (0 or 1)
  kShellInput = 3,  // the sysop's bytes for the shell
  kWindowSize = 4,  // rows, columns (16-bit each)
  kWho = 5,         // magic, version: the call's listing, instead of attaching
  kLeaving = 6,     // the terminal is taken back: the door stops drawing on it and lets the client go
  // door to client
  kWelcome = 16,      // magic, version
  kScreen = 17,       // cursor row, cursor column (0-based), then every cell
  kCells = 18,        // cursor row, cursor column, then runs: first cell, count (16-bit each), the cells
  kShellStart = 19,   // the shell runs: show its output, send the terminal's bytes
  kShellOutput = 20,  // bytes to write to the terminal as they are
  kShellEnd = 21,     // the shell ended: the screen comes next
  kCallEnded = 22,    // how the call ended (CP437 text)
  kListing = 24,      // the answer to kWho: see CallListing (23 was version 2's, without the idle minutes)
};

inline constexpr size_t kMaxListingText = 80;  // of the node and of the caller's name

struct Frame {
  Type type;
  Text payload;
};

// Collects a byte stream into frames. A length beyond kMaxPayloadBytes or an
// unknown type breaks the stream for good.
class FrameDecoder {
 public:
  void Feed(TextView bytes);
  std::optional<Frame> Next();
  bool Broken() const { return broken_; }
  size_t Buffered() const { return buffer_.size() - read_; }

 private:
  Text buffer_;
  size_t read_ = 0;
  bool broken_ = false;
};

struct KeyMessage {
  int16_t value;
  bool alt;
};

struct WindowSize {
  int rows;
  int columns;
};

// One call as `vornsign --who` lists it. On the wire: the place, the
// watchers (one byte each), the minutes left, on and since the caller's last
// key (signed 32-bit each), the node's length (one byte), the node, the
// caller's terminal's length (one byte) and what the line was settled on
// ("vt utf8 80x24"), then the
// caller's name (CP437).
struct CallListing {
  Text node;
  Text caller;
  CallPlace place = CallPlace::kTitle;
  int32_t minutesLeft = 0;
  int32_t minutesOn = 0;
  int watchers = 0;
  int32_t minutesIdle = 0;
  Text terminal;  // empty until the line is settled

  bool operator==(const CallListing&) const = default;
};

// The client's picture of the console: cells and cursor.
struct ScreenModel {
  VideoBuffer video;
  int cursorRow = 0;
  int cursorColumn = 0;
};

void AppendFrame(Type type, TextView payload, Text& out);
void AppendHello(Type helloWelcomeOrWho, Text& out);
// A hello that passes the client's terminal, which shows `colours` colours.
void AppendHelloWithTerminal(uint8_t colours, Text& out);
void AppendKey(KeyMessage key, Text& out);
void AppendWindowSize(WindowSize size, Text& out);
void AppendShellBytes(Type shellInputOrOutput, TextView bytes, Text& out);  // split into frames as needed
void AppendCallEnded(TextView how, Text& out);                              // cut to kMaxNoticeBytes
void AppendListing(const CallListing& listing, Text& out);  // texts cut to kMaxListingText
// What brings a client from `sent` to `now`: the changed cells, or the whole
// screen when that is shorter or `whole` is asked for.
void AppendScreenUpdate(const ScreenModel& sent, const ScreenModel& now, bool whole, Text& out);

// Readers of payloads: none when the payload breaks its type's rules.
std::optional<uint8_t> HelloVersion(const Frame& frame);  // kHello, kWelcome or kWho with the magic
std::optional<uint8_t> HelloColours(const Frame& frame);  // of a hello that passes a terminal
std::optional<CallListing> ListingOf(const Frame& frame);
std::optional<KeyMessage> KeyOf(const Frame& frame);
std::optional<WindowSize> WindowSizeOf(const Frame& frame);
// Applies a kScreen or kCells frame; false (the model untouched) when malformed.
bool ApplyScreenUpdate(const Frame& frame, ScreenModel& model);

}  // namespace vorn::attach
