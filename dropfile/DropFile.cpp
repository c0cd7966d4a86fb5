// The drop-file reader's entry: the local defaults, the file found by DOS
// rules, read only as far as its kind's table goes with every line bounded,
// and the caller's data taken from it by that kind's reader.
#include "dropfile/DropFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "dropfile/DropFileLines.h"
#include "dropfile/DropFileTables.h"
#include "platform/DosFiles.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

// Far past any drop file a BBS writes, lines of 4 KiB included: a file of a
// gigabyte without a line end is not read to its end.
constexpr size_t kMostDropFileBytesRead = 1 << 20;

CallerInfo LocalDefaults() { return {"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "180"}; }

// Takes a file's bytes as a line format's reader needs them: the lines up
// to the last one the format reads, each cut at kLongestDropFileLine bytes
// and followed by its end as found. The rest of a longer line is passed over
// up to its end, so the lines after it stay where they are. A CR LF split
// between two blocks is still one end.
class BoundedLines {
 public:
  explicit BoundedLines(size_t lines) : linesWanted_(lines) {}

  bool Done() const { return linesTaken_ >= linesWanted_; }
  Text& Contents() { return contents_; }

  void Take(TextView block) {
    while (!block.empty() && !Done()) {
      if (afterCr_ && block.front() == '\n') {
        contents_ += '\n';  // the LF that ends the line with its CR
        block.remove_prefix(1);
      }
      afterCr_ = false;
      const size_t end = block.find_first_of(kDropFileLineEnds);
      const TextView text = block.substr(0, end);
      contents_.append(text.substr(0, kLongestDropFileLine - lineLength_));
      lineLength_ = std::min(kLongestDropFileLine, lineLength_ + text.size());
      if (end == TextView::npos) return;
      contents_ += block[end];
      ++linesTaken_;
      lineLength_ = 0;
      afterCr_ = block[end] == '\r';
      block.remove_prefix(end + 1);
    }
  }

 private:
  size_t linesWanted_;
  size_t linesTaken_ = 0;
  size_t lineLength_ = 0;
  bool afterCr_ = false;
  Text contents_;
};

// The file's bytes as far as the format reads: the raw record's bytes, or
// the bounded lines, from no more than kMostDropFileBytesRead of the file;
// nothing on a read error.
std::optional<Text> ReadFormatBytes(std::FILE* file, const DropFileFormat& format) {
  std::array<char, 4096> block;
  Text record;
  BoundedLines lines(format.lines);
  for (size_t read = 0; read < kMostDropFileBytesRead && (format.bytes > 0 ? record.size() < format.bytes : !lines.Done());) {
    const size_t wanted = format.bytes > 0 ? std::min(block.size(), format.bytes - record.size()) : block.size();
    const size_t count = std::fread(block.data(), 1, wanted, file);
    if (count == 0) break;
    read += count;
    if (format.bytes > 0) {
      record.append(block.data(), count);
    } else {
      lines.Take(TextView(block.data(), count));
    }
  }
  if (std::ferror(file)) return std::nullopt;
  return format.bytes > 0 ? record : std::move(lines.Contents());
}

}  // namespace

CallerInfo ParseDropFile(DropFileKind kind, TextView contents) {
  if (kind == kLocalDropFile) return LocalDefaults();
  const DropFileFormat* format = FormatOf(kind);
  if (format == nullptr) return {};
  CallerInfo caller = format->read(contents);
  caller.UserName = ProperName(caller.UserName);
  return caller;
}

// A file that exists but cannot be opened or read fails like a missing one:
// empty fields would start a call for a caller the door knows nothing of.
std::optional<CallerInfo> ReadDropFile(Kernel& files, TextView path) {
  if (path.empty()) return LocalDefaults();
  if (FileExists(files, path) == 0) return std::nullopt;
  const DropFileFormat* format = FormatNamedBy(path);
  if (format == nullptr) return std::nullopt;
  std::FILE* file = OpenDosFileForReading(files, path);
  if (file == nullptr) return std::nullopt;
  const std::optional<Text> contents = ReadFormatBytes(file, *format);
  std::fclose(file);
  if (!contents) return std::nullopt;
  return ParseDropFile(format->kind, *contents);
}

}  // namespace vorn
