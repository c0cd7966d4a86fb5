#include "app/BoardServer.h"

#include <signal.h>
#include <sys/random.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/BoardAssets.h"
#include "app/BoardLivePage.h"
#include "app/BoardSite.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/attach/ConsoleSocket.h"

namespace vorn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr size_t kSecretBytes = 32;
constexpr uint32_t kLongestHeader = 8192;
constexpr std::chrono::seconds kRequestWithin{10};  // a browser sends its request at once; a silent peer is let go

// `count` random bytes as hex, or empty when the system gives none.
std::string RandomHex(size_t count) {
  std::string bytes(count, '\0');
  if (::getrandom(bytes.data(), count, 0) != static_cast<ssize_t>(count)) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    hex += kDigits[(static_cast<unsigned char>(byte) >> 4) & 0xF];
    hex += kDigits[static_cast<unsigned char>(byte) & 0xF];
  }
  return hex;
}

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
  response.keep_alive(false);
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(BoardSite& site, BoardSocket socket, std::string peer)
      : site_(site), socket_(std::move(socket)), deadline_(site.Io()), peer_(std::move(peer)) {}
  ~HttpSession() {
    if (counted_) site_.Release();
  }

  void Start() {
    parser_.header_limit(kLongestHeader);
    deadline_.expires_after(kRequestWithin);
    deadline_.async_wait([weak = weak_from_this()](const beast::error_code& error) {
      if (const auto session = weak.lock(); session && !error) session->socket_.close();
    });
    http::async_read(socket_, buffer_, parser_, [self = shared_from_this()](const beast::error_code& error, size_t) {
      self->deadline_.cancel();
      if (!error) return self->Answer();
      if (error != http::error::end_of_stream && error != asio::error::operation_aborted) {
        BoardSite::LogRefusal("a request", "", self->peer_, "it is no HTTP the board reads (" + error.message() + ")");
      }
    });
  }

 private:
  void Answer();
  void Send(http::status status, std::string_view type, std::string body);

  BoardSite& site_;
  BoardSocket socket_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  asio::steady_timer deadline_;
  std::string peer_;
  std::string host_;
  http::response<http::string_body> response_;
  bool counted_ = true;
};

void HttpSession::Answer() {
  const auto& request = parser_.get();
  host_ = std::string(Std(request[http::field::host]));
  const std::string_view target = Std(request.target());
  const BoardRequest asked{Std(request.method_string()), target, host_, Std(request[http::field::origin]),
                           Std(request[http::field::cookie]), beast::websocket::is_upgrade(request)};
  const BoardVerdict verdict = site_.Gate().Judge(asked);
  switch (verdict.answer) {
    case BoardAnswer::kOpen:
      response_.set(http::field::set_cookie, site_.Gate().SessionCookie());
      response_.set(http::field::location, "/");
      return Send(http::status::see_other, "text/plain", "");
    case BoardAnswer::kPage:
      if (const BoardAsset* asset = AssetAt(TargetPath(target) == "/" ? "/board.html" : TargetPath(target))) {
        return Send(http::status::ok, ContentType(asset->path), std::string(asset->body));
      }
      return Send(http::status::not_found, "text/plain", "not found\n");
    case BoardAnswer::kLive: {
      counted_ = false;  // the page counts from here
      std::make_shared<BoardLivePage>(site_, std::move(socket_))->Start(parser_.release());
      return;
    }
    case BoardAnswer::kRefused:
      BoardSite::LogRefusal(Std(request.method_string()), target, peer_, verdict.why);
      return Send(http::status::forbidden, "text/plain", "refused: open the address vornsign --board printed\n");
    case BoardAnswer::kNotFound:
      return Send(http::status::not_found, "text/plain", "not found\n");
    case BoardAnswer::kNotAllowed:
      response_.set(http::field::allow, "GET");
      return Send(http::status::method_not_allowed, "text/plain", "only GET\n");
  }
}

void HttpSession::Send(http::status status, std::string_view type, std::string body) {
  response_.result(status);
  response_.version(11);
  response_.set(http::field::content_type, std::string(type));
  SetGuards(response_, IsLoopbackHost(host_) ? host_ : "127.0.0.1");
  response_.body() = std::move(body);
  response_.prepare_payload();
  http::async_write(socket_, response_, [self = shared_from_this()](const beast::error_code&, size_t) {
    beast::error_code ignored;
    self->socket_.shutdown(asio::socket_base::shutdown_send, ignored);
  });
}

