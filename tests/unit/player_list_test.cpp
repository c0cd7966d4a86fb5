// The player list reader: the item rule as bytes in and entries out, read
// both from memory and from PLAYERS.LST on disk, and the file's failures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/PlayerList.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::FileBytes;
using testing::TempDoorDirectory;

// The defaulted comparison lets a whole vector of entries be checked against the expected one in a
// single EXPECT_EQ.
struct Entry {
  Text item1, item2, item3;
  bool operator==(const Entry&) const = default;
};

// `bytes` is what PLAYERS.LST would hold, and `shown` lists complete entries alone, so items left
// over at the end of the input do not appear in it.
struct ItemRuleCase {
  const char* what;
  Text bytes;
  std::vector<Entry> shown;
};

// Copies as many slots of `entries` as PlayerCount says, so the count text must be a number or
// std::stoi throws. Items of an unfinished entry are not looked at: for the five items A to E the
// count is 1, and D and E play no part in the comparison.
std::vector<Entry> ShownEntries(const PlayerList& list) {
  std::vector<Entry> shown;
  const int count = std::stoi(list.PlayerCount);
  for (int k = 0; k < count; ++k) {
    const PlayerEntry& e = list.entries[k];
    shown.push_back({e.Item1, e.Item2, e.Item3});
  }
  return shown;
}

// Must use the same names and the same N and C as RegisteredNames, since one builds the input and
// the other the expected result: eleven registrations go in, ten entries are expected out.
Text Registrations(int count) {
  Text bytes;
  for (int k = 1; k <= count; ++k) bytes += "P" + std::to_string(k) + "\r\nN\r\nC\r\n";
  return bytes;
}

std::vector<Entry> RegisteredNames(int count) {
  std::vector<Entry> entries;
  for (int k = 1; k <= count; ++k) entries.push_back({"P" + std::to_string(k), "N", "C"});
  return entries;
}

// Eight kilobytes of short lines and commas.
Text LongQuotedText() {
  // Grows in steps of 12 bytes until it is at least twice kLongestItem, so the cut falls well
  // inside the quoted text, with commas and line ends on both sides of it.
  Text text;
  while (text.size() < 2 * kLongestItem) text += "name, city\r\n";
  return text;
}

