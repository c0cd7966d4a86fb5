// The line's layers on a real socket: what VORN_COM<n> and VORN_CHARSET say,
// and a telnet or UTF-8 caller as the serial kit's user sees it: CP437 data
// in and out, the protocol handled below.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/posix/PosixMachine.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

using namespace std::string_literals;

TEST(LineSettingTest, ParsesKindDescriptorDeviceAndProtocol) {
  struct Case {
    std::string value;
    LineKind kind;
    int descriptor;
    std::string device;
    std::string_view protocol;
  };
  const Case cases[] = {
      {"stdio", LineKind::kStdio, -1, "", kRawProtocol},
      {"fd:5", LineKind::kDescriptor, 5, "", kRawProtocol},
      {"/dev/ttyS0", LineKind::kDevice, -1, "/dev/ttyS0", kRawProtocol},
      {"telnet:stdio", LineKind::kStdio, -1, "", kTelnetProtocol},
      {"telnet:fd:3", LineKind::kDescriptor, 3, "", kTelnetProtocol},
      {"telnet:/dev/ttyUSB0", LineKind::kDevice, -1, "/dev/ttyUSB0", kTelnetProtocol},
      {"telnet:fd:x", LineKind::kStdio, -1, "", kTelnetProtocol},
      {"fd:", LineKind::kStdio, -1, "", kRawProtocol},
      {"Telnet:stdio", LineKind::kStdio, -1, "", kRawProtocol},
      {"", LineKind::kStdio, -1, "", kRawProtocol},
  };
  for (const Case& c : cases) {
    const LineSetting setting = ParseLineSetting(c.value);
    EXPECT_EQ(setting.kind, c.kind) << c.value;
    EXPECT_EQ(setting.descriptor, c.descriptor) << c.value;
    EXPECT_EQ(setting.device, c.device) << c.value;
    EXPECT_EQ(setting.protocol, c.protocol) << c.value;
  }
}

TEST(LineSettingTest, CharsetFromTheEnvironment) {
  const std::pair<const char*, LineCharset> cases[] = {
      {"utf8", LineCharset::kUtf8}, {"UTF-8", LineCharset::kUtf8}, {"cp437", LineCharset::kCp437},
      {"latin1", LineCharset::kCp437}, {"", LineCharset::kCp437}};
  for (const auto& [value, charset] : cases) {
    ::setenv("VORN_CHARSET", value, 1);
    EXPECT_EQ(SettingsFromEnvironment().charset, charset) << value;
  }
  ::setenv("VORN_CHARSET", "auto", 1);
  EXPECT_FALSE(SettingsFromEnvironment().charset) << "auto is the probe's";
  ::unsetenv("VORN_CHARSET");
  EXPECT_FALSE(SettingsFromEnvironment().charset) << "unset is the probe's";
}

class LayeredSocketLine : public ::testing::Test {
 protected:
  void Open(std::string_view protocol, LineCharset charset) {
    OpenWith(protocol, [&](PosixSettings& settings) { settings.charset = charset; });
  }

  void OpenWith(std::string_view protocol, const std::function<void(PosixSettings&)>& set) {
    PosixSettings settings = testing::LineSettings({LineKind::kDescriptor, line_.door(), {}, std::string(protocol)});
    set(settings);
    machine_.emplace(settings);
    testing::OpenAsFossil(*machine_);
  }

  void CallerSends(const std::string& bytes) { ::send(line_.caller(), bytes.data(), bytes.size(), 0); }

