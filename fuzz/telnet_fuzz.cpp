// Arbitrary bytes from a telnet client through the line's telnet decoder,
// once as on a line whose settings are all set and once asked for the
// terminal's type and window size. The first byte says where a read cuts
// the rest: cut or whole, the data, the answers and what is reported are
// the same; no more data comes out than went in; the answers are whole
// WILL/WONT/DO/DONT commands, one at most per request, and asked, a request
// for the terminal's name after a DO TTYPE; a name reported is at most 40
// name characters in lower case, a window has both sides from 1 to 999; and
// data encoded for the wire decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/TelnetProtocol.h"

namespace {

using vorn::LineReport;
using vorn::TelnetProtocol;
using vorn::Text;
using vorn::TextView;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Decoded {
  Text data;
  Text replies;
  LineReport report;
};

const Text kNameRequest = "\xff\xfa\x18\x01\xff\xf0";

Decoded DecodeInTwo(TextView first, TextView second, bool asked) {
  TelnetProtocol telnet;
  telnet.Open();
  if (asked) telnet.Ask();
  Decoded decoded;
  telnet.Decode(first, decoded.data, decoded.replies);
  telnet.Decode(second, decoded.data, decoded.replies);
  telnet.Report(decoded.report);
  return decoded;
}

bool AreAnswers(TextView replies, bool asked) {
  for (size_t at = 0; at < replies.size();) {
    if (asked && replies.substr(at).starts_with(kNameRequest)) {
      at += kNameRequest.size();
      continue;
    }
    if (replies.size() - at < 3 || static_cast<uint8_t>(replies[at]) != 255 ||
        static_cast<uint8_t>(replies[at + 1]) < 251) {
      return false;
    }
    at += 3;
  }
  return true;
}

bool IsReportedName(TextView name) {
  if (name.size() > 40) return false;
  for (const char c : name) {
    const bool lowerOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!lowerOrDigit && c != '-' && c != '_' && c != '.' && c != '+' && c != '/') return false;
  }
  return true;
}

bool SameReport(const LineReport& a, const LineReport& b) {
  const bool sameWindow = a.window.has_value() == b.window.has_value() &&
                          (!a.window || (a.window->row == b.window->row && a.window->column == b.window->column));
  return a.terminalType == b.terminalType && sameWindow;
}

void CheckDecoding(TextView bytes, size_t cut, bool asked) {
  const Decoded whole = DecodeInTwo(bytes, {}, asked);
  const Decoded cutInTwo = DecodeInTwo(bytes.substr(0, cut), bytes.substr(cut), asked);
  Require(whole.data == cutInTwo.data && whole.replies == cutInTwo.replies);
  Require(SameReport(whole.report, cutInTwo.report));
  Require(whole.data.size() <= bytes.size() && whole.replies.size() <= (asked ? 3 : 1) * bytes.size());
  Require(AreAnswers(whole.replies, asked));
  Require(IsReportedName(whole.report.terminalType));
  if (const auto& window = whole.report.window) {
    Require(window->row >= 1 && window->row <= 999 && window->column >= 1 && window->column <= 999);
  }
  if (!asked) Require(whole.report.terminalType.empty() && !whole.report.window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TextView bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (bytes.size() + 1);
  CheckDecoding(bytes, cut, false);
  CheckDecoding(bytes, cut, true);

  Text wire;
  TelnetProtocol().Encode(bytes, wire);
  TelnetProtocol fresh;
  Text back, replies;
  fresh.Decode(wire, back, replies);
  Require(back == bytes && replies.empty());
  return 0;
}
