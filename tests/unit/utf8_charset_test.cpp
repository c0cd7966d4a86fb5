// The character-set layer of the line as tables of bytes: CP437 from the door
// to UTF-8 for the caller, the caller's UTF-8 back to CP437, each input also
// cut in two at every point.
#include <gtest/gtest.h>

#include "platform/line/Utf8Charset.h"
#include "tests/unit/EveryCut.h"

namespace vorn {
namespace {

using namespace std::string_literals;
using testing::ForEachCut;

// Runs tables of input and expected bytes through both directions of the character-set layer.
// EncodeCp437AsUtf8 is a plain function that gets each input whole, while a Utf8Reader holds an
// unfinished character between Decode() calls, so its inputs are tried at each cut with a new
// reader. By default the reader drops what is not valid UTF-8; with LineInput::kAuto it passes
// such bytes on as CP437. The last test joins both directions in a round trip.
struct CharsetCase {
  const char* name;
  Text from;
  Text to;
};

void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

// Byte 0x81 is U+00FC and becomes c3 bc; box and block bytes take three bytes each. Codes below 32
// go through as controls, although CP437 also has glyphs for them, since the door's escape
// sequences and line ends depend on them.
const CharsetCase kEncodeCases[] = {
    {"ASCII, control codes and escape sequences pass", "\x1b[1;31mAnn\r\n\a\b\t\f\x16\x01\x7f\x00"s,
     "\x1b[1;31mAnn\r\n\a\b\t\f\x16\x01\x7f\x00"s},
    {"letters", "M\x81ller \x8e", "M\xc3\xbcller \xc3\x84"},
    {"blocks and boxes", "\xb0\xb1\xb2\xdb\xc9\xcd\xbb", "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88\xe2\x95\x94"
                                                    "\xe2\x95\x90\xe2\x95\x97"},
    {"255 is the no-break space", "\xff", "\xc2\xa0"},
};

TEST(Utf8EncodeTest, TranslatesBytesAbove127Only) {
  for (const CharsetCase& c : kEncodeCases) {
    // Starting from a filled string shows that the encoder appends and does not overwrite.
    Text out = "kept";
    EncodeCp437AsUtf8(c.from, out);
    EXPECT_EQ(out, "kept" + c.to) << c.name;
  }
}

// A byte that cannot continue a character ends it and is then read afresh: in f0 9f 98 c3 bc the
// first three bytes are dropped, and c3 bc still gives 0x81. The overlong c0 8d must not come out
// as the carriage return it spells, nor c2 9b as a control byte.
const CharsetCase kDecodeCases[] = {
    {"ASCII and control keys pass", "Ann\r\n\x1b[A\b\x7f\x03\x00"s, "Ann\r\n\x1b[A\b\x7f\x03\x00"s},
    {"a letter of two bytes", "M\xc3\xbcller", "M\x81ller"},
    {"glyphs of three bytes", "\xe2\x96\x88\xe2\x95\x94\xe2\x8c\x90", "\xdb\xc9\xa9"},
    {"the no-break space is 255", "\xc2\xa0", "\xff"},
    {"no CP437 form: dropped", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c\xc5\x82\xc3\xb8", "abc"},
    {"a Latin letter CP437 lacks is its base letter", "\xc5\x88\xc7\x8e\xe1\xba\xa1\xc5\xbd\xc8\x98", "naaZS"},
    {"glyphs of the control range are no control codes", "\xe2\x99\xaa\xe2\x97\x98\xe2\x86\x90\xe2\x8c\x82" "k", "k"},
    {"C1 controls are dropped", "\xc2\x9b" "1m\xc2\x85", "1m"},
    {"stray continuation bytes are dropped", "\x80" "a\xbf\xbf" "b", "ab"},
    {"a cut sequence is dropped, the byte after it kept", "\xc3" "a\xe2\x96" "b\xf0\x9f\x98\xc3\xbc", "ab\x81"},
    {"overlong forms are dropped", "\xc0\x8d\xc1\x9b\xe0\x80\x8d\xe0\x83\xbc\xf0\x82\x96\x88" "k", "k"},
    {"surrogates and code points past U+10FFFF are dropped", "\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80\x80\x80" "k", "k"},
    {"bytes that lead nothing are dropped", "\xfe\xff\xf8\x88\x80\x80\x80" "k", "k"},
};

class Utf8DecodeTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(Utf8DecodeTest, MapsCharactersToCp437WhereverReadsSplitThem) {
  const CharsetCase& c = GetParam();
  ForEachCut(c.from, [&](std::string_view first, std::string_view second) {
    Utf8Reader decoder;
    Text out;
    decoder.Decode(first, out);
    // No call marks the end of input, so a character still unfinished here would stay in the
    // reader and out of the result.
    decoder.Decode(second, out);
    EXPECT_EQ(out, c.to) << "cut at " << first.size();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeTest, ::testing::ValuesIn(kDecodeCases));

// Read automatically, UTF-8 and CP437 callers' letters both come out as
// CP437: a complete, well-formed character is read as UTF-8 is, every byte
// that forms none the CP437 byte it is.
const CharsetCase kAutomaticCases[] = {
    {"a UTF-8 caller's letters", "M\xc3\xbcller \xe2\x96\x88", "M\x81ller \xdb"},
    {"a CP437 caller's letters", "M\x81ller \x8e\x94\xdb.", "M\x81ller \x8e\x94\xdb."},
    {"CP437 bytes that form a UTF-8 character are read as that character", "\xc3\xbc\xcd\xbb\xdb\x8e", "\x81"},
    {"CP437 box drawing that is no UTF-8 character", "\xc9\xcd\xcb\xcd ", "\xc9\xcd\xcb\xcd "},
    {"a character without a CP437 form is dropped, not its bytes", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80", "ab"},
    {"a glyph of the control range is dropped, no control code", "\xe2\x99\xaa" "k", "k"},
    {"a Latin letter CP437 lacks is its base letter", "\xc5\x88" "e", "ne"},
    {"an overlong form is its bytes", "\xe0\x80\x9b" "k", "\xe0\x80\x9b" "k"},
    {"a cut sequence is its bytes, the byte after it kept", "\xc3" "a\xe2\x96\r", "\xc3" "a\xe2\x96\r"},
    {"ASCII and control keys pass", "\x1b[A\r\b", "\x1b[A\r\b"},
};

TEST(Utf8AutomaticTest, ReadsUtf8AndCp437CallersAlikeWhereverReadsSplitThem) {
  for (const CharsetCase& c : kAutomaticCases) {
    ForEachCut(c.from, [&](std::string_view first, std::string_view second) {
      Utf8Reader reader(LineInput::kAuto);
      Text out;
      reader.Decode(first, out);
      // A trailing lead byte would be held back in case its continuation followed. The rows ending
      // in box or block bytes therefore close with a space or a full stop, which settles it.
      reader.Decode(second, out);
      // In the row with c3 bc cd bb db 8e, the first pair gives 0x81; the other two are the valid
      // characters U+037B and U+06CE, which have no CP437 form and vanish.
      EXPECT_EQ(out, c.to) << c.name << ", cut at " << first.size();
    });
  }
}

TEST(Utf8CharsetTest, EveryByteAbove127ComesBackAsItWent) {
  // The counter is an int because an eight-bit one could never reach 256 and the loop would not
  // end.
  for (int byte = 128; byte < 256; ++byte) {
    Text utf8, back;
    EncodeCp437AsUtf8(Text(1, static_cast<char>(byte)), utf8);
    // The default reader is used, so a wrong encoding would be dropped and show up as a missing
    // byte; 255, for example, travels as c2 a0 and returns as 255.
    Utf8Reader().Decode(utf8, back);
    EXPECT_EQ(back, Text(1, static_cast<char>(byte))) << byte;
  }
}

}  // namespace
}  // namespace vorn
