/*
 * Serves one request per connection: Start reads it under a time limit, Answer has the gate judge
 * it, and Send writes the response, unless the socket moves on to a live page. The pending read or
 * write holds the session by shared_ptr, so it must be owned by one before Start. parser_ and
 * response_ are members because the asynchronous calls and the views into the request need them to
 * stay in place.
 */
#include "app/BoardHttpSession.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "app/BoardAssets.h"
#include "app/BoardLivePage.h"

namespace vorn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr uint32_t kLongestHeader = 8192;
constexpr std::chrono::seconds kRequestWithin{10};  // a browser sends its request at once; a silent peer is let go

// Whatever is not .js or .css goes out as HTML, and nosniff keeps the browser from correcting it,
// so a new kind of asset needs its own line here.
std::string_view ContentType(std::string_view path) {
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  return "text/html; charset=utf-8";
}

// Boost 1.74's string_view is its own.
std::string_view Std(beast::string_view text) { return {text.data(), text.size()}; }

const BoardAsset* AssetAt(std::string_view path) {
  for (const BoardAsset& asset : BoardAssets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

// Every answer: nothing cached, framed or sniffed, no referrer sent on, and
// the page may load only its own files and talk only to its own board.
void SetGuards(http::response<http::string_body>& response, std::string_view host) {
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", "DENY");
  response.set("Referrer-Policy", "no-referrer");
  response.set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self'; connect-src ws://" + std::string(host) +
                   "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  // Adds "Connection: close", since a session reads no second request.
  response.keep_alive(false);
}

}  // namespace

BoardHttpSession::BoardHttpSession(BoardSite& site, BoardSocket socket, std::string peer)
    : site_(site), socket_(std::move(socket)), deadline_(site.Io()), peer_(std::move(peer)) {}

void BoardHttpSession::Start() {
  parser_.header_limit(kLongestHeader);
  deadline_.expires_after(kRequestWithin);
  // Held weakly, so the timer does not keep a finished session alive.
  deadline_.async_wait([weak = weak_from_this()](const beast::error_code& error) {
    // Closing the socket ends the pending read with operation_aborted, which the read handler
    // leaves unlogged.
    if (const auto session = weak.lock(); session && !error) session->socket_.close();
  });
  http::async_read(socket_, buffer_, parser_, [self = shared_from_this()](const beast::error_code& error, size_t) {
    self->deadline_.cancel();
    if (!error) return self->Answer();
    // end_of_stream is a peer that closed without sending a request, as browsers do with spare
    // connections; it is not worth a log line.
    if (error != http::error::end_of_stream && error != asio::error::operation_aborted) {
      BoardSite::LogRefusal("a request", "", self->peer_, "it is no HTTP the board reads (" + error.message() + ")");
    }
  });
}

void BoardHttpSession::Answer() {
  const auto& request = parser_.get();
  host_ = std::string(Std(request[http::field::host]));
  const std::string_view target = Std(request.target());
  const BoardRequest asked{Std(request.method_string()), target, host_, Std(request[http::field::origin]),
                           Std(request[http::field::cookie]), beast::websocket::is_upgrade(request)};
  const BoardVerdict verdict = site_.Gate().Judge(asked);
  switch (verdict.answer) {
    case BoardAnswer::kOpen:
      response_.set(http::field::set_cookie, site_.Gate().SessionCookie());
      // The redirect takes the secret out of the browser's address, and the request for "/" that
      // follows carries the new cookie.
      response_.set(http::field::location, "/");
      return Send(http::status::see_other, "text/plain", "");
    case BoardAnswer::kPage:
      // "/" is looked up as "/board.html", and the query is cut off first, so "/board.js?v=1"
      // finds "/board.js".
      if (const BoardAsset* asset = AssetAt(TargetPath(target) == "/" ? "/board.html" : TargetPath(target))) {
        return Send(http::status::ok, ContentType(asset->path), std::string(asset->body));
      }
      return Send(http::status::not_found, "text/plain", "not found\n");
    case BoardAnswer::kLive: {
      // From here the socket is the page's, so this branch must not reach Send.
      const auto page = std::make_shared<BoardLivePage>(site_, std::move(socket_));
      site_.Admit(page);  // counted from here as this request was, which ends now
      // The request has already been read off the socket, so it has to be handed over with it.
      page->Start(parser_.release());
      return;
    }
    case BoardAnswer::kRefused:
      BoardSite::LogRefusal(Std(request.method_string()), target, peer_, verdict.why);
      return Send(http::status::forbidden, "text/plain", "refused: open the address vornsign --board printed\n");
    case BoardAnswer::kNotAllowed:
      response_.set(http::field::allow, "GET");
      return Send(http::status::method_not_allowed, "text/plain", "only GET\n");
  }
}

void BoardHttpSession::Send(http::status status, std::string_view type, std::string body) {
  response_.result(status);
  response_.version(11);
  response_.set(http::field::content_type, std::string(type));
  // A refused request can carry any Host text; only a loopback name is copied into the policy
  // header.
  SetGuards(response_, IsLoopbackHost(host_) ? host_ : "127.0.0.1");
  response_.body() = std::move(body);
  // Sets Content-Length from the body, so it comes after the body is in place.
  response_.prepare_payload();
  http::async_write(socket_, response_, [self = shared_from_this()](const beast::error_code&, size_t) {
    beast::error_code ignored;
    // Tells the peer the answer is complete. An error is ignored, as the peer may have gone
    // already; the socket closes with the session's last reference.
    self->socket_.shutdown(asio::socket_base::shutdown_send, ignored);
  });
}

}  // namespace vorn
