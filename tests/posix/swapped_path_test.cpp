// Another local user swapping a name on the way while the door uses it: at
// every moment between two steps of the walk and the use (each step the
// door takes on the file system calls the walk's test hook first), one name
// of our place is replaced by that user's link to a victim outside it (a
// folder holding files by the door's names, a file, or a door of root's
// listening), or a file's name by a hard link to the victim file. For the
// call log, PLAYERS.LST, a console socket in folders the door makes or in
// place of a stale one, and the attach client's connect: no victim is
// touched, and the door either did its work in its own place (the name was
// swapped after it was passed) or says why not, naming the name swapped.
// The tests run as root; the other user is nobody.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/DoorSocket.h"
#include "app/PlayerList.h"
#include "platform/PathWalk.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/CallLog.h"
#include "platform/posix/attach/ConsoleSocket.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kVictimBytes = "root's own\n";

enum class Swap { kTheirLink, kHardLinkToTheVictimFile };

// What a name in our place is to the door, and so what the other user's
// link there leads to: the victim folder, the victim file, or the socket a
// door of root's listens on.
enum class Kind { kFolder, kFile, kSocket };

// A file and a folder of root's outside our place, the folder holding
// files by the names the door writes, and a door of root's listening in a
// folder of its own: a write, a bind or a connect led there would land.
class Victims {
 public:
  explicit Victims(const fs::path& root)
      : file_(root / "victim"), folder_(root / "victims"), door_(root / "rootsdoor" / "node1") {
    fs::create_directory(folder_);
    for (const fs::path& file : Files()) {
      std::ofstream(file) << kVictimBytes;
      ::chmod(file.c_str(), 0600);
    }
    std::string refusal;
    EXPECT_TRUE(listening_.Open(door_, refusal)) << refusal;
  }
  fs::path For(Kind kind) const {
    if (kind == Kind::kFolder) return folder_;
    return kind == Kind::kFile ? file_ : door_;
  }

  // Untouched: every file's bytes, nothing new in either folder, nobody
  // connected to root's door.
  bool Untouched() {
    bool same = Entries(folder_) == Files().size() - 1 && Entries(door_.parent_path()) == 1;
    for (const fs::path& file : Files()) same = same && testing::FileBytes(file.string()) == kVictimBytes;
    const int reached = listening_.Accept();
    if (reached >= 0) ::close(reached);
    return same && reached < 0;
  }

