// `vornsign --board`: one DoorClient (a who request or a watcher) driven by
// the board's event loop. It waits for what the client's PollEvents ask
// for and until its AnswerDue, steps the client, and hands the events on.
// Handlers hold the link weakly, so one dropped while a wait is pending is
// never touched again; the client's socket is released from the loop
// before the client closes it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "app/DoorClient.h"

namespace vorn {

class BoardDoorLink : public std::enable_shared_from_this<BoardDoorLink> {
 public:
  using OnEvents = std::function<void(const std::vector<attach::ClientEvent>&)>;

  BoardDoorLink(boost::asio::io_context& io, DoorClient client, OnEvents onEvents);
  ~BoardDoorLink();
  BoardDoorLink(const BoardDoorLink&) = delete;
  BoardDoorLink& operator=(const BoardDoorLink&) = delete;

  void Start() { Arm(); }
  void SendKeys(const std::vector<attach::KeyMessage>& keys);
  const attach::ClientSession& Session() const { return client_.Session(); }

 private:
  void Arm();
  void AwaitSocket(boost::asio::posix::descriptor_base::wait_type wait, bool& armed, short revents);
  void Woken(short revents);

  DoorClient client_;
  boost::asio::posix::stream_descriptor socket_;  // the client's descriptor, released before the client closes it
  boost::asio::steady_timer answerDue_;
  OnEvents onEvents_;
  bool readArmed_ = false;
  bool writeArmed_ = false;
  bool timerArmed_ = false;
};

}  // namespace vorn
