// The builder of KOR-DoX's embedded document.
//
// Input: UTF-8 text, one document line per text line (LF or CR LF ends a
// line; a last line without a line end counts), at least one line. Every
// character needs a code page 437 form of 20h or above; control characters
// are refused.
//
// Output: exactly kDocumentSize bytes, little-endian:
//   0   32 bits  offset of the line table
//   4   16 bits  line count
//   6   the lines, each ended by one 00h byte
//   the line table: one 32-bit offset per line (the first is 6), right
//   behind the last line's 00h
//   zero fill to the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dox_build {

inline constexpr uint32_t kDocumentSize = 300000;
inline constexpr size_t kMaxLineChars = 80;
inline constexpr size_t kMaxLines = 16383;  // the line table is indexed in 16 bits

struct BuildError {
  int line = 0;  // 1-based line of the input the reason concerns
  std::string reason;
};

struct BuildResult {
  std::vector<uint8_t> document;  // kDocumentSize bytes when ok
  std::optional<BuildError> error;
  bool ok() const { return !error.has_value(); }
};

BuildResult build_document(std::string_view utf8_text);

// "file:line: reason".
std::string format_error(std::string_view file, const BuildError& error);

// A C++ source that defines kordox::embedded_document with the document's
// bytes (the zero fill is left to the array's zero initialisation).
std::string emit_cpp_source(const std::vector<uint8_t>& document, std::string_view source_name);

}  // namespace dox_build
