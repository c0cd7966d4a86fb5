// Whether another local user could redirect a path: each case lays out a
// small tree in a scratch folder (the tests run as root, and "another user"
// is nobody, uid 65534) and asks about one path in it. The planted link of
// the call log is among them, also through the call log's own check.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/posix/CallLog.h"
#include "tests/posix/ChildProcess.h"
#include "platform/PathSafety.h"
#include "tests/unit/TempDoorDirectory.h"
#include "platform/kernel/LinuxKernel.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Builds small file trees and checks that the path verdict names the exact component another user
// could change. Each row of the table holds a function that lays out a tree, how a link at the
// very end is to be treated, and a fragment of the expected reason. The parameterised test runs
// that function in its own scratch folder, passes the resulting path to WhyOthersCanRedirect and
// compares the answer. The last test goes through CallLogRefusal and AppendCallLog instead, and
// also checks that the link's target keeps its content. Giving entries to another uid needs root.
constexpr uid_t kNobody = 65534;

// lchown changes a link itself, not what it points to, which the planted-link cases depend on. A
// failed ASSERT returns only from this helper, so the caller's remaining steps still run, though
// the test is marked failed.
void Own(const fs::path& path, uid_t owner) { ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path; }
// Modes are set with chmod after creation because the umask would take bits away from a mode given
// at creation.
void Mode(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
// The temporary stream closes at the end of the statement, so the file is complete before the next
// step. Its mode is 0666 less the umask, for example 0644 under 022.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

struct PathCase {
  // Becomes part of the gtest test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Lays the tree out in `root` and gives the path to ask about.
  std::function<fs::path(const fs::path& root)> lay;
  // Governs only the final component: links to folders on the way are followed and judged even in
  // rows with kRefused.
  LastLink lastLink;
  const char* refusal;  // a part of the reason; nullptr for a safe path
};

// gtest finds this by argument-dependent lookup; without it a failing row would be shown as raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const PathCase kPaths[] = {
    {"OurFolderAndFile", [](const fs::path& root) { Touch(root / "log"); return root / "log"; }, LastLink::kRefused,
     nullptr},
    {"NotThereYet", [](const fs::path& root) { return root / "a" / "b" / "log"; }, LastLink::kRefused, nullptr},
    {"RelativeToTheCurrentFolder", [](const fs::path&) { Touch("log"); return fs::path("./sub/../log"); },
     LastLink::kRefused, nullptr},
    {"FolderWritableByAll",
     [](const fs::path& root) { fs::create_directory(root / "open"); Mode(root / "open", 0777); return root / "open" / "log"; },
     LastLink::kRefused, "open is writable by others"},
    {"FolderWritableByItsGroup",
     [](const fs::path& root) { fs::create_directory(root / "group"); Mode(root / "group", 0770); return root / "group" / "log"; },
     LastLink::kRefused, "group is writable by its group"},
    {"StickyFolderWithOurFile",
     [](const fs::path& root) {
       fs::create_directory(root / "sticky");
       Mode(root / "sticky", 01777);
       Touch(root / "sticky" / "log");
       return root / "sticky" / "log";
     },
     LastLink::kRefused, nullptr},
    {"AnotherUsersFileInAStickyFolder",
     [](const fs::path& root) {
       fs::create_directory(root / "sticky");
       Mode(root / "sticky", 01777);
       Touch(root / "sticky" / "log");
       Own(root / "sticky" / "log", kNobody);
       return root / "sticky" / "log";
     },
     LastLink::kRefused, "log belongs to another user (uid 65534)"},
    {"AnotherUsersFolderOnTheWay",
     [](const fs::path& root) { fs::create_directory(root / "theirs"); Own(root / "theirs", kNobody); return root / "theirs" / "mine" / "log"; },
     LastLink::kRefused, "theirs belongs to another user"},
    {"AFileOthersMayWrite",
     [](const fs::path& root) { Touch(root / "log"); Mode(root / "log", 0666); return root / "log"; }, LastLink::kRefused,
     "log is writable by others"},
    {"OurLinkWhereNoneMayBe",
     [](const fs::path& root) { Touch(root / "real"); fs::create_symlink(root / "real", root / "log"); return root / "log"; },
     LastLink::kRefused, "log is a symbolic link"},
    {"OurLinkToOurFile",
     [](const fs::path& root) { Touch(root / "real"); fs::create_symlink("real", root / "log"); return root / "log"; },
     LastLink::kFollowedWhenSafe, nullptr},
    {"AnotherUsersLinkPlantedInAStickyFolder",
     [](const fs::path& root) {
       fs::create_directory(root / "sticky");
       Mode(root / "sticky", 01777);
       Touch(root / "secret");
       fs::create_symlink(root / "secret", root / "sticky" / "log");
       Own(root / "sticky" / "log", kNobody);
       return root / "sticky" / "log";
     },
     LastLink::kFollowedWhenSafe, "log belongs to another user (uid 65534)"},
    {"OurLinkIntoAFolderOthersMayWrite",
     [](const fs::path& root) {
       fs::create_directory(root / "open");
       Mode(root / "open", 0777);
       fs::create_symlink(root / "open", root / "door");
       return root / "door" / "log";
     },
     LastLink::kRefused, "open is writable by others"},
    {"AFolderLinkedToAnotherUsersFolder",
     [](const fs::path& root) {
       fs::create_directory(root / "theirs");
       Own(root / "theirs", kNobody);
       fs::create_symlink("../" + root.filename().string() + "/theirs", root / "node1");
       return root / "node1" / "console.sock";
     },
     LastLink::kRefused, "theirs belongs to another user"},
    {"AnotherUsersLinkToOurFolder",
     [](const fs::path& root) {
       fs::create_directory(root / "ours");
       fs::create_symlink(root / "ours", root / "node1");
       Own(root / "node1", kNobody);
       return root / "node1" / "console.sock";
     },
     LastLink::kRefused, "node1 belongs to another user"},
    {"ALinkThatLeadsToItself",
     [](const fs::path& root) { fs::create_symlink("loop", root / "loop"); return root / "loop" / "log"; },
     LastLink::kRefused, "too many symbolic links"},
    {"AFileOnTheWay", [](const fs::path& root) { Touch(root / "file"); return root / "file" / "log"; },
     LastLink::kRefused, "file is not a folder"},
};

