// Arbitrary bytes as an attached console's stream: the decoder must end, keep
// every frame within its bounds, give the same frames however the bytes are
// split, every screen update it accepts must be one the encoder can
// reproduce from the copy before it, and every call listing it accepts must
// be one the encoder writes the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/attach/AttachProtocol.h"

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
  return 0;
}
