// door/core/: the door library's tables, its state record, start-up and the
// output path.
//
// The constant texts of the door library: control characters and the ANSI
// codes that the terminal codes are built from.
#pragma once

#include <array>
#include <string_view>

namespace vorn::texts {

inline constexpr std::string_view kBell = "\a";
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kFormFeed = "\f";
inline constexpr std::string_view kBackspace = "\b";
inline constexpr std::string_view kRubOut = "\b \b";  // BS SP BS: wipes the character left of the cursor
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kAnsiReset = "\x1b[0m";
inline constexpr std::string_view kAnsiBright = "\x1b[1m";

// The ANSI colour table, indexed by PC colour number 0-7.
inline constexpr std::array<std::string_view, 8> kAnsiForeground = {
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
inline constexpr std::array<std::string_view, 8> kAnsiBackground = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

}  // namespace vorn::texts
