/*
 * Speaks the attach protocol for a simulated client, with a SimCaller as its connection. Outgoing
 * messages are framed at once and written at their chosen moment. Incoming bytes wait in the
 * caller until Follow runs them through the decoder and Take files each frame, so the picture,
 * listing and other results are only as fresh as the last Follow.
 */
#include "platform/sim/kernel/SimWatcher.h"

namespace vorn {

std::unique_ptr<SimWatcher> SimWatcher::Connect(SimKernel& kernel, const std::string& path, ucred client,
                                                attach::Type hello) {
  std::unique_ptr<SimCaller> end = ConnectClient(kernel, path, client);
  if (!end) return nullptr;
  Text first;
  attach::AppendHello(hello, first);
  end->SendAt(kernel.World().Now(), first);
  return std::unique_ptr<SimWatcher>(new SimWatcher(std::move(end)));
}

void SimWatcher::SendKeyAt(int64_t micros, attach::KeyMessage key) {
  Text frame;
  attach::AppendKey(key, frame);
  end_->SendAt(micros, frame);
}

void SimWatcher::SendShellInputAt(int64_t micros, TextView bytes) {
  Text frames;
  attach::AppendShellBytes(attach::Type::kShellInput, bytes, frames);
  end_->SendAt(micros, frames);
}

bool SimWatcher::Follow() {
  decoder_.Feed(end_->TakeReceived());
  while (const std::optional<attach::Frame> frame = decoder_.Next()) Take(*frame);
  return !broken_ && !decoder_.Broken();
}

void SimWatcher::Take(const attach::Frame& frame) {
  switch (frame.type) {
    case attach::Type::kWelcome:
      welcomed_ = attach::HelloVersion(frame).has_value();
      break;
    case attach::Type::kScreen:
    case attach::Type::kCells:
      // `broken_` is never reset. Once it is set, the short circuit skips further updates, so the
      // picture stays as it stood at the break.
      broken_ = broken_ || !attach::ApplyScreenUpdate(frame, picture_);
      break;
    case attach::Type::kShellOutput:
      shellOutput_ += frame.payload;
      break;
    case attach::Type::kListing:
      listing_ = attach::ListingOf(frame);
      // A listing that cannot be read breaks the stream as a bad screen update does.
      broken_ = broken_ || !listing_;
      break;
    case attach::Type::kCallEnded:
      callEnded_ = frame.payload;
      break;
    default:
      break;  // the shell's start and end: the picture that follows tells
  }
}

}  // namespace vorn
