// Arbitrary bytes from a telnet client through the line's telnet decoder. The
// first byte says where a read cuts the rest: cut or whole, the data and the
// answers are the same; no more data comes out than went in; the answers
// are whole WILL/WONT/DO/DONT commands, one at most per request; and data
// encoded for the wire decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/TelnetProtocol.h"

namespace {

using vorn::TelnetProtocol;
using vorn::Text;
using vorn::TextView;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Decoded {
  Text data;
  Text replies;
};

Decoded DecodeInTwo(TextView first, TextView second) {
  TelnetProtocol telnet;
  telnet.Open();
  Decoded decoded;
  telnet.Decode(first, decoded.data, decoded.replies);
  telnet.Decode(second, decoded.data, decoded.replies);
  return decoded;
}

bool AreNegotiations(TextView replies) {
  if (replies.size() % 3 != 0) return false;
  for (size_t at = 0; at < replies.size(); at += 3) {
    if (static_cast<uint8_t>(replies[at]) != 255 || static_cast<uint8_t>(replies[at + 1]) < 251) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TextView bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (bytes.size() + 1);
  const Decoded whole = DecodeInTwo(bytes, {});
  const Decoded cutInTwo = DecodeInTwo(bytes.substr(0, cut), bytes.substr(cut));
  Require(whole.data == cutInTwo.data && whole.replies == cutInTwo.replies);
  Require(whole.data.size() <= bytes.size() && whole.replies.size() <= bytes.size());
  Require(AreNegotiations(whole.replies));

  Text wire;
  TelnetProtocol().Encode(bytes, wire);
  TelnetProtocol fresh;
  Text back, replies;
  fresh.Decode(wire, back, replies);
  Require(back == bytes && replies.empty());
  return 0;
}
