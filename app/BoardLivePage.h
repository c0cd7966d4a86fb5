// `vornsign --board`: one open page's live connection (a WebSocket). It
// sends the page the list of calls whenever it changes, and the screen of
// the call the page picked, which it watches with a DoorClient of its own;
// it takes the page's commands (BoardMessages.h) and passes their keys to
// that call. What waits for the page is coalesced: at most one list and one
// screen, the newest, so a slow browser never holds the board or a door up.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <optional>
#include <string>

#include "app/BoardDoorLink.h"
#include "app/BoardSite.h"

namespace vorn {

class BoardLivePage : public std::enable_shared_from_this<BoardLivePage> {
 public:
  BoardLivePage(BoardSite& site, BoardSocket socket);
  BoardLivePage(const BoardLivePage&) = delete;
  BoardLivePage& operator=(const BoardLivePage&) = delete;

  // Completes the WebSocket handshake the gate let through.
  void Start(boost::beast::http::request<boost::beast::http::empty_body> handshake);
  void ListChanged();

 private:
  void Read();
  void Take(std::string_view message);
  void Pick(const std::string& id);
  void FromDoor(const std::vector<attach::ClientEvent>& events);
  void StopWatching(std::string notice);
  void Flush();

  BoardSite& site_;
  boost::beast::websocket::stream<BoardSocket> socket_;
  boost::beast::flat_buffer incoming_;
  std::string picked_;  // the id of the call watched
  std::string notice_;
  std::shared_ptr<BoardDoorLink> watching_;
  std::optional<std::string> pendingList_;
  std::optional<std::string> pendingScreen_;
  std::string outgoing_;  // being written
  bool writing_ = false;
  bool open_ = false;
};

}  // namespace vorn