// gtest constructs a new fixture for each row, so rows can reuse names such as "sticky" without
// meeting each other's trees.
class PathSafetyTest : public ::testing::TestWithParam<PathCase> {
 protected:
  const testing::TempDoorDirectory directory_;
};

TEST_P(PathSafetyTest, FindsWhatAnotherUserCouldChange) {
  fs::create_directory(fs::path(directory_.Path()) / "sub");
  const fs::path path = GetParam().lay(directory_.Path());
  const auto refusal = WhyOthersCanRedirect(RealKernel(), path, GetParam().lastLink);
  if (GetParam().refusal == nullptr) {
    EXPECT_FALSE(refusal) << *refusal;
  } else {
    ASSERT_TRUE(refusal) << path;
    EXPECT_NE(refusal->find(GetParam().refusal), std::string::npos) << *refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSafetyTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user's link at the log's path, in a folder everyone may write to
// (sticky or not), pointing at a file only root may read: the file is left
// as it was, and no line goes anywhere.
TEST(CallLogPath, APlantedLinkIsRefused) {
  const testing::TempDoorDirectory directory;
  const fs::path secret = fs::path(directory.Path()) / "secret";
  std::ofstream(secret) << "root only\n";
  Mode(secret, 0600);
  for (const mode_t folderMode : {mode_t{01777}, mode_t{0777}}) {
    SCOPED_TRACE(folderMode);
    const fs::path everyones = fs::path(directory.Path()) / ("everyones" + std::to_string(folderMode));
    fs::create_directory(everyones);
    Mode(everyones, folderMode);
    fs::create_symlink(secret, everyones / "calls.log");
    Own(everyones / "calls.log", kNobody);
    EXPECT_TRUE(CallLogRefusal(RealKernel(), everyones / "calls.log"));
    std::string refusal;
    EXPECT_FALSE(AppendCallLog(RealKernel(), everyones / "calls.log", {"Hanging Up...", "Eve", "1", 2}, refusal));
    EXPECT_NE(refusal.find(everyones.string()), std::string::npos) << refusal;
    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root only\n");
  }
}

// Owner and group told apart: the owner decides, never the group. Each case
// runs its walk and its append as a user whose uid and gid differ (root, or
// in a child an unprivileged uid 4001 with gid 4002), over a log, or the
// folder holding it, of the given owner and group. A check that read the
// group for the owner, or this process's group for its user, fails here.
struct OwnershipCase {
  const char* name;
  uid_t runAs;  // 0: the test itself, root
  uid_t owner;
  gid_t group;
  bool ownsTheFolder;  // else the log itself
  bool refused;
};

void PrintTo(const OwnershipCase& c, std::ostream* out) { *out << c.name; }

constexpr uid_t kUnprivileged = 4001;
constexpr gid_t kUnprivilegedGroup = 4002;

const OwnershipCase kOwnerships[] = {
    {"RootsLogOfAnotherGroup", 0, 0, kNobody, false, false},
    {"AnotherUsersLogOfRootsGroup", 0, kNobody, 0, false, true},
    {"RootsFolderOfAnotherGroup", 0, 0, kNobody, true, false},
    {"AnotherUsersFolderOfRootsGroup", 0, kNobody, 0, true, true},
    {"OurLogOfAnotherGroup", kUnprivileged, kUnprivileged, 4003, false, false},
    {"TheLogOfTheUserNumberedAsOurGroup", kUnprivileged, kUnprivilegedGroup, kUnprivileged, false, true},
    {"AnotherUsersLogOfOurGroup", kUnprivileged, 4003, kUnprivilegedGroup, false, true},
    {"OurFolderOfRootsGroup", kUnprivileged, kUnprivileged, 0, true, false},
    {"TheFolderOfTheUserNumberedAsOurGroup", kUnprivileged, kUnprivilegedGroup, kUnprivileged, true, true},
};

class OwnershipTest : public ::testing::TestWithParam<OwnershipCase> {
 protected:
  const testing::TempDoorDirectory directory_;
};

// What the case's user finds: 0 when the walk and the append agree with the
// case, else which of them did not.
int WalkAndAppendAs(const OwnershipCase& c, const fs::path& log) {
  if (c.runAs != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 || ::setuid(c.runAs) != 0)) {
    return 10;
  }
  const bool walkRefused = WhyOthersCanRedirect(RealKernel(), log, LastLink::kRefused).has_value();
  std::string refusal;
  const bool appended = AppendCallLog(RealKernel(), log, {"Hanging Up...", "Ann", "1", 2}, refusal);
  return (walkRefused != c.refused ? 1 : 0) | (appended == c.refused ? 2 : 0) | (c.refused && refusal.empty() ? 4 : 0);
}

TEST_P(OwnershipTest, TheOwnerDecidesNotTheGroup) {
  const OwnershipCase& c = GetParam();
  const fs::path place = fs::path(directory_.Path()) / "place";
  fs::create_directory(place);
  Mode(directory_.Path(), 0755);
  const fs::path owned = c.ownsTheFolder ? place / "folder" : place / "calls.log";
  if (c.ownsTheFolder) {
    fs::create_directory(owned);
    Mode(owned, 0755);
  } else {
    Touch(owned);
    Mode(owned, 0644);
  }
  ASSERT_EQ(::chown(owned.c_str(), c.owner, c.group), 0);
  const fs::path log = c.ownsTheFolder ? owned / "calls.log" : owned;
  testing::ChildProcess child([&] { return WalkAndAppendAs(c, log); });
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the walk, 2: the append, 4: no reason given, 10: no such user";
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnershipTest, ::testing::ValuesIn(kOwnerships),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
