// Texts are counted byte strings in code page 437: any byte value may occur,
// nothing is terminated, translated or assumed to be UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

using Text = std::string;
using TextView = std::string_view;

}  // namespace vorn
