/*
 * Translates both ways between the board and its page: call lists become JSON built by hand, a
 * screen becomes a fixed-size packed message, and a page's text becomes a command. Typed text runs
 * through a UTF-8 decoder, named keys through two tables. No state is kept between calls, so each
 * message stands on its own. A command that fits no form comes back as nullopt, which
 * BoardLivePage::Take drops without a reply.
 */
#include "app/BoardMessages.h"

#include <array>
#include <cstdio>

#include "app/WhoClient.h"
#include "platform/ScanCodes.h"
#include "platform/line/Cp437Glyphs.h"
#include "platform/line/Utf8Decoder.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

// Hot keys carry a negated scan code with the flag true; plain characters carry their positive
// code with it false.
struct NamedKey {
  std::string_view name;
  attach::KeyMessage key;
};

// The sysop's hot keys the page offers: chat, time, hang-up, return. Alt-J
// (the shell) is not among them.
constexpr std::array<NamedKey, 5> kHotKeys = {{
    {"chat", {-scan::kAltC, true}},
    {"more", {-scan::kAltEquals, true}},
    {"less", {-scan::kAltMinus, true}},
    {"hangup", {-scan::kAltH, true}},
    {"return", {-scan::kAltR, true}},
}};
// TypedKeys drops code points below 0x20, so a carriage return inside "type" text is lost and
// Enter has to come through this table.
constexpr std::array<NamedKey, 3> kEditKeys = {{
    {"enter", {13, false}},
    {"backspace", {8, false}},
    {"escape", {27, false}},
}};

template <size_t N>
std::optional<attach::KeyMessage> KeyNamed(const std::array<NamedKey, N>& table, std::string_view name) {
  // The match is exact, case included: "Chat" finds nothing.
  for (const NamedKey& entry : table) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

// Each character the CP437 byte it stands for; one that stands for none
// (a control glyph, a character CP437 lacks) is left out.
std::vector<attach::KeyMessage> TypedKeys(std::string_view utf8) {
  std::vector<attach::KeyMessage> keys;
  // Local to the call, so a UTF-8 sequence cut off at the end of one message is not continued by
  // the next.
  Utf8Decoder decoder;
  for (const char byte : utf8) {
    decoder.Feed(
        static_cast<uint8_t>(byte),
        [&](char32_t codePoint) {
          // The tab in "a\tb" stops here, before TypedCp437 is asked about it.
          if (codePoint < 0x20 || codePoint == 0x7F) return;
          if (const auto cp437 = TypedCp437(codePoint)) keys.push_back({static_cast<int16_t>(*cp437), false});
        },
        [](TextView) {});
  }
  return keys;
}

// The value goes in as it stands, so it must already be JSON: a JsonString result, a number or a
// built array.
std::string JsonField(std::string_view name, std::string_view jsonValue) {
  return JsonString(name) + ":" + std::string(jsonValue);
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test below 0x20
    // and be escaped as a control character. Unsigned, it is copied through, so the output is
    // UTF-8 if the input is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string NodesMessage(const std::vector<ListedCall>& calls, std::string_view picked, std::string_view notice) {
  std::string nodes;
  for (const auto& [id, call] : calls) {
    // Each object starts with a brace, so after the first call the string is never empty; no calls
    // at all give "nodes":[].
    if (!nodes.empty()) nodes += ",";
    nodes += "{" + JsonField("id", JsonString(ShownForSysop(id))) + "," +
             JsonField("node", JsonString(ShownForSysop(call.node))) + "," +
             JsonField("caller", JsonString(ShownForSysop(call.caller))) + "," +
             JsonField("place", JsonString(PlaceName(call.place))) + "," +
             JsonField("left", std::to_string(call.minutesLeft)) + "," +
             JsonField("on", std::to_string(call.minutesOn)) + "," +
             JsonField("idle", std::to_string(call.minutesIdle)) + "," +
             JsonField("watchers", std::to_string(call.watchers)) + "," +
             JsonField("terminal", JsonString(ShownForSysop(call.terminal))) + "}";
  }
  // The picked id goes through ShownForSysop just as the listed ids do, so the page can find its
  // call by comparing the two.
  return "{" + JsonField("nodes", "[" + nodes + "]") + "," + JsonField("picked", JsonString(ShownForSysop(picked))) +
         "," + JsonField("notice", JsonString(ShownWhole(notice))) + "}";
}

Text ScreenMessage(const attach::ScreenModel& screen) {
  Text message;
  message.reserve(kScreenMessageBytes);
  message += static_cast<char>(kScreenMessage);
  message += static_cast<char>(screen.cursorRow);
  message += static_cast<char>(screen.cursorColumn);
  // Screen memory holds two bytes a cell, glyph then attribute; the message holds three after its
  // 3-byte head. Cell 81 is read from bytes 162 and 163 and written from offset 3 + 243 = 246.
  for (int cell = 0; cell < attach::kCellCount; ++cell) {
    const char32_t glyph = Cp437Glyph(screen.video.bytes[static_cast<size_t>(cell) * 2]);
    // Only the low 16 bits of the glyph are sent: the full block, U+2588, goes as 0x88, 0x25.
    message += static_cast<char>(glyph & 0xFF);
    message += static_cast<char>((glyph >> 8) & 0xFF);
    message += static_cast<char>(screen.video.bytes[static_cast<size_t>(cell) * 2 + 1]);
  }
  return message;
}

std::optional<PageCommand> ParsePageCommand(std::string_view message) {
  if (message.size() > kLongestPageCommand) return std::nullopt;
  // Only the first blank separates; later ones belong to the argument, so "type a b" types the
  // blank too. A word with no blank after it is refused.
  const size_t blank = message.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view word = message.substr(0, blank);
  const std::string_view argument = message.substr(blank + 1);
  if (word == "pick") {
    if (argument.empty() || argument.size() > attach::kMaxListingText) return std::nullopt;
    return PageCommand{PageCommand::Kind::kPick, std::string(argument), {}};  // matched against the listed ids alone
  }
  // An unknown name leaves this empty, and the command falls through to the nullopt at the end.
  std::optional<attach::KeyMessage> key;
  if (word == "hot") key = KeyNamed(kHotKeys, argument);
  if (word == "key") key = KeyNamed(kEditKeys, argument);
  if (key) return PageCommand{PageCommand::Kind::kKeys, {}, {*key}};
  if (word == "type") {
    auto keys = TypedKeys(argument);
    // Text that yields no key is no command, so a kKeys command holds at least one key.
    if (!keys.empty()) return PageCommand{PageCommand::Kind::kKeys, {}, std::move(keys)};
  }
  return std::nullopt;
}

}  // namespace vorn
