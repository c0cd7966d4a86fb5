#include "platform/sim/SimMachine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/TimerSlack.h"

namespace vorn {
namespace {

// A door that reads the clock this often without doing anything else is
// spinning in a wait: the virtual clock moves on one tick so the wait ends.
constexpr int kQuietReadsPerTick = 32;
// Multiplying first keeps the 18.2 ticks a second in whole numbers: 32400 s * 182 / 10 = 589680.
constexpr int64_t kDefaultStartTick = 9 * 3600 * 182 / 10;  // about nine in the morning

}  // namespace

SimMachine::SimMachine() : now_(kDefaultStartTick) {
  BlankRows(video_, 1, kScreenRows, 7);
}

// Replaces the time of day but keeps the day number, so the clock may step back; events already
// fired do not return.
void SimMachine::SetTickCount(int32_t ticksSinceMidnight) {
  now_ = (now_ / kTicksPerDay) * kTicksPerDay + ticksSinceMidnight;
  FireDueEvents();
}

void SimMachine::AdvanceTicks(int64_t ticks) {
  // The row is noted before the clock moves, so a change is dated with the tick it was written in.
  NoteWatchedRow();
  now_ += ticks;
  FireDueEvents();
}

void SimMachine::PressKey(uint8_t character) { keys_.push_back({static_cast<int16_t>(character), false}); }

void SimMachine::PressKeys(std::string_view characters) {
  for (unsigned char c : characters) PressKey(c);
}

// Extended keys are queued as negative values, scan code 72 as -72, which keeps them apart from
// characters 0 to 255.
void SimMachine::PressExtended(uint8_t scanCode) { keys_.push_back({static_cast<int16_t>(-scanCode), false}); }

void SimMachine::PressAlt(uint8_t scanCode) { keys_.push_back({static_cast<int16_t>(-scanCode), true}); }

void SimMachine::PressKeyAt(int64_t tick, uint8_t character) {
  schedule_.insert({tick, Scheduled{{}, {{static_cast<int16_t>(character), false}}}});
}

void SimMachine::PressExtendedAt(int64_t tick, uint8_t scanCode) {
  schedule_.insert({tick, Scheduled{{}, {{static_cast<int16_t>(-scanCode), false}}}});
}

void SimMachine::PressAltAt(int64_t tick, uint8_t scanCode) {
  schedule_.insert({tick, Scheduled{{}, {{static_cast<int16_t>(-scanCode), true}}}});
}

void SimMachine::CallerSends(std::string_view bytes) {
  if (!pieces_.empty()) {
    if (!bytes.empty()) pieces_.emplace_back(bytes);
    return;
  }
  Receive(bytes);
}

void SimMachine::CallerSendsInPieces(const std::vector<std::string>& pieces) {
  if (pieces.empty()) return;
  const bool first = pieces_.empty();
  if (first) Receive(pieces.front());
  pieces_.insert(pieces_.end(), pieces.begin() + (first ? 1 : 0), pieces.end());
  piecesSince_ = now_;
}

size_t SimMachine::CallerBytesWaiting() const {
  size_t waiting = incoming_.size() + keyAssembly_.Held();
  for (const std::string& piece : pieces_) waiting += piece.size();
  return waiting;
}

// One read off the wire, through the key assembly as on the real line.
void SimMachine::Receive(std::string_view bytes) {
  Text ready;
  keyAssembly_.Take(bytes, NowMicros(), ready);
  incoming_.insert(incoming_.end(), ready.begin(), ready.end());
}

bool SimMachine::DeliverNextPiece() {
  if (pieces_.empty()) return false;
  Receive(pieces_.front());
  pieces_.pop_front();
  return true;
}

void SimMachine::ReleaseHeldKey() {
  if (!incoming_.empty()) return;
  Text ready;
  keyAssembly_.ReleaseDue(NowMicros(), ready);
  incoming_.insert(incoming_.end(), ready.begin(), ready.end());
}

void SimMachine::CallerSendsAt(int64_t tick, std::string_view bytes) {
  schedule_.insert({tick, Scheduled{std::string(bytes), {}}});
}

void SimMachine::DropCarrierAt(int64_t tick) {
  Scheduled drop;
  drop.dropCarrier = true;
  schedule_.insert({tick, drop});
}

void SimMachine::SetWatchedAt(int64_t tick, bool watched) {
  Scheduled change;
  change.watched = watched;
  schedule_.insert({tick, change});
}

void SimMachine::OnIdle(std::function<void(SimMachine&)> action) { idleActions_.push_back(std::move(action)); }

// The empty event changes nothing when it fires; its tick alone cuts an idle short.
void SimMachine::WakeBy(int64_t tick) { schedule_.insert({tick, Scheduled{}}); }

std::string SimMachine::TakeSent() {
  std::string fresh = sent_.substr(sentTaken_);
  sentTaken_ = sent_.size();
  return fresh;
}

int64_t SimMachine::TickOfSent(std::string_view text, size_t from) const {
  const size_t at = sent_.find(text, from);
  if (at == std::string::npos) return -1;
  // Finds the first send that ends at or past the end of the text. With "abc" sent at tick 10 and
  // "def" at tick 12, "cd" ends at offset 4, so the answer is 12.
  const auto end = std::lower_bound(sendEnds_.begin(), sendEnds_.end(), at + text.size(),
                                    [](const auto& send, size_t offset) { return send.second < offset; });
  return end->first;
}

void SimMachine::WatchRow(int row) {
  watchedRow_ = row;
  // The list starts with the present text, so NoteWatchedRow has an entry to compare with.
  rowChanges_ = {{now_, RowText(row)}};
}

const std::vector<SimMachine::RowChange>& SimMachine::RowChanges() {
  NoteWatchedRow();
  return rowChanges_;
}

void SimMachine::NoteWatchedRow() {
  if (watchedRow_ == 0) return;
  std::string text = RowText(watchedRow_);
  if (text == rowChanges_.back().text) return;
  if (rowChanges_.back().tick == now_) rowChanges_.pop_back();  // changed again within the tick: its last text counts
  // After the pop the text may equal the entry before it: A at tick 5, B at tick 7 and A again
  // within tick 7 leave just the first A.
  if (rowChanges_.empty() || rowChanges_.back().text != text) rowChanges_.push_back({now_, std::move(text)});
}

std::string SimMachine::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(video_.CharAt(row, column));
  return text;
}

