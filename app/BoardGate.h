// `vornsign --board`: who may use the board, judged from a request's
// headers before anything is served. Only the sysop: the address --board
// printed carries a one-time secret, and following it once gives the
// browser a session cookie (HttpOnly, SameSite=Strict); every later request
// must carry that cookie. The Host header must name the loopback (a page of
// another site whose name was pointed at 127.0.0.1 carries its own name),
// and the live connection's Origin must be the page's own. Pure: the secret
// and the session token are made by the caller; secrets are compared in
// constant time.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::string_view kBoardCookie = "vorn_board";
inline constexpr std::string_view kLivePath = "/live";

// What a request is given.
enum class BoardAnswer {
  kOpen,        // the secret, first use: the cookie is set and the browser sent to the page
  kPage,        // the page and its files (404 for a path that is none of them)
  kLive,        // the page's live connection (a WebSocket)
  kRefused,     // 403, logged with the reason
  kNotAllowed,  // 405: the board answers GET alone
};

// The parts of a request the gate looks at, as they came (empty when absent).
struct BoardRequest {
  std::string_view method;
  std::string_view target;
  std::string_view host;
  std::string_view origin;
  std::string_view cookie;  // the whole Cookie header
  bool upgrade = false;     // a WebSocket handshake
};

struct BoardVerdict {
  BoardAnswer answer;
  std::string why;  // of a refusal, for the sysop's log
};

class BoardGate {
 public:
  BoardGate(std::string secret, std::string sessionToken);

  // The first request that shows the secret uses it up.
  BoardVerdict Judge(const BoardRequest& request);
  // The Set-Cookie header's value that kOpen answers with.
  std::string SessionCookie() const;

 private:
  bool HasSession(std::string_view cookieHeader) const;

  std::string secret_;
  std::string sessionToken_;
  bool secretUsed_ = false;
};

// The target's path: what stands before '?'.
std::string_view TargetPath(std::string_view target);
// The value of the query's `name`=, empty when absent.
std::string_view QueryValue(std::string_view target, std::string_view name);
// A Host header naming the loopback: 127.0.0.1, localhost or [::1], any port.
bool IsLoopbackHost(std::string_view host);
// The value of cookie `name` in a Cookie header, empty when absent.
std::string_view CookieValue(std::string_view cookieHeader, std::string_view name);
bool SameInConstantTime(std::string_view a, std::string_view b);

}  // namespace vorn