// Both ItemRule table tests walk this one table, so a case added here is checked from memory and
// from disk.
const std::vector<ItemRuleCase>& ItemRuleCases() {
  using namespace std::string_literals;
  // Input holding NUL bytes needs the s suffix, because a plain literal would end at its first
  // NUL. In the long-item case the two leading blanks do not count towards kLongestItem: all the
  // x's are kept, "tail" is lost, and B is still the second item.
  static const std::vector<ItemRuleCase> cases = {
      {"empty file", "", {}},
      {"one registration", "Ann\r\nAnnie\r\nYork\r\n", {{"Ann", "Annie", "York"}}},
      {"a comma splits an item and shifts the rest",
       "Smith, John\r\nJS\r\nLeeds\r\nAnn\r\nAnnie\r\nYork\r\n",
       {{"Smith", "John", "JS"}, {"Leeds", "Ann", "Annie"}}},
      {"commas on one line", "a,b,c,d,e,f", {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"a quoted item runs over line ends and commas", "\"Ann\r\nAl, Bo\"\r\nX\r\nY\r\n",
       {{"Ann\r\nAl, Bo", "X", "Y"}}},
      {"blanks then a comma after the closing quote", "\"A\"   ,B,C", {{"A", "B", "C"}}},
      {"another character after the closing quote starts the next item", "\"A\"x\r\nB\r\n", {{"A", "x", "B"}}},
      {"a quote never closed runs to the end of the file", "A\r\nB\r\n\"C\r\nD\r\nE\r\nF\r\n",
       {{"A", "B", "C\r\nD\r\nE\r\nF\r\n"}}},
      {"a quote inside an item is kept", "Al \"Ace\" Bo\r\nB\r\nC\r\n", {{"Al \"Ace\" Bo", "B", "C"}}},
      {"a lone LF is dropped and ends nothing", "Ann\nAl\r\nB\r\nC\r\n", {{"AnnAl", "B", "C"}}},
      {"LF CR: both dropped", "Ann\n\rAl\r\nB\r\nC\r\n", {{"AnnAl", "B", "C"}}},
      {"a CR alone ends an item", "A\rB\rC\r", {{"A", "B", "C"}}},
      {"CR CR LF: the second CR ends an empty item", "A\r\r\nB\r\n", {{"A", "", "B"}}},
      {"NUL bytes are dropped", "A\0n\0n\r\nB\r\nC\r\n"s, {{"Ann", "B", "C"}}},
      {"leading blanks, tabs and LFs and trailing blanks go", "   Ann  \r\n\t Bo\r\n\nCy \r\n", {{"Ann", "Bo", "Cy"}}},
      {"a trailing tab stays", "Ann\t \r\nB\r\nC\r\n", {{"Ann\t", "B", "C"}}},
      {"an empty line is an empty item in its place", "Ann\r\n\r\nYork\r\n", {{"Ann", "", "York"}}},
      {"an entry the file ends inside is not counted", "A\r\nB\r\nC\r\nD\r\nE\r\n", {{"A", "B", "C"}}},
      {"an entry ending without its last line end counts", "A\r\nB\r\nC", {{"A", "B", "C"}}},
      {"blanks after the last line end are no extra item", "A\r\nB\r\n   ", {}},
      {"blanks after a whole entry", "A\r\nB\r\nC\r\n  ", {{"A", "B", "C"}}},
      {"eleven entries show the first ten", Registrations(11), RegisteredNames(10)},
      {"of a long item only its start is kept, and the items after it stay in place",
       "  " + Text(kLongestItem, 'x') + "tail   \r\nB\r\nC\r\nD\r\nE\r\nF\r\n",
       {{Text(kLongestItem, 'x'), "B", "C"}, {"D", "E", "F"}}},
      {"a long quoted item too, over its commas and line ends",
       "\"" + LongQuotedText() + "\"\r\nB\r\nC\r\n", {{LongQuotedText().substr(0, kLongestItem), "B", "C"}}},
      {"bytes above 127 pass as they are", "\x8e\x94\r\n\xdb\xb0\r\nZ\r\n", {{"\x8e\x94", "\xdb\xb0", "Z"}}},
  };
  return cases;
}

TEST(ItemRule, BytesInEntriesOut) {
  for (const ItemRuleCase& c : ItemRuleCases()) {
    const PlayerList list = ParsePlayerList(c.bytes);
    EXPECT_EQ(ShownEntries(list), c.shown) << c.what;
    // ShownEntries already fixes the number; this pins the exact text, which std::stoi would also
    // accept with leading blanks or zeros.
    EXPECT_EQ(list.PlayerCount, std::to_string(c.shown.size())) << c.what;
  }
}

// The file is read as a stream, not through the in-memory bytes: the same
// table must come out of PLAYERS.LST.
TEST(ItemRule, TheFileReadsAsTheBytesDo) {
  // One directory serves all cases, so each write has to replace the bytes of the case before it
  // completely.
  TempDoorDirectory dir;
  for (const ItemRuleCase& c : ItemRuleCases()) {
    dir.Write("PLAYERS.LST", c.bytes);
    EXPECT_EQ(ShownEntries(ReadPlayerList(RealKernel())), c.shown) << c.what;
  }
}

TEST(ItemRule, WrittenEntriesReadBack) {
  // Blanks are written as typed and go only on reading, so "  Cid  " comes back as "Cid". The
  // empty second item is written as a bare CR LF, which keeps Hull in third place.
  const PlayerEntry typed[] = {{"  Cid  ", "", "Hull"}, {"Dee", "D", "Ely"}};
  Text bytes;
  for (const PlayerEntry& entry : typed) bytes += PlayerEntryLines(entry);
  EXPECT_EQ(bytes, "  Cid  \r\n\r\nHull\r\nDee\r\nD\r\nEly\r\n");
  EXPECT_EQ(ShownEntries(ParsePlayerList(bytes)), (std::vector<Entry>{{"Cid", "", "Hull"}, {"Dee", "D", "Ely"}}));
}

TEST(PlayerFile, ReadingCreatesAnEmptyFileAndTheOtherSpellingFindsIt) {
  TempDoorDirectory dir;
  Text why;
  // Nothing has made the file yet, so the empty file found next can only come from this read.
  EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "0");
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "");
  ASSERT_TRUE(AppendPlayerEntry(RealKernel(), {"Ann", "Annie", "York"}, why));
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "Ann\r\nAnnie\r\nYork\r\n");
  EXPECT_FALSE(std::filesystem::exists("Players.Lst"));
  EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "1");
}

