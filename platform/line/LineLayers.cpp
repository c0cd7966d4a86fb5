#include "platform/line/LineLayers.h"

namespace vorn {

void LineLayers::Encode(TextView text, Text& wire) {
  TextView characters = text;
  if (utf8_) {
    between_.clear();
    EncodeCp437AsUtf8(text, between_);
    characters = between_;
  }
  if (telnet_) {
    TelnetProtocol::Encode(characters, wire);
  } else {
    wire.append(characters);
  }
}

void LineLayers::Decode(TextView wire, Text& data, Text& replies) {
  Text& characters = utf8_ ? between_ : data;
  if (utf8_) between_.clear();
  if (telnet_) {
    telnetProtocol_.Decode(wire, characters, replies);
  } else {
    characters.append(wire);
  }
  if (utf8_) utf8Decoder_.Decode(between_, data);
}

}  // namespace vorn
