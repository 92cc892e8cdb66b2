// Colours of the PC's screens as a terminal shows them, and the SGR
// parameters that select them. Everything here is free of allocation so the
// signal path that prints the last screen can use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::terminal {

// What the terminal can show.
enum class ColourMode {
  Direct,    // 24-bit colour
  Ansi256,   // the xterm 256-colour palette
  Ansi16,    // the eight ANSI colours and their bright forms
  Ansi8,     // the eight ANSI colours; a bright foreground is bold
  NoColour,  // no colours: bold and reverse stand for them
};

// 0xRRGGBB.
using Rgb = uint32_t;

// A colour as the terminal selects it: 0xRRGGBB in Direct mode, a palette
// index in the others (in Ansi8 and NoColour an index of the 16 ANSI
// colours, which the cell then turns into what the terminal has);
// kDefaultColour is the terminal's own colour.
using TermColour = uint32_t;
inline constexpr TermColour kDefaultColour = 0xFFFFFFFFu;

// The 16 colours of the PC's text modes.
Rgb pc_text_rgb(unsigned index);
// A colour register's 6-bit components as 8-bit RGB.
Rgb dac_rgb(uint8_t r6, uint8_t g6, uint8_t b6);
// ANSI index (red in bit 0, blue in bit 2) of a PC colour index (blue in bit 0).
unsigned pc_to_ansi(unsigned pc_index);
// Nearest entry of the 256-colour palette (its colour cube and grey ramp).
unsigned nearest_256(Rgb c);
// Nearest of the 16 PC text colours, as a PC index.
unsigned nearest_pc16(Rgb c);
// The RGB of an xterm 256-colour palette entry (16..255; 0..15 as the PC's).
Rgb palette_256_rgb(unsigned index);

// An RGB colour as this terminal selects it.
TermColour term_colour(ColourMode mode, Rgb c);
// A PC text colour as this terminal selects it (exact in the 16-colour mode).
TermColour term_pc_colour(ColourMode mode, unsigned pc_index);

// term_colour with a memory: the colours met lately keep their palette
// entry, so a picture of a few hundred distinct colours costs a search for
// each, not one for every cell of every frame. The key is the RGB value
// itself, so nothing goes stale when a program changes its palette.
class ColourMatcher {
 public:
  explicit ColourMatcher(ColourMode mode);
  ColourMode mode() const { return mode_; }
  TermColour operator()(Rgb c) {
    c &= 0xFFFFFF;
    if (mode_ == ColourMode::Direct) return c;
    size_t slot = ((c * 0x9E3779B1u) >> 20) & (kSlots - 1);
    if (key_[slot] != c) {
      key_[slot] = c;
      value_[slot] = term_colour(mode_, c);
    }
    return value_[slot];
  }

 private:
  static constexpr size_t kSlots = 4096;
  ColourMode mode_;
  std::array<Rgb, kSlots> key_;  // 0xFFFFFFFF: empty
  std::array<TermColour, kSlots> value_{};
};

// Lightness of one of the 16 ANSI colours, weighted as the eye sees.
unsigned ansi_lightness(unsigned ansi_index);

// Writes the SGR parameters (no CSI, no final 'm') for a foreground or
// background colour at p; returns the end. At most 20 bytes. (NoColour has
// only the terminal's own colours.)
char* put_colour_param(char* p, ColourMode mode, TermColour c, bool foreground);
// Writes a decimal number; returns the end.
char* put_decimal(char* p, unsigned v);
// Writes the UTF-8 form of u (up to 4 bytes); returns the end.
char* put_utf8(char* p, char32_t u);

}  // namespace pc::terminal