void SimMachine::FireDueEvents() {
  while (!schedule_.empty() && schedule_.begin()->first <= now_) {
    const Scheduled event = schedule_.begin()->second;
    schedule_.erase(schedule_.begin());
    CallerSends(event.callerBytes);
    keys_.insert(keys_.end(), event.keys.begin(), event.keys.end());
    if (event.dropCarrier) carrier_ = false;
    if (event.watched) watched_ = *event.watched;
  }
  while (now_ > piecesSince_ && DeliverNextPiece()) {
  }
}

int16_t SimMachine::FossilInit(int16_t) { return fossilAnswer_; }

void SimMachine::SerialOpen(int16_t port, int16_t& irq, int16_t, int16_t, int32_t, int16_t handshake,
                            int16_t useFossil) {
  // Port 0 is a local call: nothing opens, and openedPort_ stays 0, which SerialCarrierLost relies
  // on.
  if (port == 0) return;
  openedPort_ = port;
  openedHandshake_ = handshake;
  openedWithFossil_ = useFossil;
  portOpen_ = true;
  if (useFossil) irq = kFossilSignature;
  dtrLog_.push_back({now_, true});
}

void SimMachine::SerialSend(std::string_view text) {
  if (!portOpen_) return;
  if (!carrier_ && carrierWatch_ == 1) return;  // skipped at once for a lost carrier
  if (text.empty()) return;                     // sending nothing is no activity
  MarkActivity();
  sent_.append(text);
  sendEnds_.emplace_back(now_, sent_.size());
}

int16_t SimMachine::SerialCharsWaiting() {
  FireDueEvents();
  ReleaseHeldKey();
  return (portOpen_ && !incoming_.empty()) ? static_cast<int16_t>(incoming_.size()) : 0;
}

// An empty queue gives 0, just as a NUL byte does, so SerialCharsWaiting has to be asked first.
int16_t SimMachine::SerialReadChar() {
  if (!portOpen_ || incoming_.empty()) return 0;
  MarkActivity();
  const uint8_t c = incoming_.front();
  incoming_.pop_front();
  return c;
}

int16_t SimMachine::SerialCarrierLost() {
  if (openedPort_ == 0) return consoleGone_ ? 0x80 : 0;  // a local call's only side is the console
  return (portOpen_ && !carrier_) ? 0x80 : 0;
}

void SimMachine::SerialSetDtr(int16_t on) {
  if (portOpen_) dtrLog_.push_back({now_, on != 0});
}

void SimMachine::SerialFlushInput() {
  ++serialInputFlushes_;
  incoming_.clear();
  keyAssembly_.Clear();
}

void SimMachine::FossilPurgeInput(int16_t) {
  incoming_.clear();
  keyAssembly_.Clear();
}

