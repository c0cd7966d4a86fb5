#include "tests/sim/CallRun.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "app/SignUpDoor.h"
#include "dropfile/DropFile.h"
#include "platform/DosFiles.h"
#include "platform/ProgramEnd.h"
#include "platform/TextServices.h"
#include "platform/line/Cp437Glyphs.h"
#include "platform/LineProtocolNames.h"
#include "platform/line/LineLayers.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/sim/SimMachine.h"
#include "tests/sim/CallerScreen.h"
#include "tests/sim/PlayerEntries.h"
#include "platform/kernel/LinuxKernel.h"

namespace vorn::sim {
namespace {

constexpr int64_t kSecond = 18;                 // ticks in a clock second
constexpr int32_t kSecondsPerDay = 87391;       // the clock seconds the door counts in a day
constexpr int64_t kCallerStays = kTicksPerDay + kTicksPerDay / 12;  // past the longest call timed here
constexpr int64_t kLongestCall = kTicksPerDay;  // after the caller left, the call has surely ended
constexpr int64_t kCarrierBound = 6 * kSecond;  // seen at the next poll, a second's pause, a pause before it
constexpr int64_t kLateBy = 3;                  // seconds a timed event may wait for a pause to end
constexpr int64_t kPauseTicks = 36;             // two seconds of the PC's clock
constexpr size_t kLongestNotice = 40;           // a marker longer than this is a whole screen file
constexpr int32_t kLongestTimedCall = 1440;     // minutes: longer calls are not timed here
constexpr uint8_t kScanAltC = 0x2E, kScanAltJ = 0x24, kScanAltH = 0x23, kScanAltR = 0x13, kScanAltX = 0x2D;
constexpr uint8_t kScanAltMinus = 0x82, kScanAltEquals = 0x83;
constexpr int kTextRows = 23;

// Thrown from an idle to stop a call that has run past every bound.
struct CallNeverEnds {};

// The descriptors the process holds open.
size_t OpenDescriptors() {
  std::error_code error;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// The door's clock second of a tick, counted on from midnight to midnight
// the way its rules add a day's seconds when the clock passes midnight.
int64_t DoorSecond(int64_t tick) { return tick / kTicksPerDay * kSecondsPerDay + tick % kTicksPerDay / kSecond; }

// Control codes the local screen draws as their PC glyphs and a terminal
// takes as codes (a caller's chat may echo any of them): the two screens
// differ by design from there until the next clear.
const Text kDrawnControlCodes = [] {
  Text codes;
  for (char c = 0; c < 32; ++c) {
    if (c != '\a' && c != '\b' && c != '\n' && c != '\f' && c != '\r' && c != '\x1b') codes += c;
  }
  return codes + '\x7f';
}();

// Where the last clear of both screens (a form feed or ESC [ 2 J) stands
// from byte `from` on.
std::optional<size_t> LastClear(const Text& sent, size_t from) {
  const size_t formFeed = sent.rfind('\f');
  const size_t erase = sent.rfind("\x1b[2J");
  std::optional<size_t> last;
  for (const size_t at : {formFeed, erase}) {
    if (at != Text::npos && at >= from && (!last || at > *last)) last = at;
  }
  return last;
}

// The first drawn control code from `from` on. A BEL the door rings for
// the caller alone (before a warning, which begins with CR LF) is none; a
// BEL echoed into the text (a chat) is drawn on the local screen.
size_t FirstDrawnCode(const Text& sent, size_t from) {
  for (size_t at = sent.find_first_of(kDrawnControlCodes + '\a', from); at != Text::npos;
       at = sent.find_first_of(kDrawnControlCodes + '\a', at + 1)) {
    if (sent[at] != '\a' || at + 1 == sent.size() || sent[at + 1] != '\r') return at;
  }
  return Text::npos;
}

enum class Place : uint8_t { kStart, kCredits, kTitle, kMenu, kForm, kList, kInfo, kConfirm };

bool WatchesInactivity(Place place) { return place == Place::kForm || place == Place::kList || place == Place::kInfo; }

// A text in the caller's stream that tells what the door shows.
struct Marker {
  Text text;
  std::optional<Screen> screen;
  std::optional<Place> place;
};

// A key wait under the inactivity watch: when it began, at the earliest and
// at the latest, and how much had been sent by its earliest start.
struct TimedWait {
  int64_t earliest;
  int64_t latest;
  size_t sentAt;
};

// PLAYERS.LST as it should be: what the board holds, and what the door may add.
struct PlayerFileModel {
  Text known;              // the bytes as last checked, and what others appended since
  size_t doorEntries = 0;  // entries the door appended in this call
};

// The line's layers for the script: the terminal kind, the character set,
// the protocol. The screen's side has no protocol (the caller's client takes
// telnet off) and keeps CP437 bytes, whose glyphs the caller's screen draws
// as a UTF-8 terminal draws the UTF-8 layer's.
LineLayers LayersOf(const CallScript& script, bool screenSide) {
  LineLayerChoice choice;
  choice.protocol = script.telnet && !screenSide ? kTelnetProtocol : kRawProtocol;
  choice.defaults.charset = script.utf8 && !screenSide ? LineCharset::kUtf8 : LineCharset::kCp437;
  choice.defaults.input = script.autoInput ? LineInput::kAuto : LineInput::kAsOutput;
  choice.defaults.terminal = script.vt ? LineTerminal::kVt : LineTerminal::kBbs;
  return LineLayers(choice);
}

class CallRun {
 public:
  CallRun(Board& board, const CallScript& script, int node, Invariants& invariants)
      : board_(board), script_(script), node_(node), check_(invariants),
        layers_(LayersOf(script, false)),
        screenLine_(LayersOf(script, true)),
        terminal_(!script.vt) {
    MakeMarkers();
  }

  CallCoverage Run() {
    const Text path = board_.PlaceDropFile(node_, script_.dropFileName, script_.dropFile);
    NoteDropFile(path);
    sim_.AdvanceTicks(board_.Clock() + script_.startAfter - sim_.Now());
    start_ = sim_.Now();
    player_.known = board_.PlayerFile().value_or(Text());
    // On the caller's terminal with no console named, a drop file naming no
    // port is served on standard input and output, here COM1.
    if (script_.host == HostStart::kCallerOnTerminal) sim_.SetPortForLocalDropFile(1);
    sim_.SetWatched(script_.watched);
    sim_.SetTimerSlack(script_.timerSlackSeed);
    sim_.SetLoneLineFeedIsEnter(layers_.LoneLineFeedIsEnter());
    watched_ = script_.watched;
    sim_.OnIdle([this](SimMachine&) { Quiet(); });
    sim_.SetShellAction([this](SimMachine&) { Shell(); });
    const size_t descriptors = OpenDescriptors();
    std::optional<int> status;
    try {
      status = RunSignUpDoor(sim_, path);
    } catch (const CallNeverEnds&) {
      check_.Check(Invariant::kCallEnds, false, "still running " + std::to_string((sim_.Now() - start_) / kSecond) +
                                                    " seconds after it began");
    }
    board_.EndFaults();
    check_.Check(Invariant::kMachineRestored, OpenDescriptors() == descriptors,
                 std::to_string(OpenDescriptors() - descriptors) + " descriptors left open");
    if (status) AtTheEnd(*status);
    board_.SetClock(sim_.Now());
    return coverage_;
  }

 private:
  // The emulation and the minutes the drop file grants, when they make a call worth timing.
  void NoteDropFile(const Text& path) {
    const std::optional<CallerInfo> caller = ReadDropFile(RealKernel(), path);
    if (!caller) return;
    ansiCaller_ = ParseNumber(caller->GraphicsText) == 1;  // not plain text, not AVATAR
    const int32_t minutes = ParseNumberSaturated(caller->MinutesText);
    if (minutes >= 1 && minutes <= kLongestTimedCall) minutes_ = minutes;
  }

  void MakeMarkers() {
    const auto file = [this](const char* name, Screen screen, Place place) {
      markers_.push_back({board_.ScreenFile(name), screen, place});
    };
    markers_.push_back({"LWARRICKST", Screen::kCredits, Place::kCredits});
    file("VORN.ANS", Screen::kTitle, Place::kTitle);
    markers_.push_back({"    REGISTER FOR PLAY    ", Screen::kMenu, Place::kMenu});
    file("Sign.Ans", Screen::kForm, Place::kForm);
    file("Listing.ans", Screen::kList, Place::kList);
    file("INFO1.ans", Screen::kInfo, Place::kInfo);
    markers_.push_back({"Registration Information Saved", Screen::kSaved, Place::kConfirm});
    markers_.push_back({"Registration could not be saved", Screen::kNotSaved, Place::kConfirm});
    markers_.push_back({"Sysop Chat Mode Entered", Screen::kChat, {}});
    markers_.push_back({"Sysop Chat Mode Ended", {}, {}});
    markers_.push_back({"The Sysop has shelled to DOS", Screen::kShell, {}});
    markers_.push_back({"User inactivity timeout in 30 seconds", Screen::kInactivityWarning, {}});
    markers_.push_back({"Less than 2 minutes remaining", Screen::kLowTimeWarning, {}});
    markers_.push_back({"User inactivity timeout, Hanging Up", {}, {}});
    markers_.push_back({"Time Limit Exceeded", {}, {}});
    markers_.push_back({"\fPress P to Pause", {}, {}});  // the title's or the menu's screen file begins
    markers_.push_back({"to Pause\r\n", {}, {}});        // any screen file's prompt
  }

  enum MarkerIndex : size_t {
    kSavedMarker = 6, kNotSavedMarker, kChatEnteredMarker, kChatEndedMarker, kShellMarker, kInactivityWarningMarker,
    kLowTimeMarker, kInactivityEndMarker, kTimeLimitMarker, kScreenAfterPauseMarker, kPromptMarker
  };

  // ---- the quiet moments ------------------------------------------------

  // The door waits for input: everything it meant to send has gone out.
  void Quiet() {
    if (!started_) Begin();
    if (next_ == script_.events.size()) CallerLeavesInTheEnd();
    TakeOutput();
    CheckAll();
    if (!DueForNextEvent()) {
      sim_.OnIdle([this](SimMachine&) { Quiet(); });
      return;
    }
    ApplyNext();
    sim_.OnIdle([this](SimMachine&) { Quiet(); });
  }

  // At the first wait InitDoor has opened the line (or not, for a local call).
  void Begin() {
    started_ = true;
    const bool local = sim_.OpenedPort() == 0;
    remote_ = !local;
    ansi_ = !local && ansiCaller_;
    consoleIsCaller_ = local && !script_.dropFileName.empty() && script_.host == HostStart::kCallerOnTerminal;
  }

  // A caller stays a day past the last event at the most, then hangs up;
  // by then every other end has had its time. The call must end soon after.
  void CallerLeavesInTheEnd() {
    if (!leavesAt_) leavesAt_ = sim_.Now() + kCallerStays;
    if (sim_.Now() < *leavesAt_) {
      sim_.WakeBy(*leavesAt_);
    } else if (sim_.Now() > *leavesAt_ + kLongestCall) {
      throw CallNeverEnds{};
    } else {
      HangUpLine();
    }
  }

  bool DueForNextEvent() {
    if (next_ >= script_.events.size()) return false;
    if (sim_.Now() >= resumeAt_) return true;
    sim_.WakeBy(resumeAt_);
    return false;
  }

  // A quiet moment after nothing but time has passed (a long wait sleeps
  // from minute to minute) needs only the clock's checks.
  void CheckAll() {
    const bool news = sim_.Sent().size() != checkedSent_ || applied_ != checkedApplied_;
    checkedSent_ = sim_.Sent().size();
    checkedApplied_ = applied_;
    if (news) {
      CheckPlayerFile();
      CheckSysopPowers();
      CheckScreens();
    }
    CheckTimedEvents();
  }

  // The caller's stream since the last look: markers, places and the screen.
  void TakeOutput() {
    const Text& sent = sim_.Sent();
    size_t lastAt = 0;
    for (size_t m = 0; m < markers_.size(); ++m) {
      const Marker& marker = markers_[m];
      if (marker.text.empty()) continue;
      size_t at = scanned_ >= marker.text.size() ? scanned_ - marker.text.size() + 1 : 0;
      while ((at = sent.find(marker.text, at)) != Text::npos) {
        Saw(m, at);
        if (marker.place && at >= lastAt) {
          lastAt = at;
          place_ = *marker.place;
          placeChanged_ = true;
        }
        ++at;
      }
    }
    Text shown;
    screenLine_.Encode(TextView(sent).substr(scanned_), shown);
    const std::optional<size_t> undecidedWrap = terminal_.Feed(shown);
    const std::optional<size_t> clear = LastClear(sent, scanned_);
    if (divergedAt_ && clear && *clear > *divergedAt_) divergedAt_.reset();
    const size_t drawnCode = FirstDrawnCode(sent, clear.value_or(scanned_));
    if (drawnCode != Text::npos && !divergedAt_) divergedAt_ = drawnCode;
    // (under the vt layer the wire's bytes differ from the door's: the offset is only taken on a BBS terminal)
    if (undecidedWrap && !divergedAt_) divergedAt_ = scanned_ + *undecidedWrap;
    scanned_ = sent.size();
  }

  void Saw(size_t marker, size_t at) {
    if (markers_[marker].screen) coverage_.Saw(*markers_[marker].screen);
    if (markers_[marker].place && markers_[marker].text.size() > kLongestNotice) {
      lastScreenEndAt_ = std::max(lastScreenEndAt_, at + markers_[marker].text.size());
    }
    NotePause(marker, at);
    switch (marker) {
      case kSavedMarker: ++savedNotices_; break;
      case kNotSavedMarker: ++notSavedNotices_; break;
      case kChatEnteredMarker:
        ++chats_;
        chatting_ = true;
        divergedAt_ = at;  // the sysop's reminder below it is the console's alone
        break;
      case kChatEndedMarker:
        ++chatEnds_;
        chatting_ = false;
        break;
      case kInactivityWarningMarker:
        CheckInactivityMoment(at, 90, "warning");
        if (wait_ && at >= wait_->sentAt) CheckOnItsTick(marker, at);
        break;
      case kInactivityEndMarker:
        CheckInactivityMoment(at, 120, "end");
        if (wait_ && at >= wait_->sentAt) CheckOnItsTick(marker, at);
        break;
      case kLowTimeMarker:
        CheckCallClockMoment(at, 119, "low-time warning");
        if (timeKeys_ == 0) CheckOnItsTick(marker, at);
        break;
      case kTimeLimitMarker:
        CheckCallClockMoment(at, 0, "time limit");
        if (timeKeys_ == 0) CheckOnItsTick(marker, at);
        break;
      case kScreenAfterPauseMarker: CheckPause(at); break;
      case kPromptMarker: lastPromptAt_ = std::max(lastPromptAt_, at + markers_[marker].text.size()); break;
      default: break;
    }
  }

  // ---- PLAYERS.LST --------------------------------------------------------

  // What the board holds now against what it held: the door's own entries
  // added at the end, whole, and as many as it said it saved.
  void CheckPlayerFile() {
    const std::optional<Text> now = board_.PlayerFile();
    if (!now) return;  // a directory stands in its place: nothing can be added
    const bool kept = now->compare(0, player_.known.size(), player_.known) == 0;
    if (!check_.Check(Invariant::kPlayerFile, kept, "bytes already there changed: " + Shown(*now))) return;
    size_t entries = 0;
    std::string why;
    const bool whole = IsWholeEntries(TextView(*now).substr(player_.known.size()), entries, why);
    if (!check_.Check(Invariant::kPlayerFile, whole, why)) return;
    const TextView added = TextView(*now).substr(player_.known.size());
    check_.Check(Invariant::kPlayerFile, bareBracketTyped_ || added.find('[') == TextView::npos,
                 "a cursor key's tail stored: " + Shown(added));
    player_.doorEntries += entries;
    player_.known = *now;
    if (!remote_) return;  // a local call's notices are on the console alone, gone with the next screen
    check_.Check(Invariant::kSaveNotice, player_.doorEntries == savedNotices_,
                 std::to_string(player_.doorEntries) + " entries appended, " + std::to_string(savedNotices_) +
                     " said saved");
    check_.Check(Invariant::kSaveNotice, notSavedNotices_ == 0 || saveMayFail_,
                 "\"could not be saved\" with PLAYERS.LST writable and room on the disk");
  }

  // ---- the sysop's powers ----------------------------------------------------

  void CheckSysopPowers() {
    check_.Check(Invariant::kSysopPowers, sim_.ShellRuns() <= sysopShellKeys_,
                 "a shell ran " + std::to_string(sim_.ShellRuns()) + " times for " + std::to_string(sysopShellKeys_) +
                     " sysop's Alt-J");
    check_.Check(Invariant::kSysopPowers, chats_ <= sysopChatKeys_,
                 "a chat began " + std::to_string(chats_) + " times for " + std::to_string(sysopChatKeys_) +
                     " sysop's Alt-C");
    check_.Check(Invariant::kSysopPowers, chatEnds_ <= sysopEscapes_,
                 "a chat ended " + std::to_string(chatEnds_) + " times for " + std::to_string(sysopEscapes_) +
                     " sysop's ESC");
  }

  // ---- the screens --------------------------------------------------------

  void CheckScreens() {
    if (!ansi_ || inShell_ || divergedAt_) return;
    for (int row = 1; row <= kTextRows; ++row) {
      const std::string local = sim_.RowText(row);
      for (int column = 1; column <= kScreenColumns; ++column) {
        const char32_t shown = terminal_.At(row, column);
        if (GlyphOf(static_cast<uint8_t>(local[column - 1])) == shown) continue;
        check_.Check(Invariant::kScreens, false,
                     "row " + std::to_string(row) + " column " + std::to_string(column) + ": locally \"" +
                         Shown(local) + "\", at the caller \"" + CallerRow(row) + "\"");
        return;
      }
    }
    check_.Check(Invariant::kScreens, true, "");
  }

  // The caller's row, its glyphs as the CP437 bytes they stand for.
  std::string CallerRow(int row) const {
    Text bytes;
    for (int column = 1; column <= kScreenColumns; ++column) {
      bytes += static_cast<char>(Cp437OfGlyph(terminal_.At(row, column)).value_or('?'));
    }
    return Shown(bytes);
  }

  // ---- timed events ---------------------------------------------------------

  // A key wait under the inactivity watch began between wait_.earliest and
  // wait_.latest (input that may not have been a key lies between): the
  // warning comes in the first second past 90 idle seconds, the end past
  // 120, a second's leeway for where in its tick the wait began.
  void CheckInactivityMoment(size_t at, int64_t limit, const char* what) {
    if (!wait_ || at < wait_->sentAt) return;
    const int64_t second = DoorSecond(sim_.TickOfSent("User inactivity", at));
    const int64_t idleMost = second - DoorSecond(wait_->earliest);
    const int64_t idleLeast = second - DoorSecond(wait_->latest);
    check_.Check(Invariant::kTimedEvents, idleMost >= limit && idleLeast <= limit + 1,
                 std::string("inactivity ") + what + " after " + std::to_string(idleLeast) + " to " +
                     std::to_string(idleMost) + " idle seconds");
  }

  // The call clock and the inactivity watch count whole clock seconds, so
  // each of their events falls due on the first tick of a second: a door
  // that slept in a key wait through that tick overslept it, unless a pause
  // or a shell held the clock meanwhile (the time keys, which act at once,
  // and a chat, which holds the inactivity watch, are left out by the caller).
  void CheckOnItsTick(size_t marker, size_t at) {
    const int64_t tick = sim_.TickOfSent(markers_[marker].text, at);
    const int64_t second = DoorSecond(tick);
    const int64_t firstTick = tick - tick % kTicksPerDay % kSecond;
    if (tick < 0 || ClockHeldAround(second)) return;
    check_.Check(Invariant::kTimedEvents, !sim_.SleptThrough(firstTick),
                 "\"" + Shown(markers_[marker].text) + "\" at tick " + std::to_string(tick - start_) +
                     " of the call, after a sleep through tick " + std::to_string(firstTick - start_) +
                     ", the first of its second");
  }

  // The credits and the save notice stand two seconds (36 ticks) before
  // the next screen, less only when a sysop's key may have been waiting.
  void NotePause(size_t marker, size_t at) {
    if (marker == 0 || marker == kSavedMarker || marker == kNotSavedMarker) {
      pauseFrom_ = sim_.TickOfSent(markers_[marker].text, at);
    }
  }

  void CheckPause(size_t at) {
    if (!pauseFrom_) return;
    const int64_t ticks = sim_.TickOfSent(markers_[kScreenAfterPauseMarker].text, at) - *pauseFrom_;
    pauseFrom_.reset();
    const bool keysMayWait = sysopKeys_ > 0 || consoleIsCaller_;
    check_.Check(Invariant::kTimedEvents, ticks <= kPauseTicks + 2 && (keysMayWait || ticks >= kPauseTicks - 1),
                 "a two-second pause of " + std::to_string(ticks) + " ticks");
  }

  // The call clock's moments: `left` seconds before the call's time is up.
  void CheckCallClockMoment(size_t at, int64_t left, const char* what) {
    const std::optional<int64_t> due = DueSecond(left);
    if (!due) return;
    const int64_t second = DoorSecond(sim_.TickOfSent(left == 0 ? "Time Limit" : "Less than 2", at));
    const bool early = second < *due - 1;
    const bool late = second > *due + kLateBy && !ClockHeldAround(*due);
    check_.Check(Invariant::kTimedEvents, !early && !late,
                 std::string(what) + " at second " + std::to_string(second - DoorSecond(start_)) +
                     " of the call, due at " + std::to_string(*due - DoorSecond(start_)));
  }

  // The clock second the call clock reaches `left` seconds left, when the
  // time keys have not moved it and the call's length is one to time.
  std::optional<int64_t> DueSecond(int64_t left) const {
    if (!minutes_ || timeKeys_ > 0 || !remote_) return std::nullopt;  // a local call sends nothing to look at
    return std::max(DoorSecond(start_), DoorSecond(start_) - 1 + *minutes_ * 60 - left);
  }

  // A shell, or the caller's pause of a screen file (whose wait steps no
  // clock, for up to 15 seconds), held the door around this second.
  bool ClockHeldAround(int64_t second) const {
    if (displayPausedAt_ && DoorSecond(*displayPausedAt_) <= second + kLateBy) return true;  // paused still
    return std::any_of(clockHeld_.begin(), clockHeld_.end(), [second](const std::pair<int64_t, int64_t>& shell) {
      return DoorSecond(shell.first) <= second + kLateBy && second <= DoorSecond(shell.second) + kLateBy;
    });
  }

  // A quiet moment between a screen file's prompt and its end is the
  // caller's pause of the display.
  void NoteDisplayPause() {
    const bool paused = lastPromptAt_ > lastScreenEndAt_;
    if (paused && !displayPausedAt_) displayPausedAt_ = sim_.Now();
    if (!paused && displayPausedAt_) {
      clockHeld_.emplace_back(*displayPausedAt_, sim_.Now());
      displayPausedAt_.reset();
    }
  }

  void CheckTimedEvents() {
    NoteDisplayPause();
    NoteWaitStart();
    if (wait_) {
      const int64_t idle = DoorSecond(sim_.Now()) - DoorSecond(wait_->latest);
      const Text& sent = sim_.Sent();
      check_.Check(Invariant::kTimedEvents, idle <= 92 || sent.find("inactivity timeout in", wait_->sentAt) != Text::npos,
                   "no inactivity warning after " + std::to_string(idle) + " idle seconds");
    }
    CheckMinuteField();
    for (const int64_t left : {int64_t{119}, int64_t{0}}) {
      const std::optional<int64_t> due = DueSecond(left);
      if (!due || DoorSecond(sim_.Now()) <= *due + kLateBy || ClockHeldAround(*due)) continue;
      const bool shown = sim_.Sent().find(left == 0 ? "Time Limit Exceeded" : "Less than 2 minutes") != Text::npos;
      check_.Check(Invariant::kTimedEvents, shown,
                   std::string(left == 0 ? "no time-limit end" : "no low-time warning") + " " +
                       std::to_string(DoorSecond(sim_.Now()) - *due) + " seconds after it was due");
    }
  }

  // Input for the door: surely a key that starts the wait anew (a new
  // place, a printable character), or bytes that may be none (a line end
  // merged with the one before, a sequence the door holds).
  void Touched(bool surely) {
    touched_ = true;
    surely_ = surely_ || surely;
    untimed_ = false;
  }

  // Once nothing has touched the door since the last event that could, no
  // input is on its way and the door sits in a key wait under the
  // inactivity watch, the wait is timed from then (or, if the input may
  // have been no key, from when the wait it may still be began).
  void NoteWaitStart() {
    if (placeChanged_) Touched(true);
    placeChanged_ = false;
    if (!touched_) return;
    const bool settled = sim_.Now() >= arrivingUntil_ && sim_.CallerBytesWaiting() == 0 && sim_.LocalKeysWaiting() == 0;
    if (!settled) {
      wait_.reset();
      return;
    }
    if (!WatchesInactivity(place_) || chatting_ || untimed_ || (!surely_ && !wait_)) {
      wait_.reset();
    } else if (surely_) {
      wait_ = TimedWait{sim_.Now(), sim_.Now(), sim_.Sent().size()};
    } else {
      wait_->latest = sim_.Now();
    }
    touched_ = false;
    surely_ = false;
  }

  // Row 25 from column 72: the minutes left, as the clock's rules count them
  // (a second's leeway either side for where the call clock began), while
  // somebody sees it: a door nobody watches need not wake to redraw it.
  void CheckMinuteField() {
    if (!minutes_ || timeKeys_ > 0 || inShell_ || !watched_ || displayPausedAt_) return;
    const std::string field = sim_.RowText(25).substr(71);
    const int64_t elapsed = DoorSecond(sim_.Now()) - (DoorSecond(start_) - 1);
    bool matches = false;
    std::string expected;
    for (const int64_t leeway : {0, -1, 1, -2}) {
      const int64_t left = *minutes_ * 60 - (elapsed + leeway);
      if (left < 0) return;
      const int64_t shown = left / 60 + 1;
      const std::string text = " " + std::to_string(shown) + " min.";
      if (leeway == 0) expected = text;
      matches = matches || field.compare(0, text.size(), text) == 0;
    }
    check_.Check(Invariant::kTimedEvents, matches, "the minute field shows \"" + field + "\", not \"" + expected + "\"");
  }

  // ---- events ---------------------------------------------------------------

  void ApplyNext() {
    const CallEvent& event = script_.events[next_++];
    Apply(event);
    ++applied_;
  }

  void Apply(const CallEvent& event) {
    switch (event.kind) {
      case EventKind::kCallerBytes:
      case EventKind::kCallerPieces: CallerSends(event); break;
      case EventKind::kSysopKey:
      case EventKind::kWatcherKey: SysopPresses(event); break;
      case EventKind::kWatcherJoins:
      case EventKind::kWatchersLeave:
        // A view appearing wakes the door's idle, which brings the status area up to date.
        watched_ = event.kind == EventKind::kWatcherJoins;
        sim_.SetWatchedAt(sim_.Now(), watched_);
        break;
      case EventKind::kWait: Pass(event.value); break;
      case EventKind::kToMidnight: PassToMidnight(event.value); break;
      case EventKind::kCarrierLoss: HangUpLine(); break;
      case EventKind::kSignal: Signal(event.value); break;
      case EventKind::kPlayersMissing:
        CheckPlayerFile();
        if (board_.RemovePlayerFile()) player_.known.clear();
        break;
      case EventKind::kPlayersUnwritable:
        CheckPlayerFile();
        board_.MakePlayerFileUnwritable();
        saveMayFail_ = true;
        break;
      case EventKind::kDiskFull:
        CheckPlayerFile();
        board_.LimitPlayerFileGrowth(static_cast<size_t>(event.value));
        saveMayFail_ = true;
        break;
      case EventKind::kOtherNodeEntry:
        CheckPlayerFile();
        if (std::string why; AppendToDosFile(RealKernel(), "PLAYERS.LST", event.bytes, why))
          player_.known += event.bytes;
        break;
      case EventKind::kShellEnds: break;  // no shell runs
    }
  }

  // Wait and midnight events hold the next event back while the door runs on.
  void Pass(int64_t ticks) { PassUntil(sim_.Now() + ticks); }

  void PassToMidnight(int64_t ticksBefore) {
    const int64_t midnight = (sim_.Now() / kTicksPerDay + 1) * kTicksPerDay;
    PassUntil(std::max(sim_.Now(), midnight - ticksBefore));
  }

  void PassUntil(int64_t tick) {
    if (inShell_) {
      sim_.AdvanceTicks(tick - sim_.Now());
    } else {
      resumeAt_ = tick;
      sim_.WakeBy(tick);  // the door may be asleep until later: the next event comes on time
    }
  }

  void CallerSends(const CallEvent& event) {
    const Text& bytes = event.bytes;
    for (size_t at = bytes.find('['); at != Text::npos; at = bytes.find('[', at + 1)) {
      bareBracketTyped_ = bareBracketTyped_ || at == 0 || bytes[at - 1] != '\x1b';
    }
    if (consoleIsCaller_) {
      consoleKeys_.Feed(event.bytes, sim_.Now() * 1'000'000 / 18);
      consoleKeys_.ResolveTimeouts((sim_.Now() + 1) * 1'000'000 / 18 + kLoneEscapeMicros);
      while (consoleKeys_.HasKey()) {
        const PcKey key = consoleKeys_.TakeKey();
        if (inShell_) continue;
        if (key.alt) {
          sim_.PressAlt(static_cast<uint8_t>(-key.value));
        } else if (key.value < 0) {
          sim_.PressExtended(static_cast<uint8_t>(-key.value));
        } else {
          sim_.PressKey(static_cast<uint8_t>(key.value));
        }
      }
      Touched(false);
      return;
    }
    const std::vector<std::string> reads = DecodedReads(event);
    Text data;
    for (const std::string& read : reads) data += read;
    if (data.empty() || sim_.OpenedPort() == 0) return;
    Touched(std::all_of(data.begin(), data.end(), [](char c) { return c >= ' ' && c < 127; }));
    if (event.kind == EventKind::kCallerPieces) {
      sim_.CallerSendsInPieces(reads);
    } else if (event.value > 0) {
      sim_.CallerSendsAt(sim_.Now() + event.value, data);
      arrivingUntil_ = std::max(arrivingUntil_, sim_.Now() + event.value);
    } else {
      sim_.CallerSends(data);
    }
  }

  // The caller's bytes read by read through the line's layers, as the door's machine takes them off the wire.
  std::vector<std::string> DecodedReads(const CallEvent& event) {
    std::vector<std::string> reads = event.kind == EventKind::kCallerPieces ? PiecesOf(event)
                                                                            : std::vector<std::string>{event.bytes};
    for (std::string& read : reads) {
      Text data;
      Text replies;
      layers_.Decode(read, data, replies);
      read = data;
    }
    return reads;
  }

  void SysopPresses(const CallEvent& event) {
    if (inShell_) return;  // typed into the shell
    ++sysopKeys_;
    const auto scan = static_cast<uint8_t>(-event.value);
    if (!event.alt) {
      Touched(event.value >= ' ' && event.value < 127);
      if (event.value == 27) ++sysopEscapes_;
      if (event.value < 0) {
        sim_.PressExtended(scan);
      } else {
        sim_.PressKey(static_cast<uint8_t>(event.value));
      }
      return;
    }
    // A hot key is taken inside the wait and does not start it again; a
    // chat or a shell inside it leaves its idle time for this model to guess.
    sim_.PressAlt(scan);
    if (scan == kScanAltJ || scan == kScanAltC) {
      wait_.reset();
      untimed_ = true;
    }
    if (scan == kScanAltJ) ++sysopShellKeys_;
    if (scan == kScanAltC) ++sysopChatKeys_;
    if (scan == kScanAltH) ++sysopHangUps_;
    if (scan == kScanAltR || scan == kScanAltX) lastReturnKeyAt_ = sim_.Now();
    if (scan == kScanAltMinus || scan == kScanAltEquals) ++timeKeys_;
  }

  void HangUpLine() {
    if (lineLostAt_) return;
    lineLostAt_ = sim_.Now();
    if (sim_.OpenedPort() == 0) {
      sim_.LoseConsole();
    } else {
      sim_.DropCarrier();
    }
  }

  void Signal(int32_t which) {
    if (which == 2) return HangUpLine();  // SIGHUP: the terminal that is the line hung up
    signalled_ = true;
    EndProgramForSignal(which == 0 ? "SIGTERM" : "SIGINT");
  }

  // The sysop's shell: the events until its end happen while it runs; the
  // sysop's keys go to the shell, the caller's wait for the door.
  void Shell() {
    inShell_ = true;
    const int64_t began = sim_.Now();
    while (next_ < script_.events.size()) {
      const CallEvent& event = script_.events[next_++];
      if (event.kind == EventKind::kShellEnds) break;
      Apply(event);
    }
    inShell_ = false;
    shells_.emplace_back(began, sim_.Now());
    clockHeld_.emplace_back(began, sim_.Now());
    divergedAt_ = sim_.Sent().size();  // the shell had the console; the caller's screen still shows the door's
  }

  // ---- the end ----------------------------------------------------------------

  void AtTheEnd(int status) {
    TakeOutput();
    CheckPlayerFile();
    CheckSysopPowers();
    check_.Check(Invariant::kCallEnds, status == 0, "exit status " + std::to_string(status));
    const std::vector<CallEndReport>& reports = sim_.CallEndReports();
    if (!check_.Check(Invariant::kCallEnds, reports.size() == 1,
                      std::to_string(reports.size()) + " reports of the call's end")) {
      return;
    }
    check_.Check(Invariant::kMachineRestored, sim_.Restored(), "the terminals were not restored");
    ClassifyEnd(reports.front().how);
    // The door's own ends close the line; a signal's end leaves that to the restoring.
    check_.Check(Invariant::kMachineRestored, !sim_.PortOpen() || coverage_.end == CallEnd::kSignal,
                 "the line was left open");
  }

  void ClassifyEnd(const Text& how) {
    const int64_t ended = sim_.Now();
    if (how.rfind("ERROR:", 0) == 0) {
      coverage_.end = CallEnd::kRefusedDropFile;
      check_.Check(Invariant::kCallEnds, !started_, "a refused drop file after the call began");
    } else if (how.find("Time Limit") != Text::npos) {
      coverage_.end = CallEnd::kTimeLimit;
    } else if (how.find("inactivity") != Text::npos) {
      coverage_.end = CallEnd::kInactivity;
    } else if (how.find("Hanging Up") != Text::npos) {
      coverage_.end = CallEnd::kHangUpKey;
      check_.Check(Invariant::kSysopPowers, sysopHangUps_ > 0, "a hang-up the sysop did not ask for");
    } else if (how.find("No Carrier") != Text::npos) {
      coverage_.end = CallEnd::kCarrierLoss;
      const bool lost = lineLostAt_.has_value();
      check_.Check(Invariant::kCallEnds, lost, "\"No Carrier\" with the caller still there");
      const int64_t from = lost ? std::max(*lineLostAt_, shells_.empty() ? 0 : shells_.back().second) : ended;
      check_.Check(Invariant::kCallEnds, ended - from <= kCarrierBound,
                   "carrier loss noticed after " + std::to_string(ended - from) + " ticks");
    } else if (how.find("Ended by") != Text::npos) {
      coverage_.end = CallEnd::kSignal;
      check_.Check(Invariant::kCallEnds, signalled_, "a signal's end without a signal");
    } else if (how.find("Returning") != Text::npos) {
      coverage_.end = lastReturnKeyAt_ ? CallEnd::kReturnKey : CallEnd::kQuit;
    } else {
      check_.Check(Invariant::kCallEnds, false, "an end of no known kind: " + Shown(how));
    }
  }

  Board& board_;
  const CallScript& script_;
  int node_;
  Invariants& check_;
  SimMachine sim_;
  LineLayers layers_;      // the caller's line as the door's machine would layer it
  LineLayers screenLine_;  // the same but telnet, which the caller's client takes off
  LocalKeyParser consoleKeys_;
  CallerScreen terminal_;
  std::vector<Marker> markers_;
  CallCoverage coverage_;

  int64_t start_ = 0;
  bool started_ = false;
  bool remote_ = false;
  bool ansiCaller_ = false;
  bool ansi_ = false;
  bool consoleIsCaller_ = false;
  bool watched_ = true;
  size_t next_ = 0;
  int64_t resumeAt_ = 0;
  size_t scanned_ = 0;
  size_t applied_ = 0;  // events applied, and how far the last full check had seen
  size_t checkedApplied_ = SIZE_MAX;
  size_t checkedSent_ = 0;

  Place place_ = Place::kStart;
  bool placeChanged_ = false;
  bool chatting_ = false;
  bool inShell_ = false;
  // Where the local screen began to differ by design (the console's own lines),
  // until the next clear of both.
  std::optional<size_t> divergedAt_;
  std::vector<std::pair<int64_t, int64_t>> shells_;
  std::vector<std::pair<int64_t, int64_t>> clockHeld_;  // shells and paused screen files, from tick to tick
  std::optional<int64_t> displayPausedAt_;
  size_t lastPromptAt_ = 0;      // where the last screen file's prompt ends, 0 for none
  size_t lastScreenEndAt_ = 0;   // where the last whole screen file ends

  PlayerFileModel player_;
  size_t savedNotices_ = 0;
  size_t notSavedNotices_ = 0;
  bool saveMayFail_ = false;       // PLAYERS.LST unwritable, or the disk full
  bool bareBracketTyped_ = false;  // a '[' the caller typed, not the start of a sequence after ESC

  int sysopShellKeys_ = 0;
  size_t sysopChatKeys_ = 0;
  size_t chats_ = 0;
  size_t chatEnds_ = 0;
  size_t sysopEscapes_ = 0;
  int sysopKeys_ = 0;
  std::optional<int64_t> pauseFrom_;  // the tick a two-second pause began
  int sysopHangUps_ = 0;
  int timeKeys_ = 0;
  std::optional<int64_t> lastReturnKeyAt_;
  std::optional<int64_t> lineLostAt_;
  bool signalled_ = false;

  std::optional<int32_t> minutes_;
  std::optional<int64_t> leavesAt_;
  bool touched_ = true;   // the door may have begun a new wait since the last look
  bool surely_ = true;    // and surely has
  bool untimed_ = false;  // a chat or shell ran inside the wait
  int64_t arrivingUntil_ = 0;
  std::optional<TimedWait> wait_;
};

}  // namespace

CallCoverage RunCall(Board& board, const CallScript& script, int node, Invariants& invariants) {
  CallRun run(board, script, node, invariants);
  return run.Run();
}

}  // namespace vorn::sim
