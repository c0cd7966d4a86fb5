// `vornsign --board`: one browser's request, read within kRequestWithin
// (its header at most kLongestHeader bytes, no body), judged by the gate
// and answered: the page's files, the secret's redirect with the session
// cookie, a refusal (logged), or the WebSocket handshake handed to a live
// page. Every answer carries guards against caching, framing, sniffing and
// any script or connection but the page's own; the connection closes after.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <string>

#include "app/BoardSite.h"

namespace vorn {

class BoardHttpSession : public std::enable_shared_from_this<BoardHttpSession> {
 public:
  BoardHttpSession(BoardSite& site, BoardSocket socket, std::string peer);
  BoardHttpSession(const BoardHttpSession&) = delete;
  BoardHttpSession& operator=(const BoardHttpSession&) = delete;

  void Start();

 private:
  void Answer();
  void Send(boost::beast::http::status status, std::string_view type, std::string body);

  BoardSite& site_;
  BoardSocket socket_;
  boost::beast::flat_buffer buffer_;
  boost::beast::http::request_parser<boost::beast::http::empty_body> parser_;
  boost::asio::steady_timer deadline_;
  std::string peer_;
  std::string host_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
};

}  // namespace vorn
