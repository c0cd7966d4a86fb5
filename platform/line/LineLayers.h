// The layers between the door's bytes and the caller's wire: the character
// set next to the door, telnet outermost on the wire. Pure: the serial kit
// reads and writes, this only translates. With neither layer on, nothing is
// translated and the line carries the door's bytes as they are.
#pragma once

#include "platform/line/TelnetProtocol.h"
#include "platform/Text.h"
#include "platform/line/Utf8Charset.h"

namespace vorn {

enum class LineCharset { kCp437, kUtf8 };

class LineLayers {
 public:
  LineLayers() = default;
  LineLayers(bool telnet, LineCharset charset) : telnet_(telnet), utf8_(charset == LineCharset::kUtf8) {}

  bool Active() const { return telnet_ || utf8_; }
  bool Telnet() const { return telnet_; }

  // What goes on the wire before anything else: the telnet offers, if any.
  Text Open() { return telnet_ ? telnetProtocol_.Open() : Text(); }
  // The door's bytes as they go on the wire, appended to `wire`.
  void Encode(TextView text, Text& wire);
  // Bytes off the wire: the caller's data, and answers to send back.
  void Decode(TextView wire, Text& data, Text& replies);

 private:
  bool telnet_ = false;
  bool utf8_ = false;
  TelnetProtocol telnetProtocol_;
  Utf8Decoder utf8Decoder_;
  Text between_;  // the bytes between the two layers
};

}  // namespace vorn
