// One layer of the caller's line, between the door's side (inside) and the
// wire (outside): a protocol, the character set or the terminal kind. Pure,
// no I/O: the serial kit reads and writes, a layer only translates, and
// keeps across calls whatever a read or a write cut in two.
#pragma once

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
};

}  // namespace vorn
