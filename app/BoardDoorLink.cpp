/*
 * Drives a DoorClient from an asio loop: Arm starts the waits the client asks for, and a finished
 * wait calls Woken, which steps the client, hands its events to the owner and arms again. A flag
 * for each wait keeps a second from being started beside it. The link must be held by a shared_ptr
 * before Start, since the handlers take weak references from it.
 */
#include "app/BoardDoorLink.h"

#include <chrono>

#include "platform/posix/TickClock.h"

namespace vorn {

namespace asio = boost::asio;

BoardDoorLink::BoardDoorLink(asio::io_context& io, DoorClient client, OnEvents onEvents)
    : client_(std::move(client)), socket_(io, client_.Descriptor()), answerDue_(io), onEvents_(std::move(onEvents)) {}

// The stream descriptor would otherwise close a descriptor that the client closes too.
BoardDoorLink::~BoardDoorLink() { socket_.release(); }

void BoardDoorLink::SendKeys(const std::vector<attach::KeyMessage>& keys) {
  if (client_.Over()) return;
  const auto self = shared_from_this();  // the events may drop the owner's hold
  for (const attach::KeyMessage key : keys) client_.QueueKey(key);
  std::vector<attach::ClientEvent> events;
  client_.Send(events);
  if (!events.empty()) onEvents_(events);
  Arm();
}

void BoardDoorLink::Arm() {
  if (client_.Over()) return;
  const short wanted = client_.PollEvents();
  if ((wanted & POLLIN) != 0 && !readArmed_) AwaitSocket(asio::posix::descriptor_base::wait_read, readArmed_, POLLIN);
  if ((wanted & POLLOUT) != 0 && !writeArmed_) AwaitSocket(asio::posix::descriptor_base::wait_write, writeArmed_, POLLOUT);
  if (const auto due = client_.AnswerDue(); due && !timerArmed_) {
    timerArmed_ = true;
    // The due time is a point on the monotonic clock: due at 5000000 and now 4200000 gives a wait
    // of 800000 microseconds. One already past fires at once.
    answerDue_.expires_after(std::chrono::microseconds(*due - MonotonicMicros(client_.OnKernel())));
    answerDue_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      const auto link = weak.lock();
      // An aborted wait must leave the flag alone: Woken has cleared it already, and Arm may have
      // set it for a newer wait.
      if (!link || error == asio::error::operation_aborted) return;
      link->timerArmed_ = false;
      link->Woken(0);
    });
  }
}

// `armed` is this link's own flag: touched only once the link is known to be alive.
void BoardDoorLink::AwaitSocket(asio::posix::descriptor_base::wait_type wait, bool& armed, short revents) {
  armed = true;
  socket_.async_wait(wait, [weak = weak_from_this(), &armed, revents](const boost::system::error_code& error) {
    const auto link = weak.lock();
    if (!link || error == asio::error::operation_aborted) return;
    armed = false;
    link->Woken(revents);
  });
}

void BoardDoorLink::Woken(short revents) {
  std::vector<attach::ClientEvent> events;
  client_.Step(revents, events);
  if (!client_.AnswerDue() && timerArmed_) {
    answerDue_.cancel();
    timerArmed_ = false;
  }
  if (!events.empty()) onEvents_(events);
  Arm();
}

}  // namespace vorn
