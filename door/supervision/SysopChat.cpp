// The chat loop. Each turn polls (carrier, hot keys: the shell, the time keys
// and the exits stay live, Alt-C is off while setting 16 is 1), then takes
// one key: the sysop's first, else the caller's. A simple line discipline
// handles CR and BS (DEL too, which many terminals send for Backspace) on the
// shared line and wraps at the last blank before column 80. An idle turn
// still prints the empty text, so the clock is checked on every turn, and
// then sleeps like the idle pass of a key wait, until either side types or
// the clock next changes, so a chat waiting for either side costs no CPU.
#include "door/supervision/SysopChat.h"

#include <utility>

#include "door/core/OutputPath.h"
#include "door/supervision/CallPlace.h"
#include "door/supervision/IdleWait.h"
#include "door/supervision/PollEvents.h"
#include "door/core/DoorTables.h"
#include "door/terminal/CallerKeys.h"
#include "door/terminal/KeyInput.h"

namespace vorn {
namespace {


constexpr size_t kLineWidth = 80;
constexpr char kCarriageReturn = '\r';
constexpr char kBackspace = '\b';
constexpr char kDelete = '\x7f';  // what many terminals send for Backspace
constexpr char kEscape = '\x1b';
constexpr int kNoKey = -1;  // below every byte value 0..255

enum class Side { kNone, kSysop, kCaller };

struct ChatState {
  Text line;  // typed by either side since the last line break
  Side lastSide = Side::kNone;
};

struct TurnKey {
  Key key;
  Side side = Side::kNone;
};

// While Alt is held no local key is taken, so it stays for the hot keys of
// the next poll. The caller's character is read only in a turn the sysop
// left free: one sent while the sysop types waits in the serial kit for a
// later turn (or for the key wait after the chat) instead of being lost.
TurnKey TakeTurnKey(DoorState& door) {
  if (door.machine.AltKeyState() != 0) {
    Key sysopKey = ReadLocalKey(door);
    if (!sysopKey.empty()) return {std::move(sysopKey), Side::kSysop};
  }
  Key callerKey = ReadCallerKey(door);
  if (!callerKey.empty()) return {std::move(callerKey), Side::kCaller};
  return {};
}

void PassTypingTo(DoorState& door, ChatState& chat, Side side) {
  if (side == Side::kNone || side == chat.lastSide) return;
  PrintText(door, door.messages[side == Side::kSysop ? slot::kChatSysopTurn : slot::kChatCallerTurn]);
  chat.lastSide = side;
}

// On the 80th character the line wraps at its last blank: the part of the
// last word already shown (79 characters are on screen) is wiped and the
// whole word starts the new line. A line without a blank starts afresh and
// the terminals wrap by themselves.
void AddToLine(DoorState& door, Text& line, const Key& key) {
  line += key;
  if (line.size() < kLineWidth) {
    PrintText(door, key);
    return;
  }
  const size_t blank = line.rfind(' ');
  if (blank == Text::npos) {
    line.clear();
    PrintText(door, key);
    return;
  }
  const auto blankPosition = static_cast<int16_t>(blank + 1);
  SendBackspaces(door, static_cast<int16_t>(kLineWidth - 1 - blankPosition));
  SendNewLines(door, 1);
  line.erase(0, blank + 1);
  PrintText(door, line);
}

void RemoveLastCharacter(DoorState& door, Text& line) {
  if (line.empty()) return;
  line.pop_back();
  SendBackspaces(door, 1);
}

// One turn; false when the sysop ends the chat.
bool RunChatTurn(DoorState& door, ChatState& chat) {
  PollEvents(door);
  const TurnKey turn = TakeTurnKey(door);
  PassTypingTo(door, chat, turn.side);
  if (turn.key.size() > 1) return true;  // the sysop's cursor and function keys are dropped
  switch (turn.key.empty() ? kNoKey : static_cast<unsigned char>(turn.key[0])) {
    case kCarriageReturn:
      chat.line.clear();
      SendNewLines(door, 1);
      return true;
    case kBackspace:
    case kDelete:
      RemoveLastCharacter(door, chat.line);
      return true;
    case kEscape:
      return turn.side != Side::kSysop;  // the caller's ESC is ignored and not shown
    default:
      AddToLine(door, chat.line, turn.key);  // an idle turn adds and prints the empty key
      if (turn.key.empty() && door.settings[setting::kIdleRelease] == 1) {
        IdleWait(door).UntilClockChange().Sleep();
      }
      return true;
  }
}

}  // namespace

void SysopChat(DoorState& door) {
  door.settings[setting::kChatRunning] = 1;
  const CallPlace before = door.Place;
  EnterPlace(door, CallPlace::kChat);
  ChatState chat;
  PrintLine(door, door.messages[slot::kChatOpening]);
  PrintLocal(door, door.messages[slot::kChatReminder]);
  PrintLine(door, door.messages[slot::kChatGreeting]);
  FlushInput(door);
  while (RunChatTurn(door, chat)) {
  }
  PrintLine(door, door.messages[slot::kChatClosing]);
  EnterPlace(door, before);
  door.settings[setting::kChatRunning] = 0;
  door.settings[setting::kSessionDone] = 1;
}

}  // namespace vorn