  // What the caller has been sent so far.
  std::string CallerGets() {
    machine_->GiveUpTimeSlice();  // the door waits: what it gathered goes out
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(line_.caller(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, n);
    return got;
  }

  void AwaitChars(int16_t count) {
    testing::IdleUntil(*machine_, [&] { return machine_->SerialCharsWaiting() >= count; });
  }

  // The data the door reads once `count` characters wait.
  std::string DoorReads(int16_t count) {
    AwaitChars(count);
    std::string read;
    while (machine_->SerialCharsWaiting() > 0) read += static_cast<char>(machine_->SerialReadChar());
    return read;
  }

  testing::SocketPair line_;
  std::optional<PosixMachine> machine_;  // destroyed before the line it uses
};

TEST_F(LayeredSocketLine, TelnetOffersFirstAnswersRequestsAndCarriesByte255) {
  Open(kTelnetProtocol, LineCharset::kCp437);
  EXPECT_EQ(CallerGets(), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"s);
  machine_->SerialSend("\xdb\xff" "A");
  EXPECT_EQ(CallerGets(), "\xdb\xff\xff" "A");
  CallerSends("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x18" "a\xff\xff\r\n");
  EXPECT_EQ(DoorReads(3), "a\xff\r") << "the line gives Enter as one CR";
  EXPECT_EQ(CallerGets(), "\xff\xfc\x18"s);
  EXPECT_EQ(machine_->SerialCarrierLost(), 0);
}

// A flush drops the keys but not the protocol: a request cut by it is still
// answered, and what follows it is data again.
TEST_F(LayeredSocketLine, AFlushKeepsTheTelnetStateWhole) {
  Open(kTelnetProtocol, LineCharset::kCp437);
  CallerGets();
  CallerSends("dropped\xff\xfd");
  AwaitChars(7);
  machine_->SerialFlushInput();
  CallerSends("\x18kept");
  EXPECT_EQ(DoorReads(4), "kept");
  EXPECT_EQ(CallerGets(), "\xff\xfc\x18"s);
}

// The door's text still on its way through the layers when the caller's
// bytes are read: it is never taken for them, and goes out before the answer.
TEST_F(LayeredSocketLine, TextNotYetSentIsNeitherReadBackNorPassedByAnAnswer) {
  Open(kTelnetProtocol, LineCharset::kCp437);
  CallerGets();
  CallerSends("\xff\xfd\x18x");
  ::usleep(5000);  // the look at the line is due again
  machine_->TickCount();
  machine_->SerialSend("Press P");
  ASSERT_EQ(machine_->SerialCharsWaiting(), 1);
  EXPECT_EQ(machine_->SerialReadChar(), 'x');
  EXPECT_EQ(CallerGets(), "Press P\xff\xfc\x18"s);
}

TEST_F(LayeredSocketLine, Utf8CallerGetsGlyphsAndTypesCp437) {
  Open(kRawProtocol, LineCharset::kUtf8);
  EXPECT_EQ(CallerGets(), "");
  machine_->SerialSend("\x1b[1;33m\xc9\xcd\xbb\r\n");
  EXPECT_EQ(CallerGets(), "\x1b[1;33m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n");
  CallerSends("M\xc3");
  CallerSends("\xbcller\r");
  EXPECT_EQ(DoorReads(7), "M\x81ller\r");
}

TEST_F(LayeredSocketLine, TelnetOutsideUtf8) {
  Open(kTelnetProtocol, LineCharset::kUtf8);
  CallerGets();
  machine_->SerialSend("\xb0\xff");
  EXPECT_EQ(CallerGets(), "\xe2\x96\x91\xc2\xa0");
  CallerSends("\xc3\xff\xf1\xbc!");
  EXPECT_EQ(DoorReads(2), "\x81!");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

using namespace std::string_literals;

// The door's first ANSI bytes with the probe before them, then a screen
// that shows what the line settled on: the FF, a box glyph, a lone LF.
constexpr std::string_view kFirstBytes = "\x1b[0m\x1b[2J\x1b[12;33HP";
constexpr std::string_view kNextScreen = "\f\xc4";

struct ProbedCase {
  const char* terminal;
  std::string answers;  // what the caller's terminal answers; empty: nothing
  std::string typed;    // and the keys after them
  std::string nextScreen;  // kNextScreen as the caller gets it
  const char* chosen;
};

// With nothing set, a remote ANSI call's line is settled on the probe's
// answers before the door's second batch of bytes; no answer is a key.
TEST_F(LayeredSocketLine, TheProbeSettlesTheLineOnTheAnswers) {
  const ProbedCase cases[] = {
      {"VT, UTF-8", "\x1b[1;2R\x1b[2;1R\x1b[24;80R", "x", "\x1b[0;36;40m\x1b[2J\x1b[H\xe2\x94\x80", "vt utf8 auto-input 80x24"},
      {"BBS, CP437", "\x1b[1;4R\x1b[1;1R\x1b[25;80R", "x", std::string(kNextScreen), "bbs cp437 80x25"},
      {"a converting host", "\x1b[1;4R\x1b[2;1R\x1b[25;80R", "x", "\x1b[0;36;40m\x1b[2J\x1b[H\xc4", "vt cp437 auto-input 80x25"},
      {"never answers, a key typed", "", "x", std::string(kNextScreen), "bbs cp437"},
      {"never answers, nothing typed", "", "", std::string(kNextScreen), "bbs cp437"},
  };
  for (const ProbedCase& c : cases) {
    OpenWith(kRawProtocol, [](PosixSettings&) {});
    machine_->SerialSend(kFirstBytes);
    EXPECT_EQ(CallerGets(), std::string(ProbeRequest()) + std::string(kFirstBytes)) << c.terminal;
    CallerSends(c.answers + c.typed);
    if (!c.typed.empty()) AwaitChars(1);
    machine_->SerialSend(kNextScreen);
    EXPECT_EQ(CallerGets(), c.nextScreen) << c.terminal;
    if (!c.typed.empty()) EXPECT_EQ(DoorReads(1), c.typed) << c.terminal;
    EXPECT_EQ(machine_->LineDescription(), c.chosen) << c.terminal;
    machine_.reset();
  }
}

// On a telnet line the door also asks the client its terminal's type and
// window size, first; the line is settled on what the client told where the
// probe is silent, and the settled line reads the caller's Enter: a lone LF
// is Enter from a VT-style terminal only without telnet.
TEST_F(LayeredSocketLine, TheLineIsSettledOnWhatTheClientToldAndReadsEnterSo) {
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"s;
  const std::string asks = "\xff\xfd\x18\xff\xfd\x1f\xff\xfa\x18\x01\xff\xf0"s;
  const std::string told = "\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"
                           "\xff\xfa\x18\x00XTERM-256COLOR\xff\xf0"s;
  const struct {
    std::string_view protocol;
    std::string opening;  // the protocol's offers and requests, before the probe
    std::string answers;
    std::string read;     // what the door reads of the caller's "a\n"
    const char* chosen;
  } cases[] = {
      {kTelnetProtocol, offers + asks, told, "a\n", "vt utf8 auto-input 100x30 xterm-256color"},
      {kRawProtocol, "", "\x1b[1;2R\x1b[2;1R\x1b[24;80R", "a\r", "vt utf8 auto-input 80x24"},
  };
  for (const auto& c : cases) {
    OpenWith(c.protocol, [](PosixSettings&) {});
    machine_->SerialSend(kFirstBytes);
    EXPECT_EQ(CallerGets(), c.opening + std::string(ProbeRequest()) + std::string(kFirstBytes)) << c.protocol;
    CallerSends(c.answers);
    machine_->SerialSend(kNextScreen);
    EXPECT_EQ(CallerGets(), "\x1b[0;36;40m\x1b[2J\x1b[H\xe2\x94\x80") << c.protocol;
    CallerSends("a\n");
    EXPECT_EQ(DoorReads(2), c.read) << c.protocol;
    EXPECT_EQ(machine_->LineDescription(), c.chosen) << c.protocol;
    machine_.reset();
  }
}

// A flush of the caller's keys while the answers are awaited drops the keys
// but keeps the answers.
TEST_F(LayeredSocketLine, AFlushKeepsTheProbesAnswers) {
  OpenWith(kRawProtocol, [](PosixSettings&) {});
  machine_->SerialSend(kFirstBytes);
  CallerGets();
  CallerSends("typed\x1b[1;2R\x1b[2;1R\x1b[24;80R");
  machine_->SerialFlushInput();
  machine_->SerialSend(kNextScreen);
  EXPECT_EQ(CallerGets(), "\x1b[0;36;40m\x1b[2J\x1b[H\xe2\x94\x80");
  EXPECT_EQ(machine_->SerialCharsWaiting(), 0);
  EXPECT_EQ(machine_->LineDescription(), "vt utf8 auto-input 80x24");
}

// Set to what the door has always sent, the line carries the door's bytes
// exactly, with no probe; so does a call whose first bytes are no ANSI.
TEST_F(LayeredSocketLine, PinnedOrPlainTheDoorsBytesGoOutAsTheyAre) {
  const std::function<void(PosixSettings&)> settings[] = {
      [](PosixSettings& s) {
        s.terminal = LineTerminal::kBbs;
        s.charset = LineCharset::kCp437;
        s.input = LineInput::kCp437;
      },
      [](PosixSettings& s) { s.charset = LineCharset::kCp437; },
  };
  for (const auto& set : settings) {
    OpenWith(kRawProtocol, set);
    machine_->SerialSend(kFirstBytes);
    machine_->SerialSend(kNextScreen);
    EXPECT_EQ(CallerGets(), std::string(kFirstBytes) + std::string(kNextScreen));
    EXPECT_EQ(machine_->LineDescription(), "bbs cp437");
    machine_.reset();
  }
  OpenWith(kRawProtocol, [](PosixSettings&) {});
  machine_->SerialSend("\fPlain\xc4");
  EXPECT_EQ(CallerGets(), "\fPlain\xc4");
}

}  // namespace
}  // namespace vorn
