// The layers between the door's bytes and the caller's wire, as a short
// list: the terminal kind next to the door, then the character set, then
// the probe's answers, then the line's protocol outermost on the wire. Each
// is there only when its setting asks for it; with none, the line carries
// the door's bytes as they are. The protocol is fixed when the line opens;
// with a setting left to the probe, the terminal kind and the character set
// come only when the line is settled (Settle), on what the probe found.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/LineProtocolNames.h"
#include "platform/line/LineLayer.h"
#include "platform/line/TerminalProbe.h"
#include "platform/line/Utf8Charset.h"
#include "platform/line/VtTerminal.h"
#include "platform/Text.h"

namespace vorn {

struct LineLayerChoice {
  std::string protocol;  // a line protocol's name; empty or kRawProtocol for none
  LineDefaults defaults;  // what is unset is the probe's to choose
};

class LineLayers {
 public:
  LineLayers() = default;
  explicit LineLayers(const LineLayerChoice& choice);

  bool Active() const { return !layers_.empty(); }
  bool DecodesEverything() const;

  // Whether the terminal kind and character set wait for the probe.
  bool Unsettled() const { return probe_ != nullptr && !settled_; }
  // Whether the probe chose (or is to choose) some of the layers.
  bool Probed() const { return probe_ != nullptr && settled_; }
  const ProbeFindings& Findings() const { return probe_->Findings(); }
  // The inner layers as the probe's findings so far choose them.
  void Settle();
  // What the line was settled on; empty before.
  const Text& Description() const { return description_; }

  // What goes on the wire before anything else: the protocol's offers, if any.
  Text Open();
  // The door's bytes as they go on the wire, appended to `wire`.
  void Encode(TextView text, Text& wire);
  // Bytes off the wire: the caller's data, and answers to send back.
  void Decode(TextView wire, Text& data, Text& replies);

 private:
  // Through the layers from `first` outward, appended to `wire`.
  void EncodeFrom(size_t first, TextView text, Text& wire);
  void AddInnerLayers(const SettledLine& line);

  bool raw_ = true;  // no protocol: an LF alone is Enter
  LineDefaults defaults_;
  ProbeAnswers* probe_ = nullptr;  // in layers_, when the probe chooses
  bool settled_ = false;
  Text description_;

  std::vector<std::unique_ptr<LineLayer>> layers_;  // the door's side first
  Text encoded_[2];  // the bytes between two layers on the way out
  Text decoded_[2];  // and on the way in
  Text answers_;
};

}  // namespace vorn
