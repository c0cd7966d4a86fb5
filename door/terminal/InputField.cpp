// The one-line field editor: a bar in the field colours, typed characters
// echoed into it, ESC and BS (or DEL, which many terminals send for
// Backspace) wiping, and the colour in force on entry put back at CR. No
// other control code is stored or echoed: a typed text goes into
// PLAYERS.LST and before every later caller, and a control code there is
// corrupted data. A caller's cursor or editing key that arrives whole (ESC
// and its sequence together, as terminals send it) is one key: Left and
// Delete rub out like BS, the others do nothing, and none of its bytes is
// stored. An ESC on its own wipes the field. The sysop's Left and Delete
// rub out the same way; the local keyboard's other extended keys do nothing.
#include "door/terminal/InputField.h"

#include <algorithm>
#include <cstdlib>

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/terminal/CallerKeys.h"
#include "door/terminal/KeyInput.h"
#include "door/terminal/TerminalCodes.h"
#include "platform/ScanCodes.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

constexpr char kExtendedKey = '\0';
constexpr char kCarriageReturn = '\r';
constexpr char kEscape = '\x1b';
constexpr char kBackspace = '\b';
constexpr char kDelete = '\x7f';
constexpr unsigned char kFirstPrintable = ' ';
constexpr int16_t kLongestField = INT16_MAX;

// Blanks in the field colours, then the cursor back to the field's start;
// the cursor-back code goes out at every emulation level.
void DrawFieldBar(DoorState& door, int16_t length) {
  Text bar(static_cast<size_t>(length), ' ');
  bar.append(texts::kEscape).append("[").append(NumText(length)).append("D");
  PrintText(door, bar);
}

// Left (ESC [ D, ESC O D, with or without modifiers) and Delete (ESC [ 3 ~).
bool RubsOut(TextView sequence) {
  if (sequence.empty()) return false;
  return sequence.back() == 'D' || (sequence.starts_with("[3") && sequence.back() == '~' &&
                                    (sequence.size() == 3 || sequence[2] == ';'));
}

// The local keyboard's Left and Delete: NUL and the scan code.
bool LocalKeyRubsOut(const Key& key) {
  return key.size() == 2 && key[0] == kExtendedKey && (key[1] == scan::kLeft || key[1] == scan::kDel);
}

}  // namespace

void InputField(DoorState& door, TextView prompt, Text& result, int16_t foreground, int16_t background,
                int16_t maximumLength) {
  const int16_t savedForeground = static_cast<int16_t>(door.screen.CurrentAttribute() % 16);
  const int16_t savedBackground = static_cast<int16_t>(door.screen.CurrentAttribute() / 16);
  PrintText(door, prompt);
  result.clear();
  const bool upperCase = maximumLength < 0;
  const auto length = static_cast<int16_t>(std::min<int>(std::abs(maximumLength), kLongestField));
  SetColor(door, foreground, background);
  DrawFieldBar(door, length);
  for (;;) {
    WaitForInput(door);
    const Key key = WaitKey(door);
    const char c = upperCase ? AsciiUpper(key[0]) : key[0];
    if (c == kExtendedKey && !LocalKeyRubsOut(key)) continue;
    if (c == kCarriageReturn) {
      SetColor(door, savedForeground, savedBackground);
      SendNewLines(door, 1);
      return;
    }
    const Text sequence = c == kEscape ? TakeCallerKeySequence(door) : Text();
    if (c == kEscape && sequence.empty()) {
      SendBackspaces(door, static_cast<int16_t>(result.size()));
      result.clear();
    } else if (c == kExtendedKey || c == kBackspace || c == kDelete || RubsOut(sequence)) {
      if (result.empty()) continue;
      result.pop_back();
      SendBackspaces(door, 1);
    } else if (static_cast<unsigned char>(c) >= kFirstPrintable && result.size() < static_cast<size_t>(length)) {
      PrintText(door, TextView(&c, 1));
      result += c;
    }
  }
}

}  // namespace vorn
