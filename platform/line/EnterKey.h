// The caller's Enter, one CR however the terminal sends it: CR, CR LF, CR
// NUL (a telnet client's), and a lone LF where the line takes that for
// Enter (a VT-style terminal on a line without telnet, as a raw TCP client
// sends it). The LF or NUL straight after a CR goes with it when it comes
// with the CR or within kEnterTailMicros of it, so an LF the caller types
// later is a key; an LF after a CR is never a lone one. The one place the
// caller's Enter is put together, inside the key assembly on every line;
// pure, told the time. A flush of the caller's keys leaves it be, so a CR
// thrown away still takes its late LF with it.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace vorn {

// How long after a CR its LF or NUL still belongs to it: long after a
// terminal's CR LF has arrived, short of a key typed after Enter.
inline constexpr int64_t kEnterTailMicros = 100'000;

class EnterKey {
 public:
  void SetLoneLineFeedIsEnter(bool isEnter) { loneLineFeedIsEnter_ = isEnter; }
  // Bytes that came at `nowMicros`, with each Enter one CR, appended to `keys`.
  void Take(TextView bytes, int64_t nowMicros, Text& keys);

 private:
  bool loneLineFeedIsEnter_ = false;
  bool afterCr_ = false;
  int64_t crAt_ = 0;
};

}  // namespace vorn
