#include "platform/line/LineLayers.h"

#include <algorithm>
#include <iterator>

#include "platform/line/LineProtocols.h"
#include "platform/line/Utf8Charset.h"
#include "platform/line/VtTerminal.h"

namespace vorn {

LineLayers::LineLayers(const LineLayerChoice& choice) : defaults_(choice.defaults) {
  const LineProtocol* protocol = FindLineProtocol(choice.protocol);
  raw_ = protocol == nullptr || protocol->make == nullptr;
  probes_ = defaults_.Probes();
  if (probes_) layers_.push_back(std::make_unique<ProbeAnswers>());
  if (!raw_) layers_.push_back(protocol->make());
  if (!probes_) AddInnerLayers(ChooseLayers(defaults_, {}));
}

// The outermost first: a client reads the protocol's requests before the probe.
void LineLayers::Ask(Text& wire) {
  for (size_t i = layers_.size(); i-- > 0;) {
    const Text question = layers_[i]->Ask();
    if (!question.empty()) EncodeFrom(i + 1, question, wire);
  }
}

bool LineLayers::AwaitsAnswers() const {
  return std::any_of(layers_.begin(), layers_.end(), [](const auto& layer) { return layer->AwaitsAnswers(); });
}

LineReport LineLayers::Report() const {
  LineReport report;
  for (const auto& layer : layers_) layer->Report(report);
  return report;
}

void LineLayers::Settle() {
  if (!Unsettled()) return;
  for (const auto& layer : layers_) layer->StopAwaiting();
  settled_ = true;
  AddInnerLayers(ChooseLayers(defaults_, Report()));
}

// The terminal kind next to the door, then the character set, before the
// layers already there.
void LineLayers::AddInnerLayers(const SettledLine& line) {
  std::vector<std::unique_ptr<LineLayer>> inner;
  if (line.terminal == LineTerminal::kVt) inner.push_back(std::make_unique<VtTerminal>());
  if (line.charset == LineCharset::kUtf8 || line.input == LineInput::kAuto) {
    inner.push_back(std::make_unique<CharsetLayer>(line.charset, line.input));
  }
  layers_.insert(layers_.begin(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
  description_ = DescribeLine(line);
  loneLineFeedIsEnter_ = raw_ && line.terminal == LineTerminal::kVt;
}

// While the probe's answers are awaited, a flush of the caller's keys must
// not throw an answer away with them.
bool LineLayers::DecodesEverything() const {
  return Unsettled() ||
         std::any_of(layers_.begin(), layers_.end(), [](const auto& layer) { return layer->DecodesEverything(); });
}

Text LineLayers::Open() {
  Text wire;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const Text opening = layers_[i]->Open();
    if (!opening.empty()) EncodeFrom(i + 1, opening, wire);
  }
  return wire;
}

void LineLayers::Encode(TextView text, Text& wire) { EncodeFrom(0, text, wire); }

void LineLayers::EncodeFrom(size_t first, TextView text, Text& wire) {
  TextView inner = text;
  for (size_t i = first; i < layers_.size(); ++i) {
    const bool outermost = i + 1 == layers_.size();
    // `inner` may still view the buffer filled last, so neighbouring layers must use different
    // ones: with three layers, 0 fills encoded_[0], 1 reads it and fills encoded_[1], and 2
    // appends to `wire`.
    Text& outer = outermost ? wire : encoded_[i % 2];
    if (!outermost) outer.clear();
    layers_[i]->Encode(inner, outer);
    inner = outer;
  }
  if (first >= layers_.size()) wire.append(text);
}

// Inward from the wire; a layer's answers go out through the layers outside it.
void LineLayers::Decode(TextView wire, Text& data, Text& replies) {
  TextView outer = wire;
  for (size_t i = layers_.size(); i-- > 0;) {
    Text& inner = i == 0 ? data : decoded_[i % 2];
    if (i != 0) inner.clear();
    answers_.clear();
    layers_[i]->Decode(outer, inner, answers_);
    // This works in encoded_, so the views into decoded_ stay valid.
    if (!answers_.empty()) EncodeFrom(i + 1, answers_, replies);
    outer = inner;
  }
  if (layers_.empty()) data.append(wire);
}

}  // namespace vorn
