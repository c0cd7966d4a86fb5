#include "tests/sim/CallGenerator.h"

#include <array>
#include <string>

#include "platform/Machine.h"
#include "platform/ScanCodes.h"

namespace vorn::sim {
namespace {

// Whole ticks, a little under the 18.2 a second behind the board's first morning: 200 seconds
// become 3600 ticks, about 197.8 real seconds.
constexpr int32_t kTicksPerSecond = 18;

// The reference points into the array given, so a caller that passes a temporary array must copy
// the element within the same expression, as Door32 and SysopKey do.
template <typename T, size_t N>
const T& PickFrom(Choices& choices, const std::array<T, N>& items) {
  return items[choices.Below(N)];
}

// Every line gets its CR LF, the last one too.
Text Lines(std::initializer_list<Text> lines) {
  Text text;
  for (const Text& line : lines) text.append(line).append("\r\n");
  return text;
}

// A caller's name: ordinary, odd or hostile.
Text CallerName(Choices& choices) {
  static const std::array<Text, 8> kNames = {
      "ANN SMITH", "J\x94RG M\x9ALLER", "", "\x1b[2J\x1b[31mEVIL\x07", "%s%n%x", "A,B\"C", "\xFF\xFE\xFF", "   ",
  };
  if (choices.Chance(10)) return Text(choices.Between(60, 400), static_cast<char>('A' + choices.Below(26)));
  return PickFrom(choices, kNames);
}

Text Minutes(Choices& choices) {
  static const std::array<Text, 9> kOdd = {"0", "-5", "", "abc", "99999999", " 3", "2.5", "-40000", "32767"};
  if (choices.Chance(15)) return PickFrom(choices, kOdd);
  // Short calls meet the time limit and its warning; the rest have time for what they came for.
  return std::to_string(choices.Chance(40) ? choices.Between(1, 4) : choices.Between(5, 30));
}

struct DropFile {
  Text name;
  Text bytes;
};

DropFile DoorSys(Choices& choices, bool local) {
  const Text port = local ? "COM0:" : "COM1:";
  Text bytes = Lines({port, "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", CallerName(choices), "CITY", "1", "2",
                      "PW", "30", "1", "01/01/94", "100", Minutes(choices), choices.Chance(85) ? "GR" : "NG"});
  return {"DOOR.SYS", bytes};
}

DropFile DorInfo(Choices& choices, bool local) {
  Text bytes = Lines({"BOARD", "SYS", "OP", local ? "COM0" : "COM1", "19200 BAUD,N,8,1", " 0", CallerName(choices),
                      "X", "TOWN", "1", "50", Minutes(choices)});
  return {"DORINFO1.DEF", bytes};
}

// As the hosts of today write it: comm type 2 with a socket or -1 (the
// caller on standard input and output), 0 for a door on the caller's PTY.
DropFile Door32(Choices& choices, bool local) {
  static const std::array<Text, 4> kHandles = {"-1", "0", "5", "x"};
  // "2" stands twice to come up twice as often as "1". A local call takes "0" for both type and
  // handle and spends no choice on either.
  const Text type = local ? "0" : PickFrom(choices, std::array<Text, 3>{"2", "1", "2"});
  Text bytes = Lines({type, local ? "0" : PickFrom(choices, kHandles), "115200", "Vorn BBS", "1", "Real Name",
                      CallerName(choices), "10", Minutes(choices), choices.Chance(85) ? "1" : "0",
                      std::to_string(choices.Between(1, 4))});
  return {"DOOR32.SYS", bytes};
}

// Some bytes changed, dropped or repeated.
Text Mangled(Choices& choices, Text bytes) {
  const uint32_t edits = choices.Between(1, 4);
  // The size is tested before each edit because an erase can empty the text, and then there is no
  // position left to draw. An erase near the end takes what is there: 20 bytes asked for at
  // position 95 of 100 remove 5.
  for (uint32_t i = 0; i < edits && !bytes.empty(); ++i) {
    const size_t at = choices.Below(static_cast<uint32_t>(bytes.size()));
    switch (choices.Below(3)) {
      case 0: bytes[at] = static_cast<char>(choices.Byte()); break;
      case 1: bytes.erase(at, choices.Between(1, 20)); break;
      default: bytes.insert(at, Text(choices.Between(1, 30), static_cast<char>(choices.Byte())));
    }
  }
  return bytes;
}

// The drop file with LF line ends alone, as some hosts write it.
Text WithBareLineFeeds(TextView bytes) {
  Text text;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (!(bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')) text += bytes[at];
  }
  return text;
}

void ChooseDropFile(Choices& choices, CallScript& script) {
  const uint32_t roll = choices.Below(100);
  if (roll < 4) return;  // local mode: no drop file given
  if (roll < 7) {
    script.dropFileName = "DOOR.SYS";  // named but absent
    return;
  }
  const bool local = choices.Chance(12);
  DropFile file = roll < 45 ? DoorSys(choices, local) : roll < 70 ? Door32(choices, local) : DorInfo(choices, local);
  if (choices.Chance(20)) file.bytes = WithBareLineFeeds(file.bytes);
  if (choices.Chance(12)) file.bytes = Mangled(choices, file.bytes);
  if (choices.Chance(3)) file.bytes.resize(choices.Below(static_cast<uint32_t>(file.bytes.size()) + 1));
  script.dropFileName = file.name;
  script.dropFile = file.bytes;
}

// ---- the caller's bytes ------------------------------------------------------

Text Enter(Choices& choices, bool telnet) {
  // The pair with NUL needs its length given, since a plain literal would end at the NUL. An entry
  // is drawn even when a branch below returns something else, so that choice is spent either way.
  static const std::array<Text, 4> kEnters = {"\r", "\r\n", Text("\r\0", 2), "\r"};
  const Text& enter = PickFrom(choices, kEnters);
  // A telnet client in its default mode sends CR NUL; a raw one a lone LF.
  if (telnet && choices.Chance(50)) return Text("\r\0", 2);
  if (choices.Chance(4)) return "\n";
  return enter;
}

Text TypedText(Choices& choices) {
  static const std::array<Text, 8> kTexts = {"Ann", "Smith, John", "\"quoted", "  padded  ", "x",
                                              "THE LONGEST NAME ANYBODY HAS EVER TYPED", "M\x81ller", "a\tb"};
  return PickFrom(choices, kTexts);
}

Text TelnetCommand(Choices& choices) {
  static const std::array<Text, 7> kCommands = {
      "\xFF\xF3",           // BREAK
      "\xFF\xF6",           // AYT
      "\xFF\xFD\x01",       // DO ECHO
      "\xFF\xFB\x18",       // WILL TERMINAL-TYPE
      "\xFF\xFA\x18\x00XTERM\xFF\xF0",  // its subnegotiation
      "\xFF\xFE\x03",       // DONT SUPPRESS-GO-AHEAD
      "\xFF\xFF",           // a data byte 255
  };
  return PickFrom(choices, kCommands);
}

Text Utf8Text(Choices& choices) {
  static const std::array<Text, 5> kTexts = {"M\xC3\xBCller", "\xE2\x96\x88", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                              "\xC3"};  // a cut sequence last
  return PickFrom(choices, kTexts);
}

Text Garbage(Choices& choices) {
  Text bytes(choices.Between(1, 24), '\0');
  for (char& c : bytes) c = static_cast<char>(choices.Byte());
  return bytes;
}

// What a caller sends at once: mostly keys that move the door along.
Text CallerBytes(Choices& choices, const CallScript& script) {
  // "\x1b" and "c" are separate literals because c is a hex digit and would otherwise be read as
  // part of the escape.
  static const std::array<Text, 20> kKeys = {"2", "8", "\x1b[B", "\x1b[A", "\x1b[D", "\x1b[3~", "\x1bOA",
                                             "\x1b[H", "\x1b", "\b", "\x7f", " ", "S", "P",
                                             // what a terminal sends for Alt and a key: the sysop's hot keys
                                             "\x1bj", "\x1b" "c", "\x1bh", "\x1br", "\x1b=", "\x1bx"};
  const uint32_t roll = choices.Below(100);
  if (roll < 30) return Enter(choices, script.telnet);
  if (roll < 55) return PickFrom(choices, kKeys);
  if (roll < 75) return TypedText(choices) + (choices.Chance(60) ? Enter(choices, script.telnet) : Text());
  // Without telnet, rolls 75 to 81 fall through to the next branch, so UTF-8 text gets 13 rolls in
  // 100 instead of 6.
  if (roll < 82 && script.telnet) return TelnetCommand(choices);
  if (roll < 88) return Utf8Text(choices);
  if (roll < 93) return Text(1, static_cast<char>(choices.Byte()));
  return Garbage(choices);
}

// A cursor or editing key, after a letter of the line's charset at times,
// cut into reads at one or more points.
CallEvent CallerPieces(Choices& choices, const CallScript& script) {
  static const std::array<Text, 6> kKeys = {"\x1b[D", "\x1b[3~", "\x1bOD", "\x1b[1;5D", "\x1b[A", "\x1b[[A"};
  Text bytes = PickFrom(choices, kKeys);
  if (choices.Chance(30)) bytes.insert(0, script.utf8 || script.autoInput ? "\xc3\xbc" : "\x81");
  if (script.telnet && choices.Chance(30)) bytes.insert(0, "\xff\xff");  // a data byte 255 as telnet sends it
  const uint32_t cuts = choices.Between(1, (1u << (bytes.size() - 1)) - 1);
  return {EventKind::kCallerPieces, bytes, static_cast<int32_t>(cuts), false};
}

// ---- the sysop's keys ------------------------------------------------------

CallEvent SysopKey(Choices& choices, EventKind kind) {
  using namespace scan;
  // kAltC and kAltEquals are listed twice, which doubles their share.
  static const std::array<uint8_t, 10> kHotKeys = {kAltC, kAltJ, kAltH, kAltR, kAltX, kAltQ, kAltMinus, kAltEquals,
                                                   kAltC, kAltEquals};
  static const std::array<uint8_t, 3> kExtended = {kUp, kDown, kF1};
  CallEvent event{kind, {}, 0, false};
  const uint32_t roll = choices.Below(100);
  if (roll < 45) {
    // Scan codes go in negated and characters as positive values, so one field holds both without
    // a clash.
    event.value = -PickFrom(choices, kHotKeys);
    event.alt = true;
  } else if (roll < 55) {
    event.value = -PickFrom(choices, kExtended);
  } else if (roll < 70) {
    event.value = 27;  // ESC: the end of a chat
  } else {
    event.value = PickFrom(choices, std::array<int32_t, 5>{'\r', 'h', 'i', ' ', '\b'});
  }
  return event;
}

// ---- the clock and the world -------------------------------------------------

CallEvent Wait(Choices& choices) {
  CallEvent event{EventKind::kWait, {}, 0, false};
  const uint32_t roll = choices.Below(100);
  if (roll < 65) {
    event.value = static_cast<int32_t>(choices.Between(1, 3 * kTicksPerSecond));
  } else if (roll < 97) {
    event.value = static_cast<int32_t>(choices.Between(1, 40 * kTicksPerSecond));
  } else {
    event.value = static_cast<int32_t>(choices.Between(80, 200) * kTicksPerSecond);  // past the idle limits
  }
  return event;
}

// Most calls that pass to a midnight began a few minutes before one: from
// any other hour the pass outlasts every call's time.
constexpr int64_t kStartNearMidnight = static_cast<int64_t>(kTicksPerDay) - 9 * 3600 * 182 / 10;
constexpr int64_t kNearMidnight = 400 * kTicksPerSecond;

bool StartsNearMidnight(const CallScript& script) {
  return script.startAfter <= kStartNearMidnight && script.startAfter > kStartNearMidnight - kNearMidnight;
}

CallEvent ToMidnight(Choices& choices) {
  return {EventKind::kToMidnight, {}, static_cast<int32_t>(choices.Between(1, 200 * kTicksPerSecond)), false};
}

CallEvent PlayersFault(Choices& choices) {
  switch (choices.Below(4)) {
    case 0: return {EventKind::kPlayersMissing, {}, 0, false};
    case 1: return {EventKind::kPlayersUnwritable, {}, 0, false};
    case 2: return {EventKind::kDiskFull, {}, static_cast<int32_t>(choices.Below(40)), false};
    default: {
      // Three lines make an entry; with number 7 it is 29 bytes long, line ends included.
      Text entry = Lines({"OTHER NODE " + std::to_string(choices.Below(100)), "ELSEWHERE", "42"});
      return {EventKind::kOtherNodeEntry, entry, 0, false};
    }
  }
}

// ---- what the caller came for ---------------------------------------------

// A caller with a purpose sends, now and then among the other events, the
// keys that take the door there from the title or the menu; a wanderer's
// keys are all chance.
enum class Intent : uint8_t { kWander, kRegister, kList, kInfo };

// The keys of one step towards the intent's menu item: Enter passes the
// title, and on the menu "2" moves down from the first item before Enter
// chooses. A registering caller's step is a field's text and Enter, which
// also passes the title and chooses the first item.
Text StepTowards(Choices& choices, const CallScript& script, Intent intent) {
  const Text enter = Enter(choices, script.telnet);
  switch (intent) {
    case Intent::kRegister: return TypedText(choices) + enter;
    case Intent::kList: return "2" + enter;
    default: return "22" + enter;
  }
}

// The keys from the caller's side, or at times (a few keys) typed by the
// sysop on the console, as a local call's only keys come.
constexpr size_t kMostConsoleKeys = 3;

void AddKeys(Choices& choices, CallScript& script, TextView keys) {
  if (keys.size() > kMostConsoleKeys || choices.Chance(75)) {
    script.events.push_back({EventKind::kCallerBytes, Text(keys), 0, false});
    return;
  }
  for (const char key : keys) {
    if (key != '\n' && key != '\0') script.events.push_back({EventKind::kSysopKey, {}, static_cast<uint8_t>(key), false});
  }
}

// How the caller leaves once the timeline has run: "8" and Enter choose the
// menu's last item (and pass any screen on the way there), or the line
// drops, or the caller stays until the door ends the call.
void AddLeaving(Choices& choices, CallScript& script) {
  const uint32_t roll = choices.Below(100);
  if (roll < 50) {
    for (int step = 0; step < 3; ++step) AddKeys(choices, script, "8" + Enter(choices, script.telnet));
  } else if (roll < 80) {
    script.events.push_back({EventKind::kCarrierLoss, {}, 0, false});
  }
}

CallEvent NextEvent(Choices& choices, const CallScript& script) {
  const uint32_t roll = choices.Below(1000);
  if (roll < 40) return CallerPieces(choices, script);
  if (roll < 520) {
    CallEvent event{EventKind::kCallerBytes, CallerBytes(choices, script), 0, false};
    if (choices.Chance(10)) event.value = static_cast<int32_t>(choices.Between(1, 60));
    return event;
  }
  if (roll < 640) return SysopKey(choices, EventKind::kSysopKey);
  if (roll < 665) return SysopKey(choices, EventKind::kWatcherKey);
  if (roll < 672) return {EventKind::kWatcherJoins, {}, 0, false};
  if (roll < 675) return {EventKind::kWatchersLeave, {}, 0, false};
  if (roll < 860) return Wait(choices);
  if (roll < 870) return StartsNearMidnight(script) || choices.Chance(20) ? ToMidnight(choices) : Wait(choices);
  if (roll < 880) return {EventKind::kCarrierLoss, {}, 0, false};
  if (roll < 886) return {EventKind::kSignal, {}, static_cast<int32_t>(choices.Below(3)), false};
  if (roll < 940) return PlayersFault(choices);
  return {EventKind::kShellEnds, {}, 0, false};
}

}  // namespace

CallScript GenerateCall(Choices& choices) {
  CallScript script;
  const uint32_t when = choices.Below(100);
  if (when < 15) {
    script.startAfter = choices.Below(static_cast<uint32_t>(kTicksPerDay));
  } else if (when < 25) {
    script.startAfter = kStartNearMidnight - choices.Below(kNearMidnight);
  } else {
    script.startAfter = choices.Below(100);
  }
  ChooseDropFile(choices, script);
  script.telnet = choices.Chance(30);
  script.utf8 = choices.Chance(25);
  script.autoInput = choices.Chance(20);
  script.vt = script.utf8 || choices.Chance(30);  // vt is the default with UTF-8
  script.host = choices.Chance(20) ? HostStart::kCallerOnTerminal : HostStart::kCallerOnLine;
  script.watched = choices.Chance(75);
  const Intent intent = static_cast<Intent>(choices.Below(4));
  // Room for the keys of the last step and of the leaving.
  const size_t length = choices.Below(kLongestTimeline - 3 * kMostConsoleKeys - kMostConsoleKeys);
  while (script.events.size() < length && !choices.Exhausted()) {
    if (intent != Intent::kWander && choices.Chance(20)) {
      AddKeys(choices, script, StepTowards(choices, script, intent));
    } else {
      script.events.push_back(NextEvent(choices, script));
    }
  }
  AddLeaving(choices, script);
  script.timerSlackSeed = choices.Below(UINT32_MAX);
  return script;
}

}  // namespace vorn::sim
