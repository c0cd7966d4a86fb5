/*
 * Decides from header text alone what a request gets. Judge works in a fixed order, Host, method,
 * secret, session and then the live address, and the first test that settles the matter returns.
 * secretUsed_ is the only state a request changes; the helpers return views into the caller's
 * text, which must outlive them.
 */
#include "app/BoardGate.h"

#include <cctype>

namespace vorn {
namespace {

constexpr std::string_view kSecretName = "secret";

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of spaces alone must return here, since substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

BoardVerdict Refused(std::string why) { return {BoardAnswer::kRefused, std::move(why)}; }

}  // namespace

BoardGate::BoardGate(std::string secret, std::string sessionToken)
    : secret_(std::move(secret)), sessionToken_(std::move(sessionToken)) {}

BoardVerdict BoardGate::Judge(const BoardRequest& request) {
  // Tested before the secret, so a request under a foreign host name cannot use it up.
  if (!IsLoopbackHost(request.host)) return Refused("the Host header names no loopback address");
  if (request.method != "GET") return {BoardAnswer::kNotAllowed, {}};
  const std::string_view path = TargetPath(request.target);
  const std::string_view secret = path == "/" ? QueryValue(request.target, kSecretName) : std::string_view();
  const bool session = HasSession(request.cookie);
  // A browser that already has the session may load the printed address again: its secret is then
  // ignored and the page served.
  if (!secret.empty() && !session) {
    if (secretUsed_ || !SameInConstantTime(secret, secret_)) return Refused("a wrong or used secret");
    secretUsed_ = true;
    return {BoardAnswer::kOpen, {}};
  }
  if (!session) return Refused("no session cookie");
  if (path == kLivePath) {
    if (!request.upgrade) return Refused("the live address without a WebSocket handshake");
    if (!EqualIgnoringCase(request.origin, "http://" + std::string(request.host))) return Refused("a WebSocket from another origin");
    return {BoardAnswer::kLive, {}};
  }
  if (request.upgrade) return Refused("a WebSocket handshake on a page's address");
  return {BoardAnswer::kPage, {}};
}

std::string BoardGate::SessionCookie() const {
  // Without Max-Age or Expires the browser drops the cookie when its session ends; Path=/ sends it
  // with the live address as well.
  return std::string(kBoardCookie) + "=" + sessionToken_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool BoardGate::HasSession(std::string_view cookieHeader) const {
  const std::string_view token = CookieValue(cookieHeader, kBoardCookie);
  return !token.empty() && SameInConstantTime(token, sessionToken_);
}

std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view QueryValue(std::string_view target, std::string_view name) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // The '=' must follow the name directly, so "secrets=1" does not match "secret". In
    // "/?a=1&secret=xy" the second pair gives "xy". The first match wins, and nothing is
    // percent-decoded.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') return pair.substr(name.size() + 1);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return {};
}

bool IsLoopbackHost(std::string_view host) {
  std::string_view name = host;
  const size_t colon = host.rfind(':');
  // A ']' after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
  // "[::1]:8080" has port 8080.
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    name = host.substr(0, colon);
  }
  return name == "127.0.0.1" || EqualIgnoringCase(name, "localhost") || name == "[::1]";
}

std::string_view CookieValue(std::string_view cookieHeader, std::string_view name) {
  while (!cookieHeader.empty()) {
    const size_t end = cookieHeader.find(';');
    const std::string_view pair = Trimmed(cookieHeader.substr(0, end));
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') return pair.substr(name.size() + 1);
    cookieHeader = end == std::string_view::npos ? std::string_view() : cookieHeader.substr(end + 1);
  }
  return {};
}

bool SameInConstantTime(std::string_view a, std::string_view b) {
  // Also keeps the modulo below from dividing by zero.
  if (b.empty()) return false;
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  // Goes through the whole of a without stopping at a difference, so the stored value belongs in
  // b. The index wraps when a is longer: "abab" against "ab" differs in no byte, but the unequal
  // lengths have already set difference to 1.
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
  return difference == 0;
}

}  // namespace vorn
