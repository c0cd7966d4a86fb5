// `vornsign --board`: what the board's connections share: the gate, the
// calls of the folder, the open pages (the calls are asked again and again
// only while one is open) and the log of refused requests. The site holds
// its connections weakly and they never call it as they go, so however the
// event loop ends, handlers that still hold a connection may outlive it.
#pragma once

#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/BoardCalls.h"
#include "app/BoardGate.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// A browser's connection, over TCP or the Unix socket alike.
using BoardSocket = boost::asio::generic::stream_protocol::socket;

inline constexpr int kMostConnections = 32;  // requests under way and pages open, together

class BoardLivePage;

class BoardSite {
 public:
  BoardSite(boost::asio::io_context& io, Kernel& kernel, const std::string& folder, BoardGate gate);

  boost::asio::io_context& Io() { return io_; }
  Kernel& OnKernel() { return kernel_; }
  BoardGate& Gate() { return gate_; }
  BoardCalls& Calls() { return calls_; }

  // Whether another connection may be served; it is counted while it lives.
  bool Admit(const std::shared_ptr<void>& connection);
  void Opened(const std::shared_ptr<BoardLivePage>& page);

  // One line on standard error: what was asked (the path, not the query) and why it was refused.
  static void LogRefusal(std::string_view method, std::string_view target, const std::string& peer,
                         const std::string& why);

 private:
  void CallsChanged();
  bool AnyPageOpen();

  boost::asio::io_context& io_;
  Kernel& kernel_;
  BoardGate gate_;
  BoardCalls calls_;
  std::vector<std::weak_ptr<BoardLivePage>> pages_;
  std::vector<std::weak_ptr<void>> connections_;
};

}  // namespace vorn
