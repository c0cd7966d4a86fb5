// PLAYERS.LST where other local users could reach it (the tests run as
// root; the other user is nobody, uid 65534): another user's link in its
// place is not followed, for appends and for the list the caller reads, and
// a list or folder others may change is told to the sysop once at start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/PlayerList.h"
#include "app/SignUpDoor.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/sim/SimMachine.h"
#include "tests/unit/DropFileFixtures.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const Text kSecret = "root,only,secret\r\n";

class PlayerFileSafety : public ::testing::Test {
 protected:
  PlayerFileSafety() {
    std::ofstream(secret_) << kSecret;
    ::chmod(secret_.c_str(), 0600);
  }
  void PlantLink(uid_t owner) const {
    fs::create_symlink(secret_, "PLAYERS.LST");
    ASSERT_EQ(::lchown("PLAYERS.LST", owner, owner), 0);
  }
  // The notices a call that ends at its title gives the sysop; the title's
  // screen file is there, so they are the player list's alone.
  std::vector<CallEndReport> NoticesAtStart() const {
    SimMachine sim;
    directory_.Write("DOOR.SYS", testing::Fixture("DOOR.SYS"));
    directory_.Write("VORN.ANS", "VORN SIGN UP\r\n");
    sim.OnIdle([](SimMachine& s) { s.DropCarrier(); });
    EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
    return sim.SysopNotices();
  }

  const testing::TempDoorDirectory directory_;
  Text why_;
  const std::string secret_ = directory_.Path() + "-secret";
};

TEST_F(PlayerFileSafety, AnotherUsersLinkIsNotFollowed) {
  PlantLink(kNobody);
  EXPECT_FALSE(AppendPlayerEntry(RealKernel(), {"Eve", "x", "y"}, why_));
  EXPECT_NE(why_.find("PLAYERS.LST belongs to another user (uid 65534)"), Text::npos) << why_;
  EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "0") << "the secret is not shown as players";
  EXPECT_EQ(testing::FileBytes(secret_), kSecret);
  const std::vector<CallEndReport> notices = NoticesAtStart();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices[0].how.find("PLAYERS.LST can be changed by other users"), Text::npos) << notices[0].how;
  EXPECT_NE(notices[0].how.find("belongs to another user (uid 65534)"), Text::npos) << notices[0].how;
  fs::remove(secret_);
}

TEST_F(PlayerFileSafety, OurOwnLinkIsFollowed) {
  PlantLink(0);
  EXPECT_TRUE(AppendPlayerEntry(RealKernel(), {"Ann", "x", "y"}, why_));
  EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "2");
  EXPECT_TRUE(NoticesAtStart().empty());
  fs::remove(secret_);
}

TEST_F(PlayerFileSafety, AFolderOthersMayWriteIsToldOnce) {
  ::chmod(directory_.Path().c_str(), 0777);
  const std::vector<CallEndReport> notices = NoticesAtStart();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].how.find(directory_.Path() + " is writable by others"), Text::npos) << notices[0].how;
  EXPECT_TRUE(AppendPlayerEntry(RealKernel(), {"Ann", "x", "y"}, why_)) << "the door still writes there";
  fs::remove(secret_);
}

}  // namespace
}  // namespace vorn
