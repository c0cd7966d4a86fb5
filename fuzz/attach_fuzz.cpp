// Arbitrary bytes as an attached console's stream: the decoder must end, keep
// every frame within its bounds, give the same frames however the bytes are
// split, every screen update it accepts must be one the encoder can
// reproduce from the copy before it, and every call listing it accepts must
// be one the encoder writes the same way. A client's session, after a
// welcome, makes the same events and the same copy of the cells however the
// bytes are split, and ends with its first fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/attach/AttachProtocol.h"
#include "platform/attach/ClientSession.h"

namespace {

using namespace vorn::attach;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<Frame> Decode(vorn::TextView bytes, size_t piece, bool& broken) {
  FrameDecoder decoder;
  std::vector<Frame> frames;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece));
    while (auto frame = decoder.Next()) frames.push_back(*frame);
  }
  broken = decoder.Broken();
  return frames;
}

void CheckScreenUpdate(const Frame& frame, ScreenModel& model) {
  const ScreenModel before = model;
  if (!ApplyScreenUpdate(frame, model)) {
    Require(model.video.bytes == before.video.bytes);
    return;
  }
  vorn::Text again;
  AppendScreenUpdate(before, model, false, again);
  FrameDecoder decoder;
  decoder.Feed(again);
  const auto reencoded = decoder.Next();
  ScreenModel copy = before;
  Require(reencoded && ApplyScreenUpdate(*reencoded, copy));
  Require(copy.video.bytes == model.video.bytes && copy.cursorRow == model.cursorRow &&
          copy.cursorColumn == model.cursorColumn);
}

// The events of a watching client's session fed `bytes` after a welcome, `piece` bytes at a time.
std::vector<ClientEvent> SessionEvents(vorn::TextView bytes, size_t piece, ScreenModel& copy) {
  ClientSession session(Asking::kWatch);
  std::vector<ClientEvent> events;
  vorn::Text welcome;
  AppendHello(Type::kWelcome, welcome);
  session.Take(welcome, events);
  for (size_t at = 0; at < bytes.size(); at += piece) session.Take(bytes.substr(at, piece), events);
  copy = session.Screen();
  return events;
}

void CheckSession(vorn::TextView bytes) {
  ScreenModel whole, split;
  const std::vector<ClientEvent> events = SessionEvents(bytes, bytes.size() + 1, whole);
  Require(events == SessionEvents(bytes, 3, split) && whole.video.bytes == split.video.bytes);
  for (size_t i = 0; i + 1 < events.size(); ++i) Require(events[i].kind != ClientEvent::Kind::kFailed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vorn::TextView bytes(reinterpret_cast<const char*>(data), size);
  bool brokenWhole = false, brokenSplit = false;
  const std::vector<Frame> whole = Decode(bytes, bytes.size() + 1, brokenWhole);
  const std::vector<Frame> split = Decode(bytes, 3, brokenSplit);
  Require(whole.size() == split.size() && brokenWhole == brokenSplit);

  ScreenModel model;
  for (size_t i = 0; i < whole.size(); ++i) {
    const Frame& frame = whole[i];
    Require(frame.payload.size() <= kMaxPayloadBytes);
    Require(frame.type == split[i].type && frame.payload == split[i].payload);
    if (const auto key = KeyOf(frame)) {
      vorn::Text out;
      AppendKey(*key, out);
      Require(out.substr(kHeaderBytes) == frame.payload);
    }
    if (const auto window = WindowSizeOf(frame)) {
      Require(window->rows >= 1 && window->rows <= kMaxWindowSide && window->columns >= 1 &&
              window->columns <= kMaxWindowSide);
    }
    if (const auto listing = ListingOf(frame)) {
      Require(listing->node.size() <= kMaxListingText && listing->caller.size() <= kMaxListingText &&
              listing->terminal.size() <= kMaxListingText);
      vorn::Text out;
      AppendListing(*listing, out);
      Require(out.substr(kHeaderBytes) == frame.payload);
    }
    HelloVersion(frame);
    HelloColours(frame);
    CheckScreenUpdate(frame, model);
  }
  CheckSession(bytes);
  return 0;
}