void Serve(BoardSite& site, BoardSocket socket, std::string peer) {
  if (!site.Admit()) return;  // too many at once: this one is closed unanswered
  std::make_shared<HttpSession>(site, std::move(socket), std::move(peer))->Start();
}

void AcceptOnPort(BoardSite& site, tcp::acceptor& acceptor) {
  acceptor.async_accept([&site, &acceptor](const beast::error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) {
      // Each picture goes out at once, not held until the browser acknowledges the one before.
      beast::error_code unknown;
      socket.set_option(tcp::no_delay(true), unknown);
      const auto from = socket.remote_endpoint(unknown);
      Serve(site, BoardSocket(std::move(socket)), from.address().to_string() + ":" + std::to_string(from.port()));
    }
    AcceptOnPort(site, acceptor);
  });
}

// The Unix socket is a console socket's kind: its path checked and made
// owner-only, and only this user and root let in (ConsoleSocket.h).
void AcceptOnSocket(BoardSite& site, ConsoleSocket& listening, asio::posix::stream_descriptor& waits) {
  waits.async_wait(asio::posix::descriptor_base::wait_read, [&](const beast::error_code& error) {
    if (error) return;
    for (int fd = listening.Accept(); fd >= 0; fd = listening.Accept()) {
      BoardSocket socket(site.Io());
      beast::error_code failed;
      socket.assign(asio::generic::stream_protocol(AF_UNIX, SOCK_STREAM), fd, failed);
      if (failed) {
        ::close(fd);
        continue;
      }
      Serve(site, std::move(socket), "the board's socket");
    }
    AcceptOnSocket(site, listening, waits);
  });
}

void Say(const std::string& line) {
  std::fputs(("vornsign: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int Refuse(const std::string& why) {
  std::fputs(("vornsign: " + ShownWhole(why) + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int RunBoard(const std::string& folder, const BoardAddress& address) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string secret = RandomHex(kSecretBytes);
  const std::string session = RandomHex(kSecretBytes);
  if (secret.empty() || session.empty()) return Refuse("the system gave no random bytes for the board's secret");
  asio::io_context io;
  BoardSite site(io, folder, BoardGate(secret, session));
  asio::signal_set ends(io, SIGINT, SIGTERM, SIGHUP);
  ends.async_wait([&io](const beast::error_code&, int) { io.stop(); });

  std::optional<tcp::acceptor> onPort;
  ConsoleSocket onSocket;
  std::optional<asio::posix::stream_descriptor> socketWaits;
  const std::string opening = "/?secret=" + secret;
  if (address.socketPath.empty()) {
    beast::error_code failed;
    onPort.emplace(io);
    const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(address.port));
    onPort->open(loopback.protocol(), failed);
    if (!failed) onPort->set_option(asio::socket_base::reuse_address(true), failed);
    if (!failed) onPort->bind(loopback, failed);
    if (!failed) onPort->listen(asio::socket_base::max_listen_connections, failed);
    if (failed) return Refuse("cannot serve the board on 127.0.0.1 port " + std::to_string(address.port) + ": " + failed.message());
    AcceptOnPort(site, *onPort);
    Say("the board of " + ShownWhole(folder) + " is at http://127.0.0.1:" + std::to_string(onPort->local_endpoint().port()) +
        opening);
  } else {
    std::string refusal;
    if (!onSocket.Open(address.socketPath, refusal)) return Refuse("cannot serve the board on " + address.socketPath + ": " + refusal);
    socketWaits.emplace(io, onSocket.Descriptor());
    AcceptOnSocket(site, onSocket, *socketWaits);
    Say("the board of " + ShownWhole(folder) + " is on the socket " + ShownWhole(address.socketPath) +
        "; open http://localhost:<port>" + opening + " through a forward of it");
  }
  Say("the address lets one browser in, once; start the board again for another");
  site.Calls().Start();
  io.run();
  if (socketWaits) socketWaits->release();
  return 0;
}

}  // namespace vorn
