// What both call runs check of PLAYERS.LST and how they show bytes in a
// failure: the bytes a call added must be whole entries, three CR LF lines
// without control codes each.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Text.h"

namespace vorn::sim {

// The first 160 bytes, printable ASCII as it is and the rest as \xNN.
std::string Shown(TextView bytes);

// Whether `added` is whole entries; their count in `entries`, or why not in `why`.
bool IsWholeEntries(TextView added, size_t& entries, std::string& why);

}  // namespace vorn::sim
