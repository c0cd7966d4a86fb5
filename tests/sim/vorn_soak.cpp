// vorn_soak: whole calls back to back on one simulated board, several nodes
// sharing PLAYERS.LST, over simulated days. Prints calls per second, every
// invariant's count of checks and the ends and screens the calls reached;
// a failing call is cut down to its fewest events and printed with the
// command line that replays it alone.
//
// With --posix each call runs on the real machine over the simulated kernel
// (PosixCallRun.h), its world drawn from a seed of its own.
//
//   vorn_soak --calls N --seed S [--nodes K] [--posix] [--require-coverage] [--trace]
//   vorn_soak --call-seed X --clock T [--posix-world W] [--players FILE] [--keep 3,5,9]
//       (one call alone, as a failure prints it: FILE holds PLAYERS.LST as
//       the board had it when the call began)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "platform/Machine.h"
#include "tests/sim/Board.h"
#include "tests/sim/CallGenerator.h"
#include "tests/sim/CallRun.h"
#include "tests/sim/PosixCallRun.h"
#include "tests/sim/Shrink.h"

namespace vorn::sim {
namespace {

struct Options {
  uint64_t calls = 1000;
  uint64_t seed = 1;
  int nodes = 4;
  bool requireCoverage = false;
  bool trace = false;  // each call's seed to standard error before it runs
  bool posix = false;  // on the real machine over the simulated kernel
  std::optional<uint64_t> posixWorld;
  std::optional<uint64_t> callSeed;
  int64_t clock = 0;
  std::string players;  // a file with PLAYERS.LST's bytes for the one call
  std::optional<std::vector<size_t>> keep;
};

std::vector<size_t> ParseList(const std::string& text) {
  std::vector<size_t> list;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) list.push_back(std::stoul(item));
  return list;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--calls") options.calls = std::stoull(value);
    if (name == "--seed") options.seed = std::stoull(value);
    if (name == "--nodes") options.nodes = std::max(1, std::stoi(value));
    if (name == "--call-seed") options.callSeed = std::stoull(value);
    if (name == "--clock") options.clock = std::stoll(value);
    if (name == "--players") options.players = value;
    if (name == "--posix-world") options.posixWorld = std::stoull(value);
    if (name == "--keep") options.keep = value == "none" ? std::vector<size_t>{} : ParseList(value);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--require-coverage") options.requireCoverage = true;
    if (std::string(argv[i]) == "--trace") options.trace = true;
    if (std::string(argv[i]) == "--posix") options.posix = true;
  }
  return options;
}

