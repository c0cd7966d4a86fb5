/*
 * Gives simulated calls a real directory to run in, made current for the whole process, so only
 * one board can live at a time in a process. The constructor fills it and the destructor undoes
 * it. The fault methods alter PLAYERS.LST or the process's file-size limit, and leave in
 * keptAside_ and limited_ what EndFaults needs to undo them.
 */
#include "tests/sim/Board.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/DosFiles.h"
#include "platform/kernel/LinuxKernel.h"

namespace vorn::sim {
namespace {

namespace fs = std::filesystem;

// The door names its list both ways; DOS rules find whichever exists.
std::string PlayerFilePath() { return ResolveDosPath(RealKernel(), "PLAYERS.LST"); }
// Multiplying before dividing keeps 18.2 ticks a second in whole numbers: 32400 * 182 / 10 =
// 589680.
constexpr int64_t kFirstMorning = 9 * 3600 * 182 / 10;  // the simulated machine's own first tick

Text ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, TextView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder in the temporary folder TMPDIR names (/tmp without it), so
// that parallel soaks can each be given a file system of their own.
std::string MakeBoardFolder() {
  std::string pattern = (fs::temp_directory_path() / "vorn-board-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("cannot make the board's folder", pattern, std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

}  // namespace

Board::Board() : clock_(kFirstMorning) {
  path_ = MakeBoardFolder();
  previous_ = fs::current_path();
  for (const auto& screen : fs::directory_iterator(VORN_SOURCE_DIR "/screens"))
    fs::copy_file(screen.path(), path_ / screen.path().filename());
  fs::current_path(path_);
  // A write past the file-size limit fails with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
}

Board::~Board() {
  // Must come before the directory changes back, as PLAYERS.LST is looked up by a relative name.
  EndFaults();
  fs::current_path(previous_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Text Board::PlaceDropFile(int node, const Text& name, const std::optional<Text>& bytes) {
  if (name.empty()) return {};
  const std::string folder = "NODE" + std::to_string(node);
  fs::create_directories(folder);
  std::error_code ignored;
  // An earlier call's file must not linger when this call's is to be absent.
  fs::remove(folder + "/" + name, ignored);
  if (bytes) WriteAll(folder + "/" + name, *bytes);
  return folder + "/" + name;
}

std::optional<Text> Board::PlayerFile() const {
  const std::string path = PlayerFilePath();
  std::error_code error;
  if (!fs::exists(path, error)) return Text();
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return ReadAll(path);
}

bool Board::RemovePlayerFile() {
  std::error_code ignored;
  // fs::remove would also delete an empty directory, so the check spares the one
  // MakePlayerFileUnwritable puts there.
  return fs::is_regular_file(PlayerFilePath(), ignored) && fs::remove(PlayerFilePath(), ignored);
}

void Board::WritePlayerFile(TextView bytes) { WriteAll(PlayerFilePath(), bytes); }

void Board::MakePlayerFileUnwritable() {
  // A second pass would find the directory and replace the kept bytes with none.
  if (keptAside_) return;
  keptAside_ = PlayerFile().value_or(Text());
  RemovePlayerFile();
  fs::create_directory(PlayerFilePath());
}

void Board::LimitPlayerFileGrowth(size_t bytes) {
  // With 100 bytes there and 40 allowed, writes stop at 140. Only the soft limit drops, so it can
  // be raised again.
  const rlimit limit{PlayerFile().value_or(Text()).size() + bytes, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  limited_ = true;
}

void Board::EndFaults() {
  // The limit goes first, or it could cut short the kept bytes written back below.
  if (limited_) {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    limited_ = false;
  }
  if (keptAside_) {
    std::error_code ignored;
    fs::remove_all(PlayerFilePath(), ignored);
    WriteAll(PlayerFilePath(), *keptAside_);
    keptAside_.reset();
  }
}

Text Board::ScreenFile(const char* name) const { return ReadAll(fs::path(path_) / name); }

}  // namespace vorn::sim
