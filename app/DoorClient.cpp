#include "app/DoorClient.h"

#include <errno.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "platform/posix/TickClock.h"
#include "platform/posix/attach/PassedTerminal.h"

namespace vorn {
namespace {

constexpr size_t kReadChunk = 8192;

}  // namespace

std::optional<DoorClient> DoorClient::Connect(Kernel& kernel, const std::string& path, DoorRefusal& refusal) {
  const int socket = ConnectToDoor(kernel, path, refusal);
  if (socket < 0) return std::nullopt;
  return DoorClient(kernel, socket);
}

DoorClient::DoorClient(Kernel& kernel, int socket) : kernel_(&kernel), socket_(socket), toDoor_(kernel, socket, true) {}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner at
// a time.
DoorClient::DoorClient(DoorClient&& other) noexcept
    : kernel_(other.kernel_),
      socket_(std::exchange(other.socket_, -1)),
      toDoor_(std::move(other.toDoor_)),
      session_(std::move(other.session_)),
      answerDue_(other.answerDue_),
      doorGone_(other.doorGone_) {}

DoorClient& DoorClient::operator=(DoorClient&& other) noexcept {
  // Assigning a client to itself would otherwise close the socket it goes on using.
  if (this != &other) {
    if (socket_ >= 0) kernel_->Close(socket_);
    kernel_ = other.kernel_;
    socket_ = std::exchange(other.socket_, -1);
    toDoor_ = std::move(other.toDoor_);
    session_ = std::move(other.session_);
    answerDue_ = other.answerDue_;
    doorGone_ = other.doorGone_;
  }
  return *this;
}

DoorClient::~DoorClient() {
  if (socket_ >= 0) kernel_->Close(socket_);
}

bool DoorClient::Watch() { return SayFirst(attach::Asking::kWatch); }

bool DoorClient::AskWho() { return SayFirst(attach::Asking::kWho); }

bool DoorClient::WatchPassing(int terminal, uint8_t colours) {
  session_ = attach::ClientSession(attach::Asking::kWatch);
  return Said(SendWithDescriptor(*kernel_, socket_, session_.HelloPassingTerminal(colours), terminal));
}

bool DoorClient::SayFirst(attach::Asking asking) {
  session_ = attach::ClientSession(asking);
  // Only kGone is a failure. A hello not yet fully written counts as said, and the rest waits for
  // POLLOUT.
  return Said(toDoor_.Send(session_.Hello()) != Written::kGone);
}

// Once the first frame has gone the door's answer is awaited; a first frame
// that could not go ends the session, the door being gone.
bool DoorClient::Said(bool sent) {
  if (!sent) {
    // These events are dropped; the caller learns of the failure from the false result.
    std::vector<attach::ClientEvent> ended;
    MarkDoorGone();
    session_.Fail(attach::kClosed, ended);
    return false;
  }
  answerDue_ = MonotonicMicros(*kernel_) + kDoorAnswerMicros;
  return true;
}

void DoorClient::MarkDoorGone() {
  doorGone_ = true;
  toDoor_.MarkGone();
}

short DoorClient::PollEvents() const {
  if (doorGone_) return 0;
  // POLLOUT is asked for only while bytes wait, since a socket with room would otherwise wake
  // every poll at once.
  return static_cast<short>(POLLIN | (toDoor_.Empty() ? 0 : POLLOUT));
}

std::optional<int64_t> DoorClient::AnswerDue() const {
  // The time limit covers the first answer alone; an answered session may stay quiet for as long
  // as it likes.
  if (session_.Answered() || session_.Over()) return std::nullopt;
  return answerDue_;
}

int DoorClient::MillisToAnswer() const {
  const auto due = AnswerDue();
  // To poll, -1 means no time limit.
  if (!due) return -1;
  // Rounded up, so that poll does not wake just short of the deadline and spin: 2500 microseconds
  // left give 2 + 1 = 3 ms, and a deadline already past gives 1.
  return static_cast<int>(std::max<int64_t>(*due - MonotonicMicros(*kernel_), 0) / 1000) + 1;
}

void DoorClient::Step(short revents, std::vector<attach::ClientEvent>& events) {
  if ((revents & POLLOUT) != 0) Send(events);
  // Any other bit, POLLHUP and POLLERR included, leads to a read, where Recv tells a close or an
  // error from data.
  if ((revents & ~POLLOUT) != 0) Read(events);
  // Checked after the read, so an answer that arrives at the last moment still counts.
  const auto due = AnswerDue();
  if (due && MonotonicMicros(*kernel_) >= *due) session_.Fail(kNoAnswer, events);
}

void DoorClient::Await(std::vector<attach::ClientEvent>& events) {
  pollfd wait{socket_, PollEvents(), 0};
  const int ready = kernel_->Poll(&wait, 1, MillisToAnswer());
  // A timeout or a failed poll steps with no events, which leaves just the deadline check.
  Step(ready > 0 ? wait.revents : 0, events);
}

void DoorClient::Read(std::vector<attach::ClientEvent>& events) {
  if (doorGone_) return;
  char bytes[kReadChunk];
  const ssize_t count = kernel_->Recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Zero is the door's orderly close, a negative count here a lasting error; both end the session
  // as a close.
  if (count <= 0) {
    MarkDoorGone();
    session_.TakeClose(events);
    return;
  }
  session_.Take(TextView(bytes, static_cast<size_t>(count)), events);
}

void DoorClient::QueueKey(attach::KeyMessage key) {
  Text frame;
  attach::AppendKey(key, frame);
  toDoor_.Append(frame);
}

void DoorClient::QueueShellInput(TextView bytes) {
  Text frames;
  attach::AppendShellBytes(attach::Type::kShellInput, bytes, frames);
  toDoor_.Append(frames);
}

void DoorClient::QueueWindowSize(attach::WindowSize size) {
  Text frame;
  attach::AppendWindowSize(size, frame);
  toDoor_.Append(frame);
}

void DoorClient::Send(std::vector<attach::ClientEvent>& events) {
  if (toDoor_.WriteSome() != Written::kGone) return;
  MarkDoorGone();
  session_.Fail(attach::kClosed, events);
}

// Tells the door that this client is going, then waits for the door to close its end. The deadline
// is fixed before the queue is drained, so draining and waiting share one time limit.
void DoorClient::Leave() {
  if (doorGone_ || session_.CallEnded()) return;
  Text leaving;
  attach::AppendFrame(attach::Type::kLeaving, "", leaving);
  toDoor_.Append(leaving);
  const int64_t deadline = MonotonicMicros(*kernel_) + kLastOutputMicros;
  if (toDoor_.DrainWithin(kLastOutputMicros) != Written::kAll) return;
  for (int64_t now = MonotonicMicros(*kernel_); now < deadline; now = MonotonicMicros(*kernel_)) {
    pollfd closing{socket_, POLLIN, 0};
    if (kernel_->Poll(&closing, 1, static_cast<int>((deadline - now) / 1000) + 1) <= 0) return;
    // What still arrives is read and thrown away; left in place, it would make every poll return
    // at once. The wait ends on a close, a lasting error or the deadline.
    char bytes[kReadChunk];
    const ssize_t count = kernel_->Recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace vorn