void SimMachine::FossilPurgeOutput(int16_t) { ++fossilOutputPurges_; }

void SimMachine::SerialClose() {
  if (!portOpen_) return;
  portOpen_ = false;
  ++closeCount_;
}

// An idle action stands for what happens while the door sleeps: input or a
// hang-up (of the caller or the console, as a line that signals its hang-up
// does) wakes it at once; so does the next piece of the caller's bytes.
// Otherwise the clock moves on, at most to the tick when a key's first bytes
// held back go to the door anyway.
void SimMachine::IdleUntil(int32_t dueTick, WakeOn wake) {
  ++idleCalls_;
  FireDueEvents();
  ReleaseHeldKey();
  if (InputWaiting(wake)) return;
  if (wake == WakeOn::kInput && DeliverNextPiece()) return;
  if (wake == WakeOn::kInput && HungUp()) return;  // a line that has hung up wakes a poll of it at once
  if (wake == WakeOn::kInput && !idleActions_.empty()) {
    const bool hungUp = HungUp();
    auto action = std::move(idleActions_.front());
    idleActions_.pop_front();
    action(*this);
    if (InputWaiting(wake) || HungUp() != hungUp) return;
  }
  const int64_t ahead = TicksAhead(static_cast<int32_t>(now_ % kTicksPerDay), dueTick);
  int64_t until = now_ + (slack_ ? SleptTicks(ahead) : ahead);
  if (!schedule_.empty()) until = std::min(until, std::max(schedule_.begin()->first, now_));
  // A held key's first bytes are the caller's: only a wait on them ends for them.
  const auto held = keyAssembly_.Deadline();
  if (held && wake == WakeOn::kInput) until = std::min(until, std::max((*held + kMicrosPerTick - 1) / kMicrosPerTick, now_));
  if (wake == WakeOn::kInput && until > now_) inputSleeps_.emplace_back(now_, until);
  AdvanceTicks(until - now_);
}

// The clock stands at the start of its tick: the sleep is from there to the
// start of the due tick, and it ends in the tick its overshoot reaches.
int64_t SimMachine::SleptTicks(int64_t ticks) {
  const int64_t sleep = FirstSleepMicros((ticks * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay);
  const int64_t slack = MostTimerSlackMicros(sleep);
  const bool wholeSlack = (*slack_)() % 2 == 0;
  const int64_t overshoot = wholeSlack ? slack : std::uniform_int_distribution<int64_t>(0, slack)(*slack_);
  return (sleep + overshoot) * kTicksPerDay / kMicrosPerDay;
}

bool SimMachine::SleptThrough(int64_t tick) const {
  const auto sleep = std::upper_bound(inputSleeps_.begin(), inputSleeps_.end(), tick,
                                      [](int64_t at, const std::pair<int64_t, int64_t>& idle) { return at < idle.second; });
  return sleep != inputSleeps_.end() && sleep->first < tick;
}

int16_t SimMachine::AltKeyState() {
  FireDueEvents();
  // Only the key at the front counts: an Alt key behind an ordinary one shows once that one is
  // read.
  return (!keys_.empty() && keys_.front().alt) ? 0 : -1;
}

int16_t SimMachine::ReadBiosKey() {
  FireDueEvents();
  if (keys_.empty()) return 0;
  MarkActivity();
  const int16_t value = keys_.front().value;
  keys_.pop_front();
  return value;
}

int16_t SimMachine::LocalKeyWaiting() {
  FireDueEvents();
  return keys_.empty() ? 0 : -1;
}

void SimMachine::SetConsoleCursor(int16_t row, int16_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

int32_t SimMachine::TickCount() {
  // The 32nd read in a row moves the clock. Sending text or reading a byte or key restarts the
  // count; merely polling for input does not.
  if (++quietClockReads_ >= kQuietReadsPerTick) {
    quietClockReads_ = 0;
    AdvanceTicks(1);
  }
  FireDueEvents();
  return static_cast<int32_t>(now_ % kTicksPerDay);
}

// A negative count waits its magnitude. Input does not cut this wait short, as it does in
// IdleUntil.
void SimMachine::WaitTicks(int16_t count) { AdvanceTicks(std::abs(static_cast<int>(count))); }

void SimMachine::ShowErrorLine(std::string_view line) {
  ClearConsole(*this);
  WriteVideo(video_, line, 2, 1, 7);
  SetConsoleCursor(2, 0);
}

void SimMachine::RunShell() {
  ++shellRuns_;
  if (shellAction_) shellAction_(*this);
}

}  // namespace vorn