// Each call's own seed, so that one call replays without those before it.
uint64_t CallSeed(uint64_t seed, uint64_t call) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ull * (call + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The seed of a call's world on the simulated kernel: another stream than its script's.
uint64_t WorldSeed(uint64_t callSeed) { return CallSeed(callSeed, 0x5EED); }

Text ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PLAYERS.LST as the failing call found it, in the directory the program
// was started in (the board's own goes with it), for the replay.
std::string KeepPlayers(const std::string& startedIn, uint64_t callSeed, TextView players) {
  const std::string path = startedIn + "/vorn-soak-" + std::to_string(callSeed) + ".lst";
  std::ofstream(path, std::ios::binary).write(players.data(), static_cast<std::streamsize>(players.size()));
  return path;
}

void Report(const std::string& startedIn, const CallScript& script, uint64_t callSeed, const BoardState& state,
            const std::string& failure) {
  std::printf("FAILED: %s\n", failure.c_str());
  const std::optional<std::string> alone = FailureAlone(script, state);
  if (!alone) {
    std::printf("(the call passes alone on a fresh board: it needs the calls before it)\n%s",
                Describe(script).c_str());
    return;
  }
  const std::vector<size_t> kept = Shrink(script, state, *alone);
  const CallScript shortest = Keeping(script, kept);
  std::printf("shortest failing call (%zu of %zu events): %s\n%s", kept.size(), script.events.size(),
              FailureAlone(shortest, state).value_or("?").c_str(), Describe(shortest).c_str());
  const std::string players = state.players.empty() ? "" : " --players " + KeepPlayers(startedIn, callSeed, state.players);
  const std::string world =
      state.posixWorld ? " --posix-world " + std::to_string(*state.posixWorld) : std::string();
  std::printf("replay: vorn_soak --call-seed %llu --clock %lld%s%s --keep %s\n",
              static_cast<unsigned long long>(callSeed), static_cast<long long>(state.clock), world.c_str(),
              players.c_str(), PositionList(kept).c_str());
}

int ReplayOne(const Options& options) {
  Choices choices(*options.callSeed);
  CallScript script = GenerateCall(choices);
  if (options.keep) script = Keeping(script, *options.keep);
  std::printf("%s", Describe(script).c_str());
  if (options.posixWorld) std::printf("  on the real machine, started on %s\n", kPosixHostNames[static_cast<size_t>(HostOf(*options.posixWorld))]);
  std::fflush(stdout);
  const BoardState state{options.clock, options.players.empty() ? Text() : ReadFile(options.players),
                         options.posixWorld};
  const std::optional<std::string> failure = FailureAlone(script, state);
  std::printf("%s\n", failure ? ("FAILED: " + *failure).c_str() : "passed");
  return failure ? 1 : 0;
}

// The time between calls: mostly minutes, sometimes hours, so the board's
// days turn over.
int64_t GapBetweenCalls(std::mt19937_64& random) {
  const uint64_t roll = random() % 100;
  if (roll < 80) return static_cast<int64_t>(random() % (10 * 60 * 18));
  return static_cast<int64_t>(random() % (8 * 3600 * 18));
}

// Local time on the board moves an hour on in spring and back in autumn
// (day 85 and day 295 of each simulated year). A call sees only the steady
// count from its start, as the door's clock does; the next call starts at
// the local time of day after the change.
constexpr int64_t kHourTicks = 3600 * 182 / 10;
int64_t DaylightSavingStep(int64_t dayBefore, int64_t dayAfter) {
  int64_t step = 0;
  for (int64_t day = dayBefore + 1; day <= dayAfter; ++day) {
    if (day % 365 == 85) step += kHourTicks;
    if (day % 365 == 295) step -= kHourTicks;
  }
  return step;
}

void PrintSummary(const Options& options, uint64_t calls, double seconds, const Invariants& invariants,
                  const std::array<uint64_t, static_cast<size_t>(CallEnd::kCount)>& ends,
                  const std::array<uint64_t, static_cast<size_t>(Screen::kCount)>& screens, int64_t days,
                  int daylightSavingChanges) {
  std::printf("%llu calls in %.2f s: %.0f calls per second, seed %llu, %d nodes, %lld simulated days, "
              "%d daylight-saving changes%s\n",
              static_cast<unsigned long long>(calls), seconds, calls / seconds,
              static_cast<unsigned long long>(options.seed), options.nodes, static_cast<long long>(days),
              daylightSavingChanges, options.posix ? ", on the real machine over the simulated kernel" : "");
  std::printf("checks:\n");
  for (size_t i = 0; i < static_cast<size_t>(Invariant::kCount); ++i) {
    std::printf("  %10llu  %s\n", static_cast<unsigned long long>(invariants.Checks(static_cast<Invariant>(i))),
                NameOf(static_cast<Invariant>(i)));
  }
  std::printf("ends reached:\n");
  for (size_t i = 0; i < ends.size(); ++i) {
    std::printf("  %10llu  %s\n", static_cast<unsigned long long>(ends[i]), kCallEndNames[i]);
  }
  std::printf("screens reached (calls showing each):\n");
  for (size_t i = 0; i < screens.size(); ++i) {
    std::printf("  %10llu  %s\n", static_cast<unsigned long long>(screens[i]), kScreenNames[i]);
  }
}

// One call on the real machine; PLAYERS.LST as it left it goes on to the next.
CallCoverage RunOnRealMachine(const CallScript& script, uint64_t world, Text& players, Invariants& invariants) {
  PosixCallResult result = RunPosixCall(script, world, players, invariants);
  players = std::move(result.players);
  return result.coverage;
}

int Soak(const Options& options) {
  const std::string startedIn = std::filesystem::current_path();
  Board board;
  Invariants invariants;
  std::mt19937_64 random(options.seed);
  std::array<uint64_t, static_cast<size_t>(CallEnd::kCount)> ends{};
  std::array<uint64_t, static_cast<size_t>(Screen::kCount)> screens{};
  const int64_t firstClock = board.Clock();
  const auto began = std::chrono::steady_clock::now();
  uint64_t call = 0;
  int daylightSavingChanges = 0;
  Text posixPlayers;  // PLAYERS.LST on the simulated kernel, from call to call
  int64_t lastDay = board.Clock() / kTicksPerDay;
  for (; call < options.calls; ++call) {
    board.SetClock(board.Clock() + GapBetweenCalls(random));
    const int64_t step = DaylightSavingStep(lastDay, board.Clock() / kTicksPerDay);
    lastDay = board.Clock() / kTicksPerDay;
    board.SetClock(board.Clock() + step);
    daylightSavingChanges += step != 0 ? 1 : 0;
    const uint64_t seed = CallSeed(options.seed, call);
    Choices choices(seed);
    const CallScript script = GenerateCall(choices);
    const std::optional<uint64_t> world = options.posix ? std::optional(WorldSeed(seed)) : std::nullopt;
    const BoardState state{board.Clock(), options.posix ? posixPlayers : board.PlayerFile().value_or(Text()), world};
    if (options.trace) {
      std::fprintf(stderr, "call %llu: --call-seed %llu --clock %lld%s\n", static_cast<unsigned long long>(call + 1),
                   static_cast<unsigned long long>(seed), static_cast<long long>(state.clock),
                   world ? (" --posix-world " + std::to_string(*world)).c_str() : "");
    }
    const CallCoverage coverage = options.posix ? RunOnRealMachine(script, *world, posixPlayers, invariants)
                                                : RunCall(board, script, static_cast<int>(call % options.nodes) + 1, invariants);
    if (invariants.Failure()) {
      std::printf("call %llu of seed %llu (call seed %llu):\n", static_cast<unsigned long long>(call + 1),
                  static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(seed));
      Report(startedIn, script, seed, state, *invariants.Failure());
      return 1;
    }
    if (coverage.end != CallEnd::kCount) ++ends[static_cast<size_t>(coverage.end)];
    for (size_t s = 0; s < screens.size(); ++s) screens[s] += coverage.Shows(static_cast<Screen>(s)) ? 1 : 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  PrintSummary(options, call, seconds, invariants, ends, screens, (board.Clock() - firstClock) / kTicksPerDay,
               daylightSavingChanges);
  if (!options.requireCoverage) return 0;
  int missing = 0;
  for (size_t i = 0; i < ends.size(); ++i) missing += ends[i] == 0 ? (std::printf("never reached: %s\n", kCallEndNames[i]), 1) : 0;
  for (size_t i = 0; i < screens.size(); ++i) missing += screens[i] == 0 ? (std::printf("never shown: %s\n", kScreenNames[i]), 1) : 0;
  return missing == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vorn::sim

int main(int argc, char** argv) {
  const vorn::sim::Options options = vorn::sim::ParseOptions(argc, argv);
  return options.callSeed ? vorn::sim::ReplayOne(options) : vorn::sim::Soak(options);
}
