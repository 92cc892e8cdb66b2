#include "tools/dox_build/dox_builder.h"

#include <cstdio>

#include "pc/cp437.h"

namespace dox_build {

namespace {

std::string code_point_name(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(u));
  return buf;
}

// Decodes one UTF-8 sequence at s[i]; advances i. nullopt for a malformed
// sequence (truncated, overlong, a surrogate, beyond U+10FFFF).
std::optional<char32_t> decode_utf8(std::string_view s, size_t& i) {
  uint8_t b0 = uint8_t(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t u;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    u = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    u = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    u = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + size_t(extra) >= s.size()) return std::nullopt;  // truncated
  for (int k = 1; k <= extra; ++k) {
    uint8_t b = uint8_t(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (u < kMin[extra] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
  i += size_t(extra) + 1;
  return u;
}

bool is_control(char32_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

// One input line turned into code page 437 bytes, or the reason it cannot be.
std::optional<std::string> convert_line(std::string_view text, std::string& bytes) {
  bytes.clear();
  size_t column = 0;
  for (size_t i = 0; i < text.size();) {
    ++column;
    std::optional<char32_t> u = decode_utf8(text, i);
    if (!u) return "column " + std::to_string(column) + ": invalid UTF-8";
    if (is_control(*u))
      return "column " + std::to_string(column) + ": control character " + code_point_name(*u);
    std::optional<uint8_t> c = pc::unicode_to_cp437(*u, true);
    if (!c)
      return "column " + std::to_string(column) + ": character " + code_point_name(*u) +
             " has no code page 437 form";
    if (*c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "%02Xh", unsigned(*c));
      return "column " + std::to_string(column) + ": character " + code_point_name(*u) +
             " is the control byte " + code +
             " in code page 437, and a line holds no byte below 20h";
    }
    bytes.push_back(char(*c));
  }
  if (bytes.size() > kMaxLineChars)
    return "line of " + std::to_string(bytes.size()) + " characters, more than " +
           std::to_string(kMaxLineChars);
  return std::nullopt;
}

void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) d[at + size_t(k)] = uint8_t(v >> (8 * k));
}

}  // namespace

BuildResult build_document(std::string_view text) {
  BuildResult result;
  std::vector<std::string> lines;
  uint32_t text_bytes = 0;  // the lines with their 00h bytes
  std::string bytes;
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    ++number;
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    if (std::optional<std::string> reason = convert_line(line, bytes)) {
      result.error = BuildError{number, *reason};
      return result;
    }
    if (lines.size() >= kMaxLines) {
      result.error = BuildError{
          number, "16384 lines or more; a document holds at most " + std::to_string(kMaxLines)};
      return result;
    }
    text_bytes += uint32_t(bytes.size() + 1);
    uint64_t needed = 6 + uint64_t(text_bytes) + 4 * uint64_t(lines.size() + 1);
    if (needed > kDocumentSize) {
      result.error =
          BuildError{number, "the document does not fit " + std::to_string(kDocumentSize) +
                                 " bytes (" + std::to_string(needed) + " needed up to this line)"};
      return result;
    }
    lines.push_back(bytes);
  }
  if (lines.empty()) {
    result.error = BuildError{1, "the document is empty; it needs at least one line"};
    return result;
  }

  std::vector<uint8_t>& d = result.document;
  d.assign(kDocumentSize, 0);
  uint32_t table = 6 + text_bytes;
  put32(d, 0, table);
  d[4] = uint8_t(lines.size());
  d[5] = uint8_t(lines.size() >> 8);
  uint32_t at = 6;
  for (size_t i = 0; i < lines.size(); ++i) {
    put32(d, table + 4 * i, at);
    std::copy(lines[i].begin(), lines[i].end(), d.begin() + at);
    at += uint32_t(lines[i].size()) + 1;  // the 00h is already there
  }
  return result;
}

std::string format_error(std::string_view file, const BuildError& error) {
  return std::string(file) + ":" + std::to_string(error.line) + ": " + error.reason;
}

std::string emit_cpp_source(const std::vector<uint8_t>& document, std::string_view source_name) {
  size_t used = document.size();
  while (used > 0 && document[used - 1] == 0) --used;
  std::string out;
  out.reserve(used * 4 + 512);
  out += "// Generated by dox_build from ";
  out += source_name;
  out += "; do not edit.\n#include \"kordox/embedded_document.h\"\n\nnamespace kordox {\n\n";
  out += "const uint8_t embedded_document[kEmbeddedDocumentSize] = {\n";
  char buf[8];
  for (size_t i = 0; i < used; ++i) {
    std::snprintf(buf, sizeof buf, "%u,", unsigned(document[i]));
    out += buf;
    if (i % 24 == 23 || i + 1 == used) out += '\n';
  }
  out += "};\n\n}  // namespace kordox\n";
  return out;
}

}  // namespace dox_build
