// The board's gate: the Host names the loopback, the secret opens once, the
// cookie is the session's exactly, and the live connection comes only from
// the page's own origin.
#include <gtest/gtest.h>

#include "app/BoardGate.h"

namespace vorn {
namespace {

// Secret and token have the same length but different text, so a gate that takes one for the other
// fails these tests. The cookie spells out the token, so the two have to change together.
constexpr const char* kSecret = "5ec2e7";
constexpr const char* kToken = "70ce11";
constexpr const char* kHost = "127.0.0.1:8437";
constexpr const char* kCookie = "vorn_board=70ce11";

// The default cookie is a valid session. A test that wants a browser not yet let in has to pass an
// empty cookie.
BoardRequest Get(std::string_view target, std::string_view cookie = kCookie) {
  return {.method = "GET", .target = target, .host = kHost, .origin = "", .cookie = cookie, .upgrade = false};
}

BoardRequest Live(std::string_view origin, std::string_view cookie = kCookie) {
  return {.method = "GET", .target = "/live", .host = kHost, .origin = origin, .cookie = cookie, .upgrade = true};
}

TEST(BoardGateTest, OnlyLoopbackNamesAreHosts) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8437", true}, {"127.0.0.1", true},          {"localhost:1", true},
      {"LocalHost:8437", true}, {"[::1]:8437", true},         {"[::1]", true},
      {"", false},              {"evil.example:8437", false}, {"127.0.0.1.evil.example", false},
      {"127.0.0.1:", false},    {"127.0.0.1:84x7", false},    {"localhost:8437@evil.example", false},
      {"127.0.0.2:8437", false}, {"127.0.0.1:123456", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
    BoardRequest request = Get("/");
    request.host = c.host;
    // Each case gets its own gate, and its request is valid but for the host, so a refusal can
    // only come from the host.
    BoardGate gate(kSecret, kToken);
    EXPECT_EQ(gate.Judge(request).answer == BoardAnswer::kRefused, !c.loopback) << c.host;
  }
}

TEST(BoardGateTest, TheSecretOpensOnceAndAGuessDoesNotUseItUp) {
  BoardGate gate(kSecret, kToken);
  // The empty cookie leaves the secret as the only way in. This guess is the secret less its last
  // character and the next one has a character too many, so a comparison of prefixes would fail
  // here.
  const BoardVerdict guess = gate.Judge(Get("/?secret=5ec2e", ""));
  EXPECT_EQ(guess.answer, BoardAnswer::kRefused);
  EXPECT_EQ(guess.why, "a wrong or used secret");
  EXPECT_EQ(gate.Judge(Get("/?secret=5ec2e70", "")).answer, BoardAnswer::kRefused) << "longer";
  // The same gate has refused two guesses by now and still opens, and the secret is found behind
  // another parameter.
  EXPECT_EQ(gate.Judge(Get("/?other=1&secret=5ec2e7", "")).answer, BoardAnswer::kOpen);
  EXPECT_EQ(gate.Judge(Get("/?secret=5ec2e7", "")).answer, BoardAnswer::kRefused) << "used up";
  // With the session cookie a spent secret in the address does no harm, so reloading the first
  // address still gives the page.
  EXPECT_EQ(gate.Judge(Get("/?secret=5ec2e7")).answer, BoardAnswer::kPage) << "the browser it let in";
  EXPECT_EQ(gate.SessionCookie(), "vorn_board=70ce11; Path=/; HttpOnly; SameSite=Strict");
}

TEST(BoardGateTest, EveryOtherRequestNeedsTheSessionCookieExactly) {
  const struct {
    const char* cookie;
    BoardAnswer answer;
  } cases[] = {
      {"vorn_board=70ce11", BoardAnswer::kPage},
      {"theme=dark; vorn_board=70ce11", BoardAnswer::kPage},
      {"vorn_board=70ce11 ; theme=dark", BoardAnswer::kPage},
      {"", BoardAnswer::kRefused},
      {"vorn_board=", BoardAnswer::kRefused},
      {"vorn_board=70ce1", BoardAnswer::kRefused},
      {"vorn_board=70ce110", BoardAnswer::kRefused},
      {"xvorn_board=70ce11", BoardAnswer::kRefused},
      {"vorn_board=secret=5ec2e7", BoardAnswer::kRefused},
  };
  for (const auto& c : cases) {
    BoardGate gate(kSecret, kToken);
    // The name and the value must each match whole: 70ce1 and 70ce110 are both refused, and so is
    // the name xvorn_board. Spaces around a cookie are dropped first.
    EXPECT_EQ(gate.Judge(Get("/board.js", c.cookie)).answer, c.answer) << c.cookie;
  }
  BoardGate gate(kSecret, kToken);
  BoardRequest post = Get("/");
  post.method = "POST";
  EXPECT_EQ(gate.Judge(post).answer, BoardAnswer::kNotAllowed);
}

TEST(BoardGateTest, TheLiveConnectionComesOnlyFromThePagesOwnOrigin) {
  const struct {
    BoardRequest request;
    BoardAnswer answer;
  } cases[] = {
      {Live("http://127.0.0.1:8437"), BoardAnswer::kLive},
      {Live("HTTP://127.0.0.1:8437"), BoardAnswer::kLive},
      {Live(""), BoardAnswer::kRefused},
      {Live("null"), BoardAnswer::kRefused},
      {Live("http://evil.example"), BoardAnswer::kRefused},
      {Live("http://localhost:8437"), BoardAnswer::kRefused},
      {Live("https://127.0.0.1:8437"), BoardAnswer::kRefused},
      {Live("http://127.0.0.1:8438"), BoardAnswer::kRefused},
      {Live("http://127.0.0.1:8437", ""), BoardAnswer::kRefused},
      {Get("/live"), BoardAnswer::kRefused},  // no handshake
  };
  for (const auto& c : cases) {
    BoardGate gate(kSecret, kToken);
    EXPECT_EQ(gate.Judge(c.request).answer, c.answer) << c.request.origin << " " << c.request.cookie;
  }
  BoardGate gate(kSecret, kToken);
  // Origin and cookie are right here, so the target alone causes the refusal: an upgrade is taken
  // at /live and not at the page.
  BoardRequest pageUpgrade = Live("http://127.0.0.1:8437");
  pageUpgrade.target = "/";
  EXPECT_EQ(gate.Judge(pageUpgrade).answer, BoardAnswer::kRefused);
}

}  // namespace
}  // namespace vorn
