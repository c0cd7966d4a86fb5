// Files by DOS rules on a case-sensitive file system, in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/DosFiles.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

class DosFiles : public ::testing::Test {
 protected:
  DosFiles() {
    ::mkdir("node1", 0755);
    ::mkdir("Screens.ans", 0755);  // a directory that a pattern must not count
    door_.Write("node1/door.sys", "caller");
    door_.Write("VORN.ANS", "title");
    door_.Write(".hidden", "");
    door_.Write(std::string(64, 'a'), "");
    door_.Write(std::string(65, 'b'), "");
  }
  testing::TempDoorDirectory door_;
  std::string why_;
};

TEST_F(DosFiles, FileExistsByDosRules) {
  struct Case {
    std::string path;
    int16_t result;
  };
  const Case cases[] = {
      {"", 0},
      {"VORN.ANS", -1},
      {"vorn.ans", -1},
      {"Vorn.Ans", -1},
      {"NODE1/DOOR.SYS", -1},
      {"node1/Door.Sys", -1},
      {"NODE1", 0},            // directories never
      {"SCREENS.ANS", 0},
      {".hidden", -1},         // hidden files do
      {".HIDDEN", -1},
      {"*.ANS", -1},           // the directory Screens.ans does not make this true
      {"v?rn.*", -1},
      {"*.SYS", 0},
      {"NODE1/*.SYS", -1},
      {"nothing.txt", 0},
      {std::string(64, 'A'), -1},
      {std::string(65, 'b'), 0},  // over 64 characters never, even when it exists
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(RealKernel(), c.path), c.result) << '"' << c.path << '"';
}

TEST_F(DosFiles, PatternsMatchNoDirectoriesAndNoMissingFolders) {
  ::unlink("VORN.ANS");
  EXPECT_EQ(FileExists(RealKernel(), "*.ANS"), 0);
  EXPECT_EQ(FileExists(RealKernel(), "missing/*.*"), 0);
}

TEST_F(DosFiles, ResolveDosPathFindsComponentsWithoutCase) {
  EXPECT_EQ(ResolveDosPath(RealKernel(), "NODE1/DOOR.SYS"), "node1/door.sys");
  EXPECT_EQ(ResolveDosPath(RealKernel(), door_.Path() + "/NODE1/DOOR.SYS"), door_.Path() + "/node1/door.sys");
  EXPECT_EQ(ResolveDosPath(RealKernel(), "NODE1/NEW.TXT"), "node1/NEW.TXT");  // a new file takes the name as given
  EXPECT_EQ(ResolveDosPath(RealKernel(), "NEW/FILE.TXT"), "NEW/FILE.TXT");
}

TEST_F(DosFiles, AnExactMatchIsPreferred) {
  door_.Write("PLAYERS.LST", "upper");
  door_.Write("Players.Lst", "mixed");
  EXPECT_EQ(ResolveDosPath(RealKernel(), "PLAYERS.LST"), "PLAYERS.LST");
  EXPECT_EQ(ResolveDosPath(RealKernel(), "Players.Lst"), "Players.Lst");
  const std::string either = ResolveDosPath(RealKernel(), "players.lst");
  EXPECT_TRUE(either == "PLAYERS.LST" || either == "Players.Lst") << either;
}

TEST_F(DosFiles, OpenEnsureAndAppend) {
  std::FILE* file = OpenDosFileForReading(RealKernel(), "NODE1/DOOR.SYS");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(OpenDosFileForReading(RealKernel(), "NODE1"), nullptr);

  EXPECT_TRUE(EnsureDosFile(RealKernel(), "PLAYERS.LST", why_));
  EXPECT_TRUE(AppendToDosFile(RealKernel(), "players.lst", "one\r\n", why_));
  EXPECT_TRUE(EnsureDosFile(RealKernel(), "Players.Lst", why_));  // leaves what is there
  EXPECT_TRUE(AppendToDosFile(RealKernel(), "PLAYERS.LST", "two\r\n", why_));
  EXPECT_EQ(testing::FileBytes("PLAYERS.LST"), "one\r\ntwo\r\n");

  EXPECT_FALSE(AppendToDosFile(RealKernel(), "NODE1", "into a directory", why_));
  EXPECT_FALSE(AppendToDosFile(RealKernel(), "missing/PLAYERS.LST", "nowhere", why_));
  EXPECT_FALSE(EnsureDosFile(RealKernel(), "missing/PLAYERS.LST", why_));
}

