// The caller's cursor keys on a real line (a socket), their bytes in
// separate writes: on a raw line, a telnet line and a UTF-8 one, what the
// door reads holds each key whole in one read, never its ESC alone.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/line/SerialLine.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

constexpr int64_t kWritesApart = 1000;  // the line looks again after a millisecond

struct LineKindCase {
  const char* name;
  const char* protocol;
  LineCharset charset;
  LineInput input;
  Text letters[2];  // the line's own bytes before the key, in two writes
  Text read[2];     // what the door reads after each
};

const LineKindCase kLines[] = {
    {"raw CP437", "raw", LineCharset::kCp437, LineInput::kAsOutput, {"a\x81", "\x94"}, {"a\x81", "\x94"}},
    {"telnet", "telnet", LineCharset::kCp437, LineInput::kAsOutput, {"a\xff", "\xff"}, {"a", "\xff"}},
    {"UTF-8", "raw", LineCharset::kUtf8, LineInput::kAsOutput, {"a\xc3", "\xbc"}, {"a", "\x81"}},
    {"telnet, keys read automatically", "telnet", LineCharset::kCp437, LineInput::kAuto, {"a\xc3", "\xbc"},
     {"a", "\x81"}},
};

const std::vector<std::vector<Text>> kSplits = {
    {"\x1b", "[D"}, {"\x1b[", "D"}, {"\x1b", "[", "D"}, {"\x1b[3", "~"}, {"\x1b", "O", "D"},
};

// Each write is read at its own moment; gives what each read brought.
std::vector<Text> ReadsOf(SerialLine& line, int caller, const std::vector<Text>& writes) {
  std::vector<Text> reads;
  int64_t now = 1'000'000;
  for (const Text& write : writes) {
    ::send(caller, write.data(), write.size(), 0);
    now += kWritesApart;
    Text read;
    for (int16_t waiting = line.CharsWaiting(now); waiting > 0; --waiting) read += static_cast<char>(line.ReadChar());
    reads.push_back(read);
  }
  return reads;
}

TEST(SplitKeysOnASocket, EachKeyIsReadWholeWhereverTheWritesCutIt) {
  for (const LineKindCase& kind : kLines) {
    for (const std::vector<Text>& split : kSplits) {
      SCOPED_TRACE(std::string(kind.name) + " " + ::testing::PrintToString(split));
      testing::SocketPair ends;
      SerialLine line(RealKernel());
      LineOptions options;
      options.defaults.charset = kind.charset;
      options.defaults.input = kind.input;
      line.Open({LineKind::kDescriptor, ends.door(), {}, kind.protocol}, options);
      std::vector<Text> writes = {kind.letters[0], kind.letters[1]};
      writes.insert(writes.end(), split.begin(), split.end());
      writes.push_back("c");
      std::vector<Text> expected = {kind.read[0], kind.read[1]};
      expected.resize(writes.size() - 1);  // nothing while the key comes in
      for (const Text& piece : split) expected.back() += piece;
      expected.push_back("c");
      EXPECT_EQ(ReadsOf(line, ends.caller(), writes), expected);
    }
  }
}

}  // namespace
}  // namespace vorn
