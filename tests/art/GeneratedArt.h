// ANSI art the project makes itself, the same bytes on every run and every
// clone, for the emulator's tests and benchmark. Each piece leans on what
// drawn BBS art uses: long runs of CP437 block and box characters, colour
// changes every few cells with several SGR parameters, cursor moves (CUF,
// CUB, CUU, CUD, CUP, save and restore), CR LF line ends, lines that fill
// all 80 columns and wrap, and a SAUCE record after an end-of-file mark.
#pragma once

#include <string>
#include <vector>

namespace vorn::art {

struct ArtPiece {
  std::string name;
  std::string bytes;
};

// A handful of screens' worth of pieces, some taller than the text window.
std::vector<ArtPiece> GeneratedArt();

}  // namespace vorn::art