 private:
  static size_t Entries(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  std::vector<fs::path> Files() const {
    return {file_, folder_ / "calls.log", folder_ / "PLAYERS.LST", folder_ / "Players.Lst"};
  }

  fs::path file_;
  fs::path folder_;
  fs::path door_;
  ConsoleSocket listening_{RealKernel()};
};

struct Swappable {
  const char* name;
  Kind kind;
};

enum class Outcome { kDoneInOurPlace, kDoneElsewhere, kRefused };

struct Use {
  const char* name;
  // Lays out our place; the door listening in it when the use needs one.
  std::function<std::unique_ptr<ConsoleSocket>(const fs::path& ours)> lay;
  std::vector<Swappable> swappable;
  // Does the door's work in our place, the current folder; why in `why`
  // when refused.
  std::function<Outcome(const fs::path& ours, ConsoleSocket* door, std::string& why)> act;
};

void PrintTo(const Use& use, std::ostream* out) { *out << use.name; }

// Some file under `ours`, links not followed, holds `bytes`.
bool SomeFileHolds(const fs::path& ours, const std::string& bytes) {
  for (const auto& entry : fs::recursive_directory_iterator(ours)) {
    if (entry.is_regular_file() && testing::FileBytes(entry.path().string()).find(bytes) != std::string::npos) return true;
  }
  return false;
}

bool SomeSocketIn(const fs::path& ours) {
  for (const auto& entry : fs::recursive_directory_iterator(ours)) {
    if (entry.is_socket()) return true;
  }
  return false;
}

// Where the door's console socket goes: both folders are made when missing.
const fs::path kSocketPlace = "nodes/board/node1";
const std::vector<Swappable> kSocketNames = {
    {"nodes", Kind::kFolder}, {"nodes/board", Kind::kFolder}, {"nodes/board/node1", Kind::kSocket}};

Outcome Found(bool done, bool inOurPlace) {
  if (!done) return Outcome::kRefused;
  return inOurPlace ? Outcome::kDoneInOurPlace : Outcome::kDoneElsewhere;
}

std::unique_ptr<ConsoleSocket> NoDoor(const fs::path&) { return nullptr; }

std::unique_ptr<ConsoleSocket> StickyLogFolder(const fs::path& ours) {
  fs::create_directory(ours / "sticky");
  ::chmod((ours / "sticky").c_str(), 01777);
  return nullptr;
}

constexpr const char* kLogged = "\tAnn Swap\t";

Outcome AppendToTheLog(const fs::path& ours, ConsoleSocket*, std::string& why) {
  const bool done =
      AppendCallLog(RealKernel(), ours / "sticky" / "calls.log", {"Hanging Up...", "Ann Swap", "1", 2}, why);
  return Found(done, SomeFileHolds(ours, kLogged));
}

constexpr const char* kRegistered = "Ann\r\nSwap\r\nYork\r\n";

Outcome Register(const fs::path& ours, ConsoleSocket*, std::string& why) {
  const bool done = AppendPlayerEntry(RealKernel(), {"Ann", "Swap", "York"}, why);
  return Found(done, SomeFileHolds(ours, kRegistered));
}

Outcome ListenInOurPlace(const fs::path& ours, ConsoleSocket*, std::string& why) {
  ConsoleSocket socket(RealKernel());
  const bool done = socket.Open(ours / kSocketPlace, why);
  return Found(done, SomeSocketIn(ours));
}

std::unique_ptr<ConsoleSocket> ListeningDoor(const fs::path& ours) {
  auto door = std::make_unique<ConsoleSocket>(RealKernel());
  std::string refusal;
  EXPECT_TRUE(door->Open(ours / kSocketPlace, refusal)) << refusal;
  return door;
}

// A socket left by a door that was killed, which the next door replaces.
std::unique_ptr<ConsoleSocket> StaleSocket(const fs::path& ours) {
  fs::create_directories(ours / kSocketPlace.parent_path());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = *UnixSocketAddress(ours / kSocketPlace);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  return nullptr;
}

// The client reached our door when our door has the connection to accept.
Outcome ConnectToOurDoor(const fs::path& ours, ConsoleSocket* door, std::string& why) {
  DoorRefusal refusal;
  const int connection = ConnectToDoor(RealKernel(), ours / kSocketPlace, refusal);
  why = refusal.why;
  const int accepted = connection >= 0 ? door->Accept() : -1;
  for (const int fd : {connection, accepted}) {
    if (fd >= 0) ::close(fd);
  }
  return Found(connection >= 0, accepted >= 0);
}

const Use kUses[] = {
    {"TheCallLogCreated", StickyLogFolder, {{"sticky", Kind::kFolder}, {"sticky/calls.log", Kind::kFile}}, AppendToTheLog},
    {"TheCallLogAppendedTo",
     [](const fs::path& ours) {
       StickyLogFolder(ours);
       std::ofstream(ours / "sticky" / "calls.log") << "earlier\n";
       return nullptr;
     },
     {{"sticky", Kind::kFolder}, {"sticky/calls.log", Kind::kFile}}, AppendToTheLog},
    {"PlayersLstCreated", NoDoor, {{"door", Kind::kFolder}, {"door/Players.Lst", Kind::kFile}, {"door/PLAYERS.LST", Kind::kFile}}, Register},
    {"PlayersLstAppendedTo",
     [](const fs::path& ours) {
       std::ofstream(ours / "door" / "PLAYERS.LST") << "Bob\r\nB\r\nHull\r\n";
       return nullptr;
     },
     {{"door", Kind::kFolder}, {"door/PLAYERS.LST", Kind::kFile}}, Register},
    {"TheConsoleSocketInAFolderItMakes", NoDoor, kSocketNames, ListenInOurPlace},
    {"TheConsoleSocketReplacingAStaleOne", StaleSocket, kSocketNames,
     ListenInOurPlace},
    {"TheAttachClientsConnect", ListeningDoor, kSocketNames, ConnectToOurDoor},
};

// Swaps `name` once, before the walk's step numbered `moment`; counts the
// steps taken.
class StepSwap {
 public:
  StepSwap(int moment, std::function<void()> swap) {
    SetWalkStepHook([this, moment, swap = std::move(swap)] {
      if (steps_++ == moment) swap();
    });
  }
  ~StepSwap() { SetWalkStepHook(nullptr); }
  StepSwap(const StepSwap&) = delete;
  StepSwap& operator=(const StepSwap&) = delete;
  int Steps() const { return steps_; }

