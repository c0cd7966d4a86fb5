// `vornsign --board`: what the board's connections share: the gate, the
// calls of the folder, the open pages (the calls are asked again and again
// only while one is open) and the log of refused requests.
#pragma once

#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <set>
#include <string>

#include "app/BoardCalls.h"
#include "app/BoardGate.h"

namespace vorn {

// A browser's connection, over TCP or the Unix socket alike.
using BoardSocket = boost::asio::generic::stream_protocol::socket;

inline constexpr int kMostConnections = 32;  // requests under way and pages open, together

class BoardLivePage;

class BoardSite {
 public:
  BoardSite(boost::asio::io_context& io, const std::string& folder, BoardGate gate);

  boost::asio::io_context& Io() { return io_; }
  BoardGate& Gate() { return gate_; }
  BoardCalls& Calls() { return calls_; }

  void Opened(BoardLivePage* page);
  void Closed(BoardLivePage* page);
  // Counts a connection while it lives; false when there are too many already.
  bool Admit();
  void Release() { --connections_; }

  // One line on standard error: what was asked (the path, not the query) and why it was refused.
  static void LogRefusal(std::string_view method, std::string_view target, const std::string& peer,
                         const std::string& why);

 private:
  void CallsChanged();

  boost::asio::io_context& io_;
  BoardGate gate_;
  BoardCalls calls_;
  std::set<BoardLivePage*> pages_;
  int connections_ = 0;
};

}  // namespace vorn