TEST(PlayerFile, ALowerCaseFileIsTheList) {
  TempDoorDirectory dir;
  dir.Write("players.lst", "A\r\nB\r\nC\r\n");
  Text why;
  // An existing list under another spelling must satisfy this call too; the append and the read
  // after it then have to find the same file.
  EnsurePlayerFile(RealKernel(), why);
  ASSERT_TRUE(AppendPlayerEntry(RealKernel(), {"D", "E", "F"}, why));
  EXPECT_EQ(FileBytes("players.lst"), "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\n");
  EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "2");
  // Counts the directory's entries: a second file named PLAYERS.LST beside the lower-case one
  // would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

// Places where PLAYERS.LST cannot be created or written.
struct BrokenPlace {
  const char* what;
  // Works on relative names, so it must run after TempDoorDirectory is set up.
  void (*make)();
};
// These fail for root too, unlike plain file modes. /dev/full opens, but writes to it give ENOSPC,
// and reading it yields NUL bytes without end, so a reader waiting for its end would never return.
// The last link points into a folder that does not exist, so creating its target fails.
const BrokenPlace kBrokenPlaces[] = {
    {"a directory in the file's place", [] { std::filesystem::create_directory("PLAYERS.LST"); }},
    {"a full disk", [] { std::filesystem::create_symlink("/dev/full", "PLAYERS.LST"); }},
    {"a place that cannot be created", [] { std::filesystem::create_symlink("gone/PLAYERS.LST", "PLAYERS.LST"); }},
};

TEST(PlayerFile, AFileThatCannotBeWrittenReadsEmptyAndRefusesTheEntry) {
  for (const BrokenPlace& place : kBrokenPlaces) {
    // Each place takes the same file name, so each needs a fresh directory.
    TempDoorDirectory dir;
    place.make();
    Text why;
    EnsurePlayerFile(RealKernel(), why);
    EXPECT_EQ(ReadPlayerList(RealKernel()).PlayerCount, "0") << place.what;
    EXPECT_FALSE(AppendPlayerEntry(RealKernel(), {"Ann", "Annie", "York"}, why)) << place.what;
  }
}

// Runs the check in a child process without root's right to write anywhere;
// true when it held.
bool HoldsWithoutRoot(bool (*check)()) {
  // The child reports by exit status alone, which is why the check returns a bool: a failed EXPECT
  // inside it would not reach the parent. It leaves through _exit, so the parent's
  // TempDoorDirectory is not destroyed in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first, because after setuid the process may no longer change it. If either
    // call fails the child exits with 1, so the check never passes while still running as root.
    const bool unprivileged = ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
    ::_exit(unprivileged && check() ? 0 : 1);
  }
  int status = 0;
  // A failed fork, or a child killed by a signal, counts as not held.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PlayerFile, AReadOnlyDirectoryAndFileAreReadButNotWritten) {
  TempDoorDirectory dir;
  dir.Write("PLAYERS.LST", "Ann\r\nAnnie\r\nYork\r\n");
  // The child runs as another user than the file's owner when the tests run as root, so the read
  // right must extend to others.
  std::filesystem::permissions("PLAYERS.LST", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
  // Taken away after the file is written. Without write permission here no new file can be created
  // beside the list either.
  std::filesystem::permissions(".", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // The lambda becomes a plain function pointer, so it can capture nothing and declares its own
  // `why`.
  EXPECT_TRUE(HoldsWithoutRoot([] {
    Text why;
    EnsurePlayerFile(RealKernel(), why);
    return ReadPlayerList(RealKernel()).PlayerCount == "1" &&
           !AppendPlayerEntry(RealKernel(), {"Bob", "Bobby", "Hull"}, why);
  }));
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "Ann\r\nAnnie\r\nYork\r\n");
  // Gives the owner write permission back; without it a run not made as root could not delete the
  // file from the directory.
  std::filesystem::permissions(".", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace vorn
