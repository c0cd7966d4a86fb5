// The PCBOARD drop file: a fixed record of raw bytes, of which the first 127
// count and only five fields are read. Positions count from 1. A record cut
// short gives what its bytes hold: a field past the end is empty, one cut
// through keeps the bytes present.
#include "dropfile/DropFileTables.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

constexpr size_t kGraphicsPosition = 12;
constexpr size_t kBaudPosition = 19;
constexpr size_t kBaudWidth = 5;
constexpr size_t kNamePosition = 85;
constexpr size_t kNameWidth = 25;
constexpr size_t kMinutesPosition = 110;  // the low byte only; 111 is not read
constexpr size_t kPortPosition = 126;

// The bytes of a field, as many as the record holds.
TextView Field(TextView record, size_t position, size_t width) {
  if (record.size() < position) return {};
  return record.substr(position - 1, width);
}

Text WithoutTrailingBlanks(TextView field) {
  const size_t last = field.find_last_not_of(' ');
  return Text(field.substr(0, last == TextView::npos ? 0 : last + 1));
}

}  // namespace

CallerInfo ReadPcBoard(TextView contents) {
  const TextView record = contents.substr(0, kPcBoardRecordBytes);
  CallerInfo caller;
  if (Field(record, kGraphicsPosition, 1) == "Y") caller.GraphicsText.push_back('1');
  caller.BaudText = WithoutTrailingBlanks(Field(record, kBaudPosition, kBaudWidth));
  caller.UserName = WithoutTrailingBlanks(Field(record, kNamePosition, kNameWidth));
  const TextView minutes = Field(record, kMinutesPosition, 1);
  if (!minutes.empty()) caller.MinutesText = NumText(static_cast<unsigned char>(minutes[0]));
  caller.PortText = Text(Field(record, kPortPosition, 1));
  return caller;
}

}  // namespace vorn
