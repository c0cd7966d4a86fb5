/*
 * Renders a scripted call as printable text and derives shorter scripts from it. The script-level
 * description prints the start settings, then numbers the events, and those numbers are the
 * positions that Keeping accepts. Piecewise input is split by PiecesOf, which the description also
 * uses, so the text shows the same cuts the function returns. Nothing here changes the script
 * passed in.
 */
#include "tests/sim/CallScript.h"

namespace vorn::sim {
namespace {

std::string Escaped(TextView bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string shown;
  // The unsigned type keeps bytes above 127 positive; as negative values they would index outside
  // kHex.
  for (unsigned char c : bytes) {
    // Quotes and backslashes go out as hex too, so a quote becomes \x22 and can't be mistaken for
    // the closing one.
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      shown += static_cast<char>(c);
    } else {
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  return '"' + shown + '"';
}

std::string EscapedPieces(const CallEvent& event) {
  std::string shown;
  // Escaped returns at least its two quotes, so even an empty first piece leaves shown non-empty
  // and the separator still follows.
  for (const std::string& piece : PiecesOf(event)) shown += (shown.empty() ? "" : " | ") + Escaped(piece);
  return shown;
}

std::string KeyName(const CallEvent& event) {
  // Alt is tested first because its scan codes are stored negative as well: -30 with alt gives
  // "Alt scan 30", without it "extended scan 30".
  if (event.alt) return "Alt scan " + std::to_string(-event.value);
  if (event.value < 0) return "extended scan " + std::to_string(-event.value);
  return "key " + std::to_string(event.value);
}

std::string Describe(const CallEvent& event) {
  const std::string value = std::to_string(event.value);
  switch (event.kind) {
    case EventKind::kCallerBytes:
      return "caller sends " + Escaped(event.bytes) + (event.value > 0 ? " after " + value + " ticks" : "");
    case EventKind::kCallerPieces: return "caller sends in pieces " + EscapedPieces(event);
    case EventKind::kSysopKey: return "sysop presses " + KeyName(event);
    case EventKind::kWatcherKey: return "watcher presses " + KeyName(event);
    case EventKind::kWatcherJoins: return "a watcher attaches";
    case EventKind::kWatchersLeave: return "nobody watches any more";
    case EventKind::kWait: return "nothing for " + value + " ticks";
    case EventKind::kToMidnight: return "nothing until " + value + " ticks before midnight";
    case EventKind::kCarrierLoss: return "the caller hangs up";
    case EventKind::kSignal: return std::string("signal ") + (event.value == 0 ? "SIGTERM" : event.value == 1 ? "SIGINT" : "SIGHUP");
    case EventKind::kPlayersMissing: return "PLAYERS.LST removed";
    case EventKind::kPlayersUnwritable: return "PLAYERS.LST replaced by a directory";
    case EventKind::kDiskFull: return "the disk fills after " + value + " more bytes";
    case EventKind::kOtherNodeEntry: return "another node appends " + Escaped(event.bytes);
    case EventKind::kShellEnds: return "the sysop leaves the shell";
  }
  return "?";
}

}  // namespace

// Reads value as a bit mask: bit n set means a cut after byte n. "abcd" with value 5 (bits 0 and
// 2) gives "a", "bc", "d". Empty bytes yield one empty piece.
std::vector<std::string> PiecesOf(const CallEvent& event) {
  std::vector<std::string> pieces(1);
  for (size_t at = 0; at < event.bytes.size(); ++at) {
    pieces.back() += event.bytes[at];
    // The bound is checked before the shift, since shifting 32 bits by 32 or more is undefined;
    // bytes from index 31 on stay in one piece.
    const bool cut = at < 31 && (static_cast<uint32_t>(event.value) >> at & 1) != 0;
    // A cut after the last byte is ignored, which avoids an empty trailing piece.
    if (cut && at + 1 < event.bytes.size()) pieces.emplace_back();
  }
  return pieces;
}

std::string Describe(const CallScript& script) {
  std::string text = "  starts " + std::to_string(script.startAfter) + " ticks on; drop file ";
  if (script.dropFileName.empty()) {
    text += "none (local mode)";
  } else {
    // A name without contents prints as absent, distinct from an empty file, which prints as "".
    text += script.dropFileName + (script.dropFile ? " " + Escaped(*script.dropFile) : " (absent)");
  }
  text += std::string("\n  line: ") + (script.telnet ? "telnet " : "") + (script.utf8 ? "utf8" : "cp437") +
          (script.autoInput ? " input auto" : "") + (script.vt ? " vt" : "") +
          (script.host == HostStart::kCallerOnTerminal ? ", the door on the caller's terminal" : "") +
          (script.watched ? "" : ", nobody watching") + "; timer slack seed " + std::to_string(script.timerSlackSeed) +
          "\n";
  for (size_t i = 0; i < script.events.size(); ++i) {
    text += "  " + std::to_string(i) + ": " + Describe(script.events[i]) + "\n";
  }
  return text;
}

// Copies the whole script first so every setting survives, then refills the events in the order of
// positions. Repeated positions repeat the event; out-of-range ones are skipped.
CallScript Keeping(const CallScript& script, const std::vector<size_t>& positions) {
  CallScript kept = script;
  kept.events.clear();
  for (size_t position : positions) {
    if (position < script.events.size()) kept.events.push_back(script.events[position]);
  }
  return kept;
}

}  // namespace vorn::sim
