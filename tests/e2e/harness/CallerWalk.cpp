/*
 * Walks the door's screens by typing keys and waiting for known bytes to arrive. Each step notes
 * the count of received bytes before it types and accepts only what comes after that mark, so an
 * earlier showing of the same screen cannot satisfy it. The steps build on each other from the
 * door's start: title, menu, then list or form.
 */
#include "tests/e2e/harness/CallerWalk.h"

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

bool CallerWalk::ScreenFileShown(const std::string& name, size_t since, Milliseconds timeout) {
  const std::string bytes = Directory().Read(name);
  // An empty file is treated like an absent one, since Read returns no bytes for either.
  if (bytes.empty()) return ReceivedSince(since, "Data file not found.", timeout);
  return ReceivedSince(since, OnTheWire(ScreenFileEnd(bytes)), timeout);
}

// A display never sleeps once its last block is written, and what little the
// door sends between the display and its next key wait goes out at once on
// the drained line: the first sleep after the file's last bytes is that wait.
bool CallerWalk::KeyAwaitedAfterScreenFile(const std::string& name, size_t since) {
  // The door's end also stops the poll, so a dead door fails at once instead of using up the time;
  // the last check turns that into false.
  return ScreenFileShown(name, since) &&
         PollUntil(kScreenWait, [&] { return !Running() || ProcessSleeps(DoorPid()); }, [&] { Pump(); }) && Running();
}

bool CallerWalk::ReachTitle() { return ReceivedSince(0, "LWARRICKST") && KeyAwaitedAfterScreenFile("VORN.ANS", 0); }

bool CallerWalk::ReachMenu() {
  if (!ReachTitle()) return false;
  const size_t title = Received();
  CallerTypes("\r");
  return MenuShownSince(title);
}

bool CallerWalk::ReachPlayerList() {
  if (!ReachMenu()) return false;
  const size_t mark = Received();
  ChooseMenuItem(2);
  return ScreenFileShown("Listing.ans", mark);
}

bool CallerWalk::EnterForm() {
  const size_t mark = Received();
  ChooseMenuItem(1);
  return ScreenFileShown("Sign.Ans", mark) && ReceivedSince(mark, "\x1b[25D");
}

bool CallerWalk::RegisterThenList(const std::string& name, const std::string& second, const std::string& third) {
  if (!EnterForm()) return false;
  size_t mark = Received();
  CallerTypes(name + "\r" + second + "\r" + third + "\r");
  if (!ReceivedSince(mark, "Registration Information Saved") || !MenuShownSince(mark)) return false;
  // A new mark, so that the third text must arrive after the list was chosen, not while the form
  // was filled in.
  mark = Received();
  ChooseMenuItem(2);
  return ScreenFileShown("Listing.ans", mark) && ReceivedSince(mark, OnTheWire(third));
}

bool CallerWalk::MenuShownSince(size_t since) {
  return ScreenFileShown("VORN1.1", since) && ReceivedSince(since, "  QUIT THE VORN SIGN-UP  ");
}

// Each '2' moves one item down: item 1 sends only the return, item 3 sends "22" and the return.
// The item must be at least 1, as 0 would wrap to a huge length.
void CallerWalk::ChooseMenuItem(int item) { CallerTypes(std::string(static_cast<size_t>(item - 1), '2') + "\r"); }

bool CallerWalk::Quiet(Milliseconds quiet) {
  // Silence is measured from this call on, unlike in CallerLine::Quiet, and each change in the
  // count starts it again.
  size_t received = Received();
  auto since = std::chrono::steady_clock::now();
  return PollUntil(
      kScreenWait,
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (Received() != received) {
          received = Received();
          since = now;
        }
        return now - since >= quiet;
      },
      [&] { Pump(); });
}

}  // namespace vorn::e2e
