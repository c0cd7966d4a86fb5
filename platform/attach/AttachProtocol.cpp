/*
 * Turns messages into wire frames and back. Senders build a payload and hand it to AppendFrame,
 * which adds the header and appends to the caller's text, so several frames can queue in one
 * buffer. On the other side FrameDecoder cuts the byte stream into frames, checking just type and
 * length, and the reader for a type then checks the payload. A cells frame holds differences, so
 * the receiver's model must match the one the sender passed as `sent`.
 */
#include "platform/attach/AttachProtocol.h"

#include <algorithm>
#include <cstring>

namespace vorn::attach {
namespace {

constexpr size_t kCursorBytes = 2;
constexpr size_t kRunHeaderBytes = 4;
// Unchanged cells between two changed ones that are sent rather than starting
// a new run: a run header costs as much as two cells.
constexpr int kRunGapCells = 2;
// The decoder's buffer is compacted once this much of it has been read.
constexpr size_t kCompactAfterBytes = 4 * kMaxPayloadBytes;

// Both ranges are tested by their ends, so a type added outside them is refused until an end
// moves. 23 passes although no enumerator has it, and it is left to the readers' own type checks.
bool KnownType(uint8_t type) {
  return (type >= static_cast<uint8_t>(Type::kHello) && type <= static_cast<uint8_t>(Type::kLeaving)) ||
         (type >= static_cast<uint8_t>(Type::kWelcome) && type <= static_cast<uint8_t>(Type::kListing));
}

void AppendU16(int value, Text& out) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// The casts to uint8_t keep a byte of 0x80 or more from entering as a negative char: 01 F4 reads
// as 500. The caller must have checked that at + 1 lies inside.
int U16At(TextView bytes, size_t at) {
  return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
}

void AppendI32(int32_t value, Text& out) {
  const auto bits = static_cast<uint32_t>(value);
  AppendU16(static_cast<int>(bits >> 16), out);
  AppendU16(static_cast<int>(bits & 0xFFFF), out);
}

int32_t I32At(TextView bytes, size_t at) {
  // The high half is widened to unsigned before the shift, since a half of 0x8000 or more would
  // overflow an int. FF FF FF FF comes back as -1.
  return static_cast<int32_t>((static_cast<uint32_t>(U16At(bytes, at)) << 16) | static_cast<uint32_t>(U16At(bytes, at + 2)));
}

// The fixed front of a listing: place, watchers, three 32-bit minute counts and the node's length,
// 15 bytes, so the node's length sits at index 14.
constexpr size_t kListingHeadBytes = 1 + 1 + 4 + 4 + 4 + 1;

bool SameCell(const VideoBuffer& a, const VideoBuffer& b, int cell) {
  return a.bytes[2 * cell] == b.bytes[2 * cell] && a.bytes[2 * cell + 1] == b.bytes[2 * cell + 1];
}

void AppendCursor(const ScreenModel& model, Text& out) {
  // Held on the page because ReadCursor refuses a position outside it, which would cost the
  // receiver the whole update.
  out += static_cast<char>(std::clamp(model.cursorRow, 0, kScreenRows - 1));
  out += static_cast<char>(std::clamp(model.cursorColumn, 0, kScreenColumns - 1));
}

void AppendCells(const VideoBuffer& video, int first, int count, Text& out) {
  out.append(reinterpret_cast<const char*>(video.bytes.data()) + 2 * first, 2 * static_cast<size_t>(count));
}

// The changed cells of `now` against `sent` as runs, after the cursor.
Text ChangedCells(const ScreenModel& sent, const ScreenModel& now) {
  Text payload;
  AppendCursor(now, payload);
  for (int cell = 0; cell < kCellCount;) {
    if (SameCell(sent.video, now.video, cell)) {
      ++cell;
      continue;
    }
    int end = cell + 1;  // one past the run's last changed cell
    // Each changed cell found moves `end`, and with it the reach of the search. With cells 5 and 8
    // changed, the two between are sent too and one run of 4 starts at 5; with 5 and 9 changed,
    // the gap of three ends the run after 5 and a second header is cheaper.
    for (int next = end; next < kCellCount && next <= end + kRunGapCells; ++next) {
      if (!SameCell(sent.video, now.video, next)) end = next + 1;
    }
    AppendU16(cell, payload);
    AppendU16(end - cell, payload);
    AppendCells(now.video, cell, end - cell, payload);
    cell = end;
  }
  return payload;
}

bool ReadCursor(TextView payload, ScreenModel& model) {
  if (payload.size() < kCursorBytes) return false;
  const int row = static_cast<uint8_t>(payload[0]);
  const int column = static_cast<uint8_t>(payload[1]);
  if (row >= kScreenRows || column >= kScreenColumns) return false;
  model.cursorRow = row;
  model.cursorColumn = column;
  return true;
}

bool ApplyRuns(TextView runs, VideoBuffer& video) {
  for (size_t at = 0; at < runs.size();) {
    if (runs.size() - at < kRunHeaderBytes) return false;
    const int first = U16At(runs, at);
    const int count = U16At(runs, at + 2);
    at += kRunHeaderBytes;
    // Checked before the copy, so no run writes past the last cell or reads past the payload. An
    // empty run is refused, as ChangedCells never makes one. Runs before a bad one are already
    // written by then, so the caller must pass a copy it can drop.
    if (count == 0 || first + count > kCellCount || runs.size() - at < 2 * static_cast<size_t>(count)) return false;
    std::memcpy(video.bytes.data() + 2 * first, runs.data() + at, 2 * static_cast<size_t>(count));
    at += 2 * static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

void FrameDecoder::Feed(TextView bytes) {
  if (broken_) return;
  // Erasing moves the unread rest to the front, so it waits until 32768 bytes have been read
  // instead of happening for each frame.
  if (read_ >= kCompactAfterBytes) {
    buffer_.erase(0, read_);
    read_ = 0;
  }
  buffer_ += bytes;
}

std::optional<Frame> FrameDecoder::Next() {
  if (broken_ || Buffered() < kHeaderBytes) return std::nullopt;
  const TextView rest = TextView(buffer_).substr(read_);
  const uint8_t type = static_cast<uint8_t>(rest[0]);
  const size_t length = static_cast<size_t>(U16At(rest, 1));
  // Judged from the header alone, before the payload arrives, so a bad length never makes the
  // decoder wait for or store that much. Frames ahead of the bad header have already been handed
  // out.
  if (!KnownType(type) || length > kMaxPayloadBytes) {
    broken_ = true;
    buffer_.clear();
    read_ = 0;
    return std::nullopt;
  }
  if (rest.size() < kHeaderBytes + length) return std::nullopt;
  Frame frame{static_cast<Type>(type), Text(rest.substr(kHeaderBytes, length))};
  read_ += kHeaderBytes + length;
  return frame;
}

// The length is not checked here: a payload above kMaxPayloadBytes would make the receiving
// decoder break the stream, so callers keep within it.
void AppendFrame(Type type, TextView payload, Text& out) {
  out += static_cast<char>(type);
  AppendU16(static_cast<int>(payload.size()), out);
  out += payload;
}

void AppendHello(Type helloWelcomeOrWho, Text& out) {
  Text payload(kMagic);
  payload += static_cast<char>(kProtocolVersion);
  AppendFrame(helloWelcomeOrWho, payload, out);
}

void AppendHelloWithTerminal(uint8_t colours, Text& out) {
  Text payload(kMagic);
  payload += static_cast<char>(kProtocolVersion);
  payload += static_cast<char>(colours);
  AppendFrame(Type::kHello, payload, out);
}

void AppendKey(KeyMessage key, Text& out) {
  Text payload;
  AppendU16(static_cast<uint16_t>(key.value), payload);
  payload += static_cast<char>(key.alt ? 1 : 0);
  AppendFrame(Type::kKey, payload, out);
}

void AppendWindowSize(WindowSize size, Text& out) {
  Text payload;
  AppendU16(std::clamp(size.rows, 1, kMaxWindowSide), payload);
  AppendU16(std::clamp(size.columns, 1, kMaxWindowSide), payload);
  AppendFrame(Type::kWindowSize, payload, out);
}

void AppendShellBytes(Type shellInputOrOutput, TextView bytes, Text& out) {
  // 20000 bytes go out as frames of 8192, 8192 and 3616; empty input makes no frame.
  for (size_t at = 0; at < bytes.size(); at += kMaxPayloadBytes) {
    AppendFrame(shellInputOrOutput, bytes.substr(at, kMaxPayloadBytes), out);
  }
}

void AppendCallEnded(TextView how, Text& out) { AppendFrame(Type::kCallEnded, how.substr(0, kMaxNoticeBytes), out); }

void AppendListing(const CallListing& listing, Text& out) {
  const TextView node = TextView(listing.node).substr(0, kMaxListingText);
  Text payload;
  payload += static_cast<char>(listing.place);
  payload += static_cast<char>(std::clamp(listing.watchers, 0, 255));
  AppendI32(listing.minutesLeft, payload);
  AppendI32(listing.minutesOn, payload);
  AppendI32(listing.minutesIdle, payload);
  payload += static_cast<char>(node.size());
  payload += node;
  const TextView terminal = TextView(listing.terminal).substr(0, kMaxListingText);
  payload += static_cast<char>(terminal.size());
  payload += terminal;
  payload += TextView(listing.caller).substr(0, kMaxListingText);
  AppendFrame(Type::kListing, payload, out);
}

void AppendScreenUpdate(const ScreenModel& sent, const ScreenModel& now, bool whole, Text& out) {
  if (!whole) {
    const Text changed = ChangedCells(sent, now);
    // A whole screen takes 4002 bytes. If every cell changed, the single run would take 4006 with
    // its header, so the whole screen goes instead. If nothing changed, a cells frame with the
    // cursor alone is still sent.
    if (changed.size() < kCursorBytes + 2 * static_cast<size_t>(kCellCount)) {
      AppendFrame(Type::kCells, changed, out);
      return;
    }
  }
  Text payload;
  AppendCursor(now, payload);
  AppendCells(now.video, 0, kCellCount, payload);
  AppendFrame(Type::kScreen, payload, out);
}

std::optional<uint8_t> HelloVersion(const Frame& frame) {
  if (frame.type != Type::kHello && frame.type != Type::kWelcome && frame.type != Type::kWho) return std::nullopt;
  const size_t size = frame.payload.size();
  // One extra byte, the colour count, is allowed in a kHello only; a welcome or a who request must
  // end at the version. The version is returned as read, for the caller to compare.
  const bool withColours = frame.type == Type::kHello && size == kMagic.size() + 2;
  if ((size != kMagic.size() + 1 && !withColours) || !frame.payload.starts_with(kMagic)) return std::nullopt;
  return static_cast<uint8_t>(frame.payload[kMagic.size()]);
}

std::optional<uint8_t> HelloColours(const Frame& frame) {
  if (!HelloVersion(frame) || frame.payload.size() != kMagic.size() + 2) return std::nullopt;
  return static_cast<uint8_t>(frame.payload.back());
}

std::optional<CallListing> ListingOf(const Frame& frame) {
  const TextView payload = frame.payload;
  if (frame.type != Type::kListing || payload.size() < kListingHeadBytes) return std::nullopt;
  const auto place = static_cast<uint8_t>(payload[0]);
  const size_t nodeBytes = static_cast<uint8_t>(payload[kListingHeadBytes - 1]);
  // Where the terminal's text starts, one past its length byte. A node of 3 bytes fills 15 to 17,
  // the length is at 18 and the text begins at 19.
  const size_t terminalAt = kListingHeadBytes + nodeBytes + 1;
  if (place > static_cast<uint8_t>(CallPlace::kShell) || nodeBytes > kMaxListingText || payload.size() < terminalAt) {
    return std::nullopt;
  }
  const size_t terminalBytes = static_cast<uint8_t>(payload[terminalAt - 1]);
  // The caller's name has no length of its own: it is whatever follows the terminal, so the
  // remainder is bounded here. The size test comes first to keep the subtraction from wrapping.
  if (terminalBytes > kMaxListingText || payload.size() < terminalAt + terminalBytes ||
      payload.size() - terminalAt - terminalBytes > kMaxListingText) {
    return std::nullopt;
  }
  CallListing listing;
  listing.place = static_cast<CallPlace>(place);
  listing.watchers = static_cast<uint8_t>(payload[1]);
  listing.minutesLeft = I32At(payload, 2);
  listing.minutesOn = I32At(payload, 6);
  listing.minutesIdle = I32At(payload, 10);
  listing.node = Text(payload.substr(kListingHeadBytes, nodeBytes));
  listing.terminal = Text(payload.substr(terminalAt, terminalBytes));
  listing.caller = Text(payload.substr(terminalAt + terminalBytes));
  return listing;
}

std::optional<KeyMessage> KeyOf(const Frame& frame) {
  if (frame.type != Type::kKey || frame.payload.size() != 3) return std::nullopt;
  const uint8_t alt = static_cast<uint8_t>(frame.payload[2]);
  if (alt > 1) return std::nullopt;
  return KeyMessage{static_cast<int16_t>(static_cast<uint16_t>(U16At(frame.payload, 0))), alt == 1};
}

std::optional<WindowSize> WindowSizeOf(const Frame& frame) {
  if (frame.type != Type::kWindowSize || frame.payload.size() != 4) return std::nullopt;
  const WindowSize size{U16At(frame.payload, 0), U16At(frame.payload, 2)};
  // AppendWindowSize clamps to this same range, so a size outside it did not come from that
  // function and is refused rather than adjusted.
  if (size.rows < 1 || size.columns < 1 || size.rows > kMaxWindowSide || size.columns > kMaxWindowSide) {
    return std::nullopt;
  }
  return size;
}

bool ApplyScreenUpdate(const Frame& frame, ScreenModel& model) {
  // All changes go into this copy, so a fault found after some runs were applied leaves the
  // caller's model as it was.
  ScreenModel updated = model;
  const TextView payload = frame.payload;
  if (!ReadCursor(payload, updated)) return false;
  const TextView cells = payload.substr(kCursorBytes);
  if (frame.type == Type::kScreen) {
    if (cells.size() != 2 * static_cast<size_t>(kCellCount)) return false;
    std::memcpy(updated.video.bytes.data(), cells.data(), cells.size());
  } else if (frame.type != Type::kCells || !ApplyRuns(cells, updated.video)) {
    return false;
  }
  model = updated;
  return true;
}

}  // namespace vorn::attach
