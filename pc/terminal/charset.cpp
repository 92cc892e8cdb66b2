#include "pc/terminal/charset.h"

#include "pc/cp437.h"
#include "pc/terminal/colour.h"
#include "pc/terminal/term_strings.h"

namespace pc::terminal {

namespace {

// The ASCII stand-in of every code page 437 byte (00h-1Fh and 7Fh as their
// graphic forms).
constexpr char kAscii[257] =
    " oo*****o#o*****"  // 00h: faces, suits, bullets, gender signs, notes
    "><|!PS_|^v><L-^v"  // 10h: triangles, arrows, pilcrow, section sign
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"   // 80h: accented letters
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--//!<>"   // A0h
    ":%#|++++++|+++++"   // B0h: shades, single and double lines
    "++++-++++++++=++"   // C0h
    "+++++++++++#####"   // D0h: lines, blocks
    "aBGpSsutFOOd8fen"   // E0h: Greek letters, infinity, intersection
    "=+><()/~o..vn2# ";  // F0h: signs, degree, dots, root, square
static_assert(std::string_view(kAscii).size() == 256);

// The VT100 line-drawing letters that show a byte, best first.
struct LineDrawing {
  unsigned char byte;
  const char* letters;
};
constexpr LineDrawing kLineDrawing[] = {
    {0x04, "`"}, {0x07, "~"},  {0x18, "-"},  {0x19, "."}, {0x1A, "+"}, {0x1B, ","}, {0x9C, "}"},
    {0xB0, "a"}, {0xB1, "a"},  {0xB2, "ha"}, {0xB3, "x"}, {0xB4, "u"}, {0xB5, "u"}, {0xB6, "u"},
    {0xB7, "k"}, {0xB8, "k"},  {0xB9, "u"},  {0xBA, "x"}, {0xBB, "k"}, {0xBC, "j"}, {0xBD, "j"},
    {0xBE, "j"}, {0xBF, "k"},  {0xC0, "m"},  {0xC1, "v"}, {0xC2, "w"}, {0xC3, "t"}, {0xC4, "q"},
    {0xC5, "n"}, {0xC6, "t"},  {0xC7, "t"},  {0xC8, "m"}, {0xC9, "l"}, {0xCA, "v"}, {0xCB, "w"},
    {0xCC, "t"}, {0xCD, "q"},  {0xCE, "n"},  {0xCF, "v"}, {0xD0, "v"}, {0xD1, "w"}, {0xD2, "w"},
    {0xD3, "m"}, {0xD4, "m"},  {0xD5, "l"},  {0xD6, "l"}, {0xD7, "n"}, {0xD8, "n"}, {0xD9, "j"},
    {0xDA, "l"}, {0xDB, "0a"}, {0xDC, "0"},  {0xDD, "0"}, {0xDE, "0"}, {0xDF, "0"}, {0xE3, "{"},
    {0xF1, "g"}, {0xF2, "z"},  {0xF3, "y"},  {0xF8, "f"}, {0xF9, "~"}, {0xFA, "~"},
};

}  // namespace

Charset narrow_charset(std::string_view acsc, std::string_view smacs, std::string_view rmacs) {
  Charset cs;
  cs.utf8 = false;
  set_term_string(cs.enter, smacs.data(), smacs.size());  // too long: none
  set_term_string(cs.leave, rmacs.data(), rmacs.size());
  if (cs.enter[0] == '\0' || cs.leave[0] == '\0') return cs;
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    const auto shown = static_cast<unsigned char>(acsc[i + 1]);
    // Only printable bytes: a control byte would act, not show.
    if (letter < 0x80 && shown > 0x20 && shown < 0x7F) cs.acs[letter] = char(shown);
  }
  return cs;
}

NarrowGlyph narrow_glyph(const Charset& cs, char32_t u) {
  if (u >= 0x20 && u < 0x7F) return {char(u), false};
  const auto b = unicode_to_cp437(u, true);
  if (!b) return {'?', false};
  for (const LineDrawing& d : kLineDrawing) {
    if (d.byte != *b) continue;
    for (const char* l = d.letters; *l; ++l)
      if (char shown = cs.acs[static_cast<unsigned char>(*l)]) return {shown, true};
  }
  return {kAscii[*b], false};
}

char* put_glyph(char* p, const Charset& cs, char32_t u, bool& acs_on) {
  if (cs.utf8) return put_utf8(p, u);
  const NarrowGlyph g = narrow_glyph(cs, u);
  if (g.acs != acs_on) {
    p = put_string(p, g.acs ? cs.enter : cs.leave);
    acs_on = g.acs;
  }
  *p++ = g.byte;
  return p;
}

char* leave_line_drawing(char* p, const Charset& cs, bool& acs_on) {
  if (!acs_on) return p;
  acs_on = false;
  return put_string(p, cs.leave);
}

}  // namespace pc::terminal
