// The caller's Enter over every kind of line, as the real line reads it:
// the wire's bytes through the line's layers, then the key assembly, which
// makes each Enter one CR (EnterKey). CR, CR LF and CR NUL are one Enter on
// every line, however reads cut them; a lone LF is Enter only from a
// VT-style terminal on a line without telnet, and only where the line was
// settled so, pinned or probed; an LF long after a CR is a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/KeyAssembly.h"
#include "platform/line/LineLayers.h"

namespace vorn {
namespace {

using namespace std::string_literals;

struct Read {
  int64_t atMicros;
  Text bytes;
};

// A line as SerialLine keeps one: its layers and the key assembly after them.
class LineKeys {
 public:
  explicit LineKeys(const LineLayerChoice& choice) : layers_(choice) { Settled(); }

  // The line settled on these answers of the caller's terminal.
  void SettleOn(const Text& answers) {
    Text wire;
    layers_.Ask(wire);
    Text data, replies;
    layers_.Decode(answers, data, replies);
    layers_.Settle();
    Settled();
  }

  Text KeysOf(const std::vector<Read>& reads) {
    Text keys;
    for (const Read& read : reads) {
      Text data, replies;
      layers_.Decode(read.bytes, data, replies);
      assembly_.Take(data, read.atMicros, keys);
    }
    return keys;
  }

 private:
  void Settled() { assembly_.SetLoneLineFeedIsEnter(layers_.LoneLineFeedIsEnter()); }

  LineLayers layers_;
  KeyAssembly assembly_;
};

const LineDefaults kBbs = LineSetTo(LineCharset::kCp437, LineInput::kCp437, LineTerminal::kBbs);
const LineDefaults kVt = LineSetTo(LineCharset::kUtf8, LineInput::kAuto, LineTerminal::kVt);
const LineDefaults kUnset;
const Text kVtAnswers = "\x1b[1;2R\x1b[2;1R\x1b[24;80R";

struct LineKind {
  const char* name;
  LineLayerChoice choice;
  Text answers;  // what the caller's terminal answers the probe; with `kUnset` only
};

const LineKind kLines[] = {
    {"raw BBS", {"raw", kBbs}, ""},
    {"raw VT", {"raw", kVt}, ""},
    {"telnet BBS", {"telnet", kBbs}, ""},
    {"telnet VT", {"telnet", kVt}, ""},
    {"raw, probed VT", {"raw", kUnset}, kVtAnswers},
    {"telnet, probed VT", {"telnet", kUnset}, kVtAnswers},
};
constexpr size_t kLineKinds = std::size(kLines);

struct EnterCase {
  const char* name;
  std::vector<Read> reads;
  Text keys[kLineKinds];  // on each line of kLines, in its order
};

constexpr int64_t kSoon = 500;
constexpr int64_t kLate = kEnterTailMicros;

const EnterCase kCases[] = {
    {"CR", {{0, "a\r"}}, {"a\r", "a\r", "a\r", "a\r", "a\r", "a\r"}},
    {"CR LF", {{0, "a\r\n"}}, {"a\r", "a\r", "a\r", "a\r", "a\r", "a\r"}},
    {"CR NUL", {{0, "a\r\0"s}}, {"a\r", "a\r", "a\r", "a\r", "a\r", "a\r"}},
    {"CR, LF in the next read", {{0, "\r"}, {kSoon, "\nb"}}, {"\rb", "\rb", "\rb", "\rb", "\rb", "\rb"}},
    {"CR, NUL in the next read", {{0, "\r"}, {kSoon, "\0b"s}}, {"\rb", "\rb", "\rb", "\rb", "\rb", "\rb"}},
    {"CR, LF long after: a key", {{0, "\r"}, {kLate, "\n"}}, {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
    {"a lone LF", {{0, "a\n"}}, {"a\n", "a\r", "a\n", "a\n", "a\r", "a\n"}},
    {"two lone LFs", {{0, "\n"}, {kSoon, "\n"}}, {"\n\n", "\r\r", "\n\n", "\n\n", "\r\r", "\n\n"}},
    {"lines of each kind", {{0, "a\nb\r\nc\r\n\n"}},
     {"a\nb\rc\r\n", "a\rb\rc\r\r", "a\nb\rc\r\n", "a\nb\rc\r\n", "a\rb\rc\r\r", "a\nb\rc\r\n"}},
    {"CR CR LF is two Enters", {{0, "\r\r\n"}}, {"\r\r", "\r\r", "\r\r", "\r\r", "\r\r", "\r\r"}},
};

TEST(EnterKeyTest, EachWayOfSendingEnterIsOneCrOnEveryLine) {
  for (const EnterCase& c : kCases) {
    for (size_t kind = 0; kind < kLineKinds; ++kind) {
      LineKeys line(kLines[kind].choice);
      if (!kLines[kind].answers.empty()) line.SettleOn(kLines[kind].answers);
      EXPECT_EQ(line.KeysOf(c.reads), c.keys[kind]) << c.name << " on " << kLines[kind].name;
    }
  }
}

// A flush drops what the key assembly holds, never what a CR left pending:
// a CR thrown away still takes its late LF with it.
TEST(EnterKeyTest, AClearedAssemblyStillTakesTheLineFeedOfItsCr) {
  KeyAssembly keys;
  Text ready;
  keys.Take("ab\r", 0, ready);
  keys.Clear();
  ready.clear();
  keys.Take("\nq", kSoon, ready);
  EXPECT_EQ(ready, "q");
}

}  // namespace
}  // namespace vorn