// Whatever is not a regular file cannot be opened, and trying never blocks:
// a FIFO without a reader, one with a reader (where a plain open for writing
// would succeed), and a device.
TEST_F(DosFiles, OnlyRegularFilesOpenAndNoneBlocks) {
  ASSERT_EQ(::mkfifo("PLAYERS.LST", 0644), 0);
  ASSERT_EQ(::mkfifo("READ.FIFO", 0644), 0);
  const int reader = ::open("READ.FIFO", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::symlink("/dev/null", "DEVICE.LST"), 0);
  for (const char* name : {"PLAYERS.LST", "READ.FIFO", "DEVICE.LST"}) {
    EXPECT_EQ(OpenDosFileForReading(RealKernel(), name), nullptr) << name;
    EXPECT_FALSE(EnsureDosFile(RealKernel(), name, why_)) << name;
    EXPECT_FALSE(AppendToDosFile(RealKernel(), name, "entry\r\n", why_)) << name;
    EXPECT_EQ(OpenRegularFileForReading(RealKernel(), name), -1) << name;
  }
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
  ::close(reader);
}

TEST_F(DosFiles, ARegularFileOpensForReading) {
  const int fd = OpenRegularFileForReading(RealKernel(), "VORN.ANS");
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "not inherited by a program the door starts";
  char bytes[8] = {};
  EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5);
  EXPECT_STREQ(bytes, "title");
  ::close(fd);
}

// A write cut short (here by the file size limit) leaves the file as it was.
TEST_F(DosFiles, AFailedAppendLeavesNothingBehind) {
  door_.Write("PLAYERS.LST", "kept\r\n");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(AppendToDosFile(RealKernel(), "PLAYERS.LST", "a long entry that does not fit\r\n", why_) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the append was reported as done";
  EXPECT_EQ(testing::FileBytes("PLAYERS.LST"), "kept\r\n");
}

// The real kernel, but a regular file takes at most `room` bytes more, in
// writes of at most `piece` bytes (as a file system filling up does), and
// then fails with `error`.
class FillingDisk : public LinuxKernel {
 public:
  FillingDisk(size_t room, size_t piece, int error) : room_(room), piece_(piece), error_(error) {}
  ssize_t Write(int fd, const void* buffer, size_t count) override {
    struct stat found {};
    if (LinuxKernel::Fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) return LinuxKernel::Write(fd, buffer, count);
    if (room_ == 0) {
      errno = error_;
      return -1;
    }
    const ssize_t written = LinuxKernel::Write(fd, buffer, std::min({count, piece_, room_}));
    if (written > 0) room_ -= static_cast<size_t>(written);
    return written;
  }

 private:
  size_t room_;
  size_t piece_;
  int error_;
};

// Short writes that end in an error leave the file as it was and tell that
// error; short writes that end with room enough make the whole entry.
TEST_F(DosFiles, ShortWritesMakeTheWholeEntryOrNothingAndTellWhy) {
  const std::string entry = "Ann\r\nAnnie\r\nYork\r\n";
  struct Case {
    size_t room, piece;
    int error;
    bool appended;
  };
  const Case cases[] = {
      {0, 64, ENOSPC, false},  {5, 64, ENOSPC, false}, {5, 2, EFBIG, false},
      {entry.size() - 1, 3, EDQUOT, false}, {entry.size(), 4, ENOSPC, true}, {64, 1, ENOSPC, true},
  };
  for (const Case& c : cases) {
    door_.Write("PLAYERS.LST", "kept\r\n");
    FillingDisk disk(c.room, c.piece, c.error);
    why_.clear();
    EXPECT_EQ(AppendToDosFile(disk, "PLAYERS.LST", entry, why_), c.appended) << c.room << " " << c.piece;
    EXPECT_EQ(testing::FileBytes("PLAYERS.LST"), c.appended ? "kept\r\n" + entry : "kept\r\n") << c.room;
    EXPECT_EQ(why_, c.appended ? "" : std::strerror(c.error)) << c.room << " " << c.piece;
  }
}

}  // namespace
}  // namespace vorn
