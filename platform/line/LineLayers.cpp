/*
 * Builds the chosen layers and passes bytes through them, outward in list order and inward in
 * reverse. Encode, Open and Decode's answers share EncodeFrom, which starts at a given layer, so
 * that what a layer itself sends passes the ones outside it and no others.
 */
#include "platform/line/LineLayers.h"

#include <algorithm>

#include "platform/line/LineProtocols.h"
#include "platform/line/Utf8Charset.h"
#include "platform/line/VtTerminal.h"

namespace vorn {

LineLayers::LineLayers(const LineLayerChoice& choice) {
  const LineProtocol* protocol = FindLineProtocol(choice.protocol);
  // An unknown protocol name counts as raw here, so the line then gets no protocol layer.
  const bool raw = protocol == nullptr || protocol->make == nullptr;
  if (choice.terminal == LineTerminal::kVt) layers_.push_back(std::make_unique<VtTerminal>(raw));
  if (choice.charset == LineCharset::kUtf8 || choice.input == LineInput::kAuto) {
    layers_.push_back(std::make_unique<CharsetLayer>(choice.charset, choice.input));
  }
  if (!raw) layers_.push_back(protocol->make());
}

bool LineLayers::DecodesEverything() const {
  return std::any_of(layers_.begin(), layers_.end(), [](const auto& layer) { return layer->DecodesEverything(); });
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
