// One layer of the caller's line, between the door's side (inside) and the
// wire (outside): a protocol, the character set or the terminal kind. Pure,
// no I/O: the serial kit reads and writes, a layer only translates, and
// keeps across calls whatever a read or a write cut in two. A layer may
// also ask the caller's terminal what it is, and reports what it learned to
// the line's stack, which settles its other layers on that.
#pragma once

#include "platform/line/LineReport.h"
#include "platform/Text.h"

namespace vorn {

class LineLayer {
 public:
  virtual ~LineLayer() = default;

  // What the layer sends before anything else (a protocol's offers).
  virtual Text Open() { return {}; }
  // Bytes from the inside as they go outward, appended to `out`.
  virtual void Encode(TextView inner, Text& out) = 0;
  // Bytes from the outside: what goes on inward appended to `inner`, answers
  // for the far end appended to `replies` (in this layer's outer form).
  virtual void Decode(TextView outer, Text& inner, Text& replies) = 0;
  // True when input must pass Decode even when it is thrown away, so that a
  // protocol's command is never cut in two by a flush.
  virtual bool DecodesEverything() const { return false; }

  // What the layer sends to ask the caller's terminal about itself, on a
  // line whose layers are left to the answers (in this layer's outer form).
  virtual Text Ask() { return {}; }
  // Whether an answer it asked for may still come.
  virtual bool AwaitsAnswers() const { return false; }
  // The line is settled: answers are no longer waited for.
  virtual void StopAwaiting() {}
  // What the layer has learned of the caller's terminal, into `report`.
  virtual void Report(LineReport& /*report*/) const {}
};

}  // namespace vorn
