// Screen sources: the editable form of a crunched screen, its parser, the
// cruncher that turns it into the byte-coded stream, and the writer that
// turns a screen back into source text. The format is described at the top
// of cruncher.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cruncher {

struct Cell {
  uint8_t ch = 0x20;
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Screen {
  // What the caller leaves on the screen before decoding: blanks in this.
  uint8_t clear_attr = 0x07;
  // Write every cell of every row, or leave out a row's trailing cleared cells.
  bool full_rows = false;
  // Bytes that follow the last row's new-row code.
  std::vector<uint8_t> trailer;
  std::array<Cell, kColumns * kRows> cells{};
  Cell& at(int row, int col) { return cells[size_t(row * kColumns + col)]; }
  const Cell& at(int row, int col) const { return cells[size_t(row * kColumns + col)]; }
  Cell cleared() const { return Cell{0x20, clear_attr}; }
};

// A fault in a source: where, and why.
class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, std::string reason)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason),
        file_(std::move(file)),
        line_(line),
        reason_(std::move(reason)) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  int line_;
  std::string reason_;
};

// Parses a screen source; throws SourceError on the first fault.
Screen parse_source(std::string_view text, const std::string& file_name);
// The crunched stream of a screen: every row ended by a new-row code, runs
// where they are shorter than the cells they stand for.
std::vector<uint8_t> crunch(const Screen& screen);
// A source text that parses back to the same screen.
std::string format_source(const Screen& screen);

}  // namespace cruncher
