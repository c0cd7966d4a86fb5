// The bytes a caller receives for a screen file on a real line, which
// gathers the 12-byte blocks and writes them a few KB at a time, are the
// bytes the door sends on the simulated machine, which takes each block as
// it comes: with keys typed before the display, which the door reads one
// after each block, so that they act at known blocks (a stop, a pause, keys
// that are dropped).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "door/core/DoorTables.h"
#include "door/core/InitDoor.h"
#include "door/terminal/ShowFile.h"
#include "platform/posix/PosixMachine.h"
#include "tests/art/GeneratedArt.h"
#include "tests/posix/PtyPair.h"
#include "tests/posix/SocketLine.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

constexpr TextView kMark = "\x1b[s<display>\x1b[u";  // sent just before the display, to find where it starts
constexpr const char* kArtFile = "ART.ANS";

struct BytesCase {
  const char* name;
  int16_t flag;       // 1 pause-only, else pause-or-stop
  const char* typed;  // waiting before the display starts
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

const BytesCase kCases[] = {
    {"Whole", 0, ""},
    {"StoppedAtTheThirdBlock", 0, "abS"},
    {"PauseOnlyDropsTheStopKeyThenPauses", 1, "xSP"},
    {"PausedAtTheSecondBlock", 0, "xP"},  // the pause ends by time
};

DoorTables TablesFor(const CallerInfo& caller) {
  DoorTables tables = FillDoorTables(caller, kDos);
  tables.settings[setting::kLongestPause] = 1;  // a pause with no key ends within a second or two
  return tables;
}

// The project's own art, piece after piece, to at least `size` bytes.
Text ArtOfAtLeast(size_t size) {
  Text bytes;
  while (bytes.size() < size) {
    for (const art::ArtPiece& piece : art::GeneratedArt()) bytes += piece.bytes;
  }
  return bytes;
}

Text AfterMark(const Text& bytes) {
  const size_t at = bytes.find(kMark);
  return at == Text::npos ? Text("(no mark)") : bytes.substr(at + kMark.size());
}

// The door's bytes block by block, as the simulated machine takes them.
Text UnbatchedBytes(const BytesCase& c) {
  testing::DoorHarness h;
  h.sim.SetFossilAnswer(kFossilSignature);
  h.tables = TablesFor(testing::AnsiCaller());
  EXPECT_EQ(h.Start(), std::nullopt);
  h.sim.SerialSend(kMark);
  h.sim.CallerSends(c.typed);
  ShowFile(h.door, kArtFile, c.flag);
  return AfterMark(h.sim.Sent());
}

// The far end of a line the door is handed: where the caller reads and
// types, and how the line is let go once the door has closed it, so that
// the caller's reads end.
struct HandedLine {
  int door;
  int caller;
  std::function<void()> letGo;
};

// The same display on a line of the real machine, read by a caller who
// takes everything until the door lets the line go.
Text LineBytes(const BytesCase& c, const HandedLine& line) {
  Text received;
  std::thread caller([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(line.caller, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  {
    PosixMachine machine(testing::Headless());
    machine.SerialAdoptLine(1, line.door, kRawProtocol);
    DoorState door(machine);
    const DoorTables tables = TablesFor(testing::AnsiCaller());
    int16_t portMode = kFossilPort;
    int16_t irq = 0;
    InitDoor(door, tables.messages, tables.settings, portMode, 2, irq);
    machine.SerialSend(kMark);
    machine.GiveUpTimeSlice();
    [[maybe_unused]] const ssize_t typed = ::write(line.caller, c.typed, std::char_traits<char>::length(c.typed));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the keys are there at the first look
    ShowFile(door, kArtFile, c.flag);
    machine.SerialClose();
  }
  line.letGo();
  caller.join();
  return AfterMark(received);
}

void ExpectSameBytes(const Text& got, const Text& expected) {
  EXPECT_EQ(got.size(), expected.size());
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  EXPECT_TRUE(got == expected) << "first difference at byte " << (differ.first - got.begin());
}

class ScreenFileBytesTest : public ::testing::TestWithParam<BytesCase> {
 protected:
  void SetUp() override { directory_.Write(kArtFile, ArtOfAtLeast(200 * 1024)); }

  testing::TempDoorDirectory directory_;
};

TEST_P(ScreenFileBytesTest, TheLineCarriesWhatTheDoorSentBlockByBlock) {
  const Text expected = UnbatchedBytes(GetParam());
  ASSERT_GT(expected.size(), 0u);
  testing::SocketPair socket;
  ExpectSameBytes(LineBytes(GetParam(), {socket.door(), socket.caller(), [&] { ::shutdown(socket.door(), SHUT_RDWR); }}),
                  expected);
}

// On a terminal the stop's purge drops what the terminal holds unsent; what
// the door gathered before it took the stop key still goes out.
TEST_P(ScreenFileBytesTest, ATerminalLineCarriesWhatTheDoorSentBlockByBlock) {
  const Text expected = UnbatchedBytes(GetParam());
  ASSERT_GT(expected.size(), 0u);
  testing::PtyPair terminal;
  ExpectSameBytes(LineBytes(GetParam(), {terminal.NearFd(), terminal.FarFd(), [&] { terminal.CloseNearSide(); }}),
                  expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScreenFileBytesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
