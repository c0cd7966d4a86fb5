// The layers between the door's bytes and the caller's wire, as a short
// list: the terminal kind next to the door, then the character set, then
// the probe's answers, then the line's protocol outermost on the wire. Each
// is there only when its setting asks for it; with none, the line carries
// the door's bytes as they are. The protocol is there from the line's open;
// with a setting left to the probe, the layers ask the caller's terminal
// what it is (Ask), report what they learn, and the terminal kind and the
// character set come only when the line is settled (Settle) on the reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/LineProtocolNames.h"
#include "platform/line/LineLayer.h"
#include "platform/line/LineReport.h"
#include "platform/line/TerminalProbe.h"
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
  bool Unsettled() const { return probes_ && !settled_; }
  // Whether the probe chose (or is to choose) some of the layers.
  bool Probed() const { return probes_ && settled_; }
  // What the layers send to ask the caller's terminal what it is, through
  // the layers outside each, appended to `wire`.
  void Ask(Text& wire);
  // Whether an answer asked for may still come.
  bool AwaitsAnswers() const;
  // What the layers have learned of the caller's terminal.
  LineReport Report() const;
  // The inner layers as the reports so far choose them.
  void Settle();
  // What the line was settled on; empty before.
  const Text& Description() const { return description_; }
  // Whether an LF that follows no CR is the caller's Enter: a VT-style
  // terminal on a line without a protocol sends Enter so.
  bool LoneLineFeedIsEnter() const { return loneLineFeedIsEnter_; }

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

  bool raw_ = true;  // no protocol
  LineDefaults defaults_;
  bool probes_ = false;  // some of the layers are the probe's to choose
  bool settled_ = false;
  Text description_;
  bool loneLineFeedIsEnter_ = false;

  std::vector<std::unique_ptr<LineLayer>> layers_;  // the door's side first
  Text encoded_[2];  // the bytes between two layers on the way out
  Text decoded_[2];  // and on the way in
  Text answers_;
};

}  // namespace vorn