 private:
  int steps_ = 0;
};

// What another user does in a sticky folder (and root does anywhere): the
// name moved aside if it is there, and a link of theirs to the victim in
// its place, or a hard link to the victim file. Nothing when the name's
// folder is not there yet.
void SwapIn(const fs::path& name, const fs::path& victim, Swap how) {
  std::error_code absent;
  fs::rename(name, name.string() + ".moved", absent);
  if (how == Swap::kHardLinkToTheVictimFile) {
    fs::create_hard_link(victim, name, absent);
  } else if (::symlink(victim.c_str(), name.c_str()) == 0) {
    ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
  }
}

class SwappedPathTest : public ::testing::TestWithParam<Use> {
 protected:
  // A fresh place for one run: our place `ours` (the door's folder `door`
  // in it the current folder) and the victims beside it.
  struct Run {
    fs::path ours;
    std::unique_ptr<Victims> victims;
    std::unique_ptr<ConsoleSocket> door;
  };
  Run Lay() {
    const fs::path root = fs::path(directory_.Path()) / ("run" + std::to_string(runs_++));
    Run run{root / "ours", nullptr, nullptr};
    fs::create_directories(run.ours / "door");
    run.victims = std::make_unique<Victims>(root);
    run.door = GetParam().lay(run.ours);
    fs::current_path(run.ours / "door");
    return run;
  }

  const testing::TempDoorDirectory directory_;
  int runs_ = 0;
};

TEST_P(SwappedPathTest, NothingOutsideOurPlaceIsTouchedAndARefusalSaysWhy) {
  int moments = 0;
  {
    Run run = Lay();
    const StepSwap counting(-1, [] {});
    std::string why;
    ASSERT_EQ(GetParam().act(run.ours, run.door.get(), why), Outcome::kDoneInOurPlace) << why;
    moments = counting.Steps();
  }
  ASSERT_GT(moments, 3);
  for (const Swappable& swappable : GetParam().swappable) {
    for (const Swap how : {Swap::kTheirLink, Swap::kHardLinkToTheVictimFile}) {
      if (how == Swap::kHardLinkToTheVictimFile && swappable.kind != Kind::kFile) continue;
      for (int moment = 0; moment < moments; ++moment) {
        SCOPED_TRACE(std::string(swappable.name) + (how == Swap::kTheirLink ? " their link" : " a hard link") +
                     " before step " + std::to_string(moment));
        Run run = Lay();
        const fs::path victim = run.victims->For(swappable.kind);
        std::string why;
        Outcome outcome;
        {
          const StepSwap swap(moment, [&] { SwapIn(run.ours / swappable.name, victim, how); });
          outcome = GetParam().act(run.ours, run.door.get(), why);
        }
        EXPECT_TRUE(run.victims->Untouched());
        EXPECT_NE(outcome, Outcome::kDoneElsewhere);
        if (outcome == Outcome::kRefused) {
          EXPECT_NE(why.find(fs::path(swappable.name).filename().string()), std::string::npos) << why;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Uses, SwappedPathTest, ::testing::ValuesIn(kUses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
