// The screen cruncher: turns a screen source into a crunched-screen stream,
// written as a C++ source (a byte array and its length) and its header.
//
//   cruncher SOURCE OUTPUT.cpp SYMBOL
//
// SYMBOL may carry a namespace ("vorledox::frame_screen"). OUTPUT.h is
// written beside OUTPUT.cpp and declares
//   inline constexpr uint16_t SYMBOL_length;   extern const uint8_t SYMBOL[];
//
// The screen source format
// ------------------------
// A source describes one 80x25 colour text screen. Outside the two grids a
// line is blank, a comment (first non-blank character '#'), or a directive:
//
//   clear AA          The screen the caller leaves before decoding: blanks in
//                     attribute AA (two hex digits, default 07). Cells that
//                     the grids leave out are such blanks.
//   rows full         Every row is written across all 80 columns.
//   rows trimmed      (the default) A row's trailing cells that equal the
//                     cleared cell are left out of the stream.
//   colour K AA ...   The colour key K (one printable character other than a
//                     blank) stands for attribute AA (bits 0-3 foreground,
//                     4-6 background, 7 blink). Words after AA are a remark.
//   trailer HH ...    Bytes (two hex digits each) put after the last row.
//   text              The next 25 lines are the characters of rows 1 to 25.
//   colours           The next 25 lines are the colour keys of rows 1 to 25.
//
// Both grids are required, once each; the directives may come in any order.
// A grid line is taken as it stands (no comments inside a grid); a row may
// be shorter than 80 columns, and its missing cells are the cleared cell's.
// - text: UTF-8; every character stands for its code page 437 byte (box and
//   block graphics, accented letters, the graphic forms of 01h-1Fh).
//   "\xHH" writes the byte HH, "\\" a backslash.
// - colours: one colour key per column; a blank is the clear attribute.
//
// Every row of the stream ends with a new-row code, so the stream holds 25 of
// them; runs of blanks or of one character replace the cells where they are
// shorter. A fault stops the tool with "file:line: reason" and exit code 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/cruncher/screen_source.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: cruncher SOURCE OUTPUT.cpp SYMBOL\n";
    return 2;
  }
  const std::string source = argv[1], output = argv[2], symbol = argv[3];
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << source << ":1: cannot be read\n";
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::vector<uint8_t> stream;
  try {
    stream = cruncher::crunch(cruncher::parse_source(buf.str(), source));
  } catch (const cruncher::SourceError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (stream.size() > 0xFFFF) {
    std::cerr << source << ":1: the stream is longer than 65535 bytes\n";
    return 1;
  }

  std::string ns, name = symbol;
  if (auto p = symbol.rfind("::"); p != std::string::npos) {
    ns = symbol.substr(0, p);
    name = symbol.substr(p + 2);
  }
  std::string header_path = output, header_name;
  if (auto dot = header_path.rfind('.'); dot != std::string::npos) header_path.resize(dot);
  header_path += ".h";
  header_name = header_path.substr(header_path.find_last_of('/') + 1);
  const std::string open = ns.empty() ? "" : "namespace " + ns + " {\n";
  const std::string close = ns.empty() ? "" : "}  // namespace " + ns + "\n";

  std::ostringstream h;
  h << "// Made by the screen cruncher from " << source << "; do not edit.\n"
    << "#pragma once\n#include <cstdint>\n"
    << open << "inline constexpr uint16_t " << name << "_length = " << stream.size() << ";\n"
    << "extern const uint8_t " << name << "[" << name << "_length];\n"
    << close;

  std::ostringstream c;
  c << "// Made by the screen cruncher from " << source << "; do not edit.\n"
    << "#include \"" << header_name << "\"\n"
    << open << "const uint8_t " << name << "[" << name << "_length] = {";
  for (size_t i = 0; i < stream.size(); ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X,", stream[i]);
    c << (i % 16 == 0 ? "\n  " : " ") << b;
  }
  c << "\n};\n" << close;

  if (!write_file(header_path, h.str()) || !write_file(output, c.str())) {
    std::cerr << output << ":1: cannot be written\n";
    return 1;
  }
  return 0;
}
