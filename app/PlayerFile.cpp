// PLAYERS.LST: the reader that takes items by the item rule, three to an
// entry, and the appender. The reader is written once over a byte source, so
// the file is read as a stream (it may hold any number of registrations) and
// the same rule runs over bytes in memory.
#include <cstdio>
#include <optional>

#include "app/PlayerList.h"
#include "door/core/ConstantTexts.h"
#include "platform/DosFiles.h"
#include "platform/PathSafety.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

// The door names its list both ways; DOS rules make them one file.
constexpr TextView kPlayerFileName = "PLAYERS.LST";        // created and read
constexpr TextView kPlayerFileAppendName = "Players.Lst";  // appended to

class TextBytes {
 public:
  explicit TextBytes(TextView bytes) : bytes_(bytes) {}
  bool AtEnd() const { return position_ >= bytes_.size(); }
  char Peek() const { return bytes_[position_]; }
  void Skip() { ++position_; }

 private:
  TextView bytes_;
  size_t position_ = 0;
};

// A read error ends the stream like the end of the file.
class FileBytes {
 public:
  explicit FileBytes(std::FILE* file) : file_(file), next_(std::getc(file)) {}
  bool AtEnd() const { return next_ == EOF; }
  char Peek() const { return static_cast<char>(next_); }
  void Skip() { next_ = std::getc(file_); }

 private:
  std::FILE* file_;
  int next_;
};

template <typename Bytes>
bool SkipIf(Bytes& in, char c) {
  if (in.AtEnd() || in.Peek() != c) return false;
  in.Skip();
  return true;
}

template <typename Bytes>
void SkipBlanks(Bytes& in) {
  while (SkipIf(in, ' ')) {
  }
}

// Of an item longer than kLongestItem only its start is kept.
void Keep(Text& item, char c) {
  if (item.size() < kLongestItem) item += c;
}

// Everything up to the next quote, line ends and commas included; after the
// closing quote one comma or one CR (with its LF) ends the item.
template <typename Bytes>
Text ReadQuotedItem(Bytes& in) {
  in.Skip();
  Text item;
  for (; !in.AtEnd() && in.Peek() != '"'; in.Skip()) Keep(item, in.Peek());
  SkipIf(in, '"');
  SkipBlanks(in);
  if (!SkipIf(in, ',') && SkipIf(in, '\r')) SkipIf(in, '\n');
  return item;
}

// Up to a comma or a CR (its LF consumed too). A lone LF, a CR straight after
// it and NUL bytes are dropped and end nothing. Blanks and tabs before the
// text and blanks after it are no part of the item.
template <typename Bytes>
Text ReadUnquotedItem(Bytes& in) {
  Text item;
  bool afterLineFeed = false;
  while (!in.AtEnd()) {
    const char c = in.Peek();
    in.Skip();
    if (c == ',') break;
    if (c == '\r' && !afterLineFeed) {
      SkipIf(in, '\n');
      break;
    }
    afterLineFeed = c == '\n';
    const bool leadingBlank = item.empty() && (c == ' ' || c == '\t');
    if (c != '\n' && c != '\r' && c != '\0' && !leadingBlank) Keep(item, c);
  }
  item.erase(item.find_last_not_of(' ') + 1);  // npos + 1 is 0: nothing but blanks leaves nothing
  return item;
}

// Nothing when the bytes have ended. Blanks alone after the last line end
// count as the end too: reading an item there would run past the end of the
// file, so they give no empty extra item.
template <typename Bytes>
std::optional<Text> ReadItem(Bytes& in) {
  SkipBlanks(in);
  if (in.AtEnd()) return std::nullopt;
  return in.Peek() == '"' ? ReadQuotedItem(in) : ReadUnquotedItem(in);
}

// An entry the bytes end inside is read into its slot but not counted.
template <typename Bytes>
PlayerList ReadEntries(Bytes& in) {
  PlayerList list;
  for (int16_t k = 1; k <= kPlayersShown; ++k) {
    PlayerEntry& entry = list.entries[k - 1];
    for (Text* item : {&entry.Item1, &entry.Item2, &entry.Item3}) {
      std::optional<Text> next = ReadItem(in);
      if (!next) return list;
      *item = std::move(*next);
    }
    list.PlayerCount = NumText(k);
  }
  return list;
}

}  // namespace

PlayerList ParsePlayerList(TextView bytes) {
  TextBytes in(bytes);
  return ReadEntries(in);
}

Text PlayerEntryLines(const PlayerEntry& entry) {
  Text lines;
  for (const Text* item : {&entry.Item1, &entry.Item2, &entry.Item3}) lines.append(*item).append(texts::kCrLf);
  return lines;
}

// Another user's link in the list's place, or a second name of the file,
// could point the door's appends and the list the caller reads at a file of
// that user's choosing: the list is walked and opened by kDosFileRules,
// which refuse them.
bool AppendPlayerEntry(Kernel& files, const PlayerEntry& entry, Text& why) {
  return AppendToDosFile(files, kPlayerFileAppendName, PlayerEntryLines(entry), why);
}

// A directory the door may not write to leaves no file; the list then reads
// as empty and registration reports that it could not save.
bool EnsurePlayerFile(Kernel& files, Text& why) { return EnsureDosFile(files, kPlayerFileName, why); }

std::optional<Text> PlayerFileExposure(Kernel& files) {
  const std::string path = ResolveDosPath(files, kPlayerFileName);
  return WhyOthersCanRedirect(files, path, LastLink::kFollowedWhenSafe);
}

// An unreadable file (or a directory or another user's link in its place)
// gives no entries.
PlayerList ReadPlayerList(Kernel& files) {
  Text unused;
  EnsurePlayerFile(files, unused);
  std::FILE* file = OpenWalkedDosFileForReading(files, kPlayerFileName);
  if (file == nullptr) return {};
  FileBytes in(file);
  PlayerList list = ReadEntries(in);
  std::fclose(file);
  return list;
}

}  // namespace vorn
