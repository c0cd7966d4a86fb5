/*
 * Opens the board's one way in, a loopback port or a Unix socket, prints its address and runs the
 * event loop until a signal stops it. Both accept loops hand their connections to Serve, which
 * starts a session if the site admits it. Each loop arms itself again from its own handler. Those
 * handlers hold references to locals of RunBoard, so they may run only inside its io.run().
 */
#include "app/BoardServer.h"

#include <signal.h>
#include <sys/random.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/BoardHttpSession.h"
#include "app/BoardSite.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/attach/ConsoleSocket.h"

namespace vorn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

constexpr size_t kSecretBytes = 32;

// `count` random bytes as hex, or empty when the system gives none.
std::string RandomHex(size_t count) {
  // A short count from getrandom is treated as failure, so a secret never has fewer random bytes
  // than asked. Each byte gives two digits, high half first: 0xA7 becomes "a7", and 32 bytes make
  // 64 digits.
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

void Serve(BoardSite& site, BoardSocket socket, std::string peer) {
  // Admit keeps only a weak reference. A refused session therefore dies when this function
  // returns, and its socket closes with it.
  const auto session = std::make_shared<BoardHttpSession>(site, std::move(socket), std::move(peer));
  if (site.Admit(session)) session->Start();  // else too many at once: this one is closed unanswered
}

void AcceptOnPort(BoardSite& site, tcp::acceptor& acceptor) {
  acceptor.async_accept([&site, &acceptor](const beast::error_code& error, tcp::socket socket) {
    // A cancelled or closed acceptor ends the loop here. With another error only that connection
    // is lost, and the next accept is still armed below.
    if (error == asio::error::operation_aborted) return;
    if (!error) {
      // Each picture goes out at once, not held until the browser acknowledges the one before.
      beast::error_code unknown;
      socket.set_option(tcp::no_delay(true), unknown);
      // Read before the socket is moved away on the next line. A browser already gone is no
      // failure here: the error is ignored and a default endpoint is named as the peer.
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
    // One wake-up may stand for several waiting connections, so they are taken until Accept has
    // none left.
    for (int fd = listening.Accept(); fd >= 0; fd = listening.Accept()) {
      BoardSocket socket(site.Io());
      beast::error_code failed;
      socket.assign(asio::generic::stream_protocol(AF_UNIX, SOCK_STREAM), fd, failed);
      // A failed assign has not taken the descriptor over, so it must be closed here or it would
      // leak.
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
  // Flushed at once, since the program then sits in the event loop and a buffered address would
  // not reach a reader through a pipe.
  std::fputs(("vornsign: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Shows its whole text through ShownWhole, as it may hold a path; callers of Say do that for the
// parts that need it.
int Refuse(const std::string& why) {
  std::fputs(("vornsign: " + ShownWhole(why) + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int RunBoard(Kernel& kernel, const std::string& folder, const BoardAddress& address) {
  ::signal(SIGPIPE, SIG_IGN);
  // Two independent values: the first goes into the printed address, the second is given to the
  // gate alone.
  const std::string secret = RandomHex(kSecretBytes);
  const std::string session = RandomHex(kSecretBytes);
  if (secret.empty() || session.empty()) return Refuse("the system gave no random bytes for the board's secret");
  // Declared first and so destroyed last: handlers still queued in it are dropped after the site
  // is gone.
  asio::io_context io;
  BoardSite site(io, kernel, folder, BoardGate(secret, session));
  asio::signal_set ends(io, SIGINT, SIGTERM, SIGHUP);
  // Only stops the loop; io.run() then returns and the end of this function runs as usual.
  ends.async_wait([&io](const beast::error_code&, int) { io.stop(); });

  std::optional<tcp::acceptor> onPort;
  ConsoleSocket onSocket(kernel);
  std::optional<asio::posix::stream_descriptor> socketWaits;
  const std::string opening = "/?secret=" + secret;
  if (address.socketPath.empty()) {
    beast::error_code failed;
    onPort.emplace(io);
    const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(address.port));
    onPort->open(loopback.protocol(), failed);
    // Has to be set before bind. It lets a restarted board take its port while connections of the
    // last run linger in TIME_WAIT. From here on the first failure skips the remaining steps and
    // is the one reported.
    if (!failed) onPort->set_option(asio::socket_base::reuse_address(true), failed);
    if (!failed) onPort->bind(loopback, failed);
    if (!failed) onPort->listen(asio::socket_base::max_listen_connections, failed);
    if (failed) return Refuse("cannot serve the board on 127.0.0.1 port " + std::to_string(address.port) + ": " + failed.message());
    AcceptOnPort(site, *onPort);
    // The port is asked of the acceptor, since with port 0 the system has chosen it. Listening has
    // already begun, so a browser that comes early waits in the queue until the loop runs.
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
  // Comes after the address is taken, so a refused start returns before the calls are started.
  site.Calls().Start();
  io.run();
  // The descriptor belongs to onSocket; without the release, the destructor of socketWaits would
  // close it as well.
  if (socketWaits) socketWaits->release();
  return 0;
}

}  // namespace vorn
