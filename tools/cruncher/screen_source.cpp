#include "tools/cruncher/screen_source.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "pc/cp437.h"
#include "kordox/crunch/crunch.h"

namespace cruncher {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<uint8_t> hex_byte(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
    else return std::nullopt;
  }
  return uint8_t(v);
}

std::string hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Reads one UTF-8 character at s[i]; advances i. nullopt when malformed.
std::optional<char32_t> utf8_next(std::string_view s, size_t& i) {
  const auto b0 = uint8_t(s[i]);
  const int extra = b0 < 0x80             ? 0
                    : (b0 & 0xE0) == 0xC0 ? 1
                    : (b0 & 0xF0) == 0xE0 ? 2
                    : (b0 & 0xF8) == 0xF0 ? 3
                                          : -1;
  if (extra < 0) return std::nullopt;
  char32_t u = extra == 0 ? b0 : char32_t(b0 & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    if (i + size_t(k) >= s.size()) return std::nullopt;
    const auto b = uint8_t(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (b & 0x3F);
  }
  i += size_t(extra) + 1;
  return u;
}

struct Line {
  std::string_view text;
  int number;
};

class Parser {
 public:
  Parser(std::string_view text, const std::string& file) : file_(file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int n = 1;
    while (!text.empty()) {
      size_t e = text.find('\n');
      std::string_view l = text.substr(0, e);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines_.push_back({l, n++});
      if (e == std::string_view::npos) break;
      text.remove_prefix(e + 1);
    }
  }

  Screen parse() {
    size_t i = 0;
    while (i < lines_.size()) {
      const Line& l = lines_[i++];
      const std::string_view t = trim(l.text);
      if (t.empty() || t.front() == '#') continue;
      auto w = words(t);
      const std::string_view d = w[0];
      if (d == "text" || d == "colours") {
        if (w.size() != 1) fail(l, "'" + std::string(d) + "' takes nothing after it");
        auto& grid = d == "text" ? text_ : colours_;
        if (!grid.empty()) fail(l, "a second '" + std::string(d) + "' grid");
        for (int r = 0; r < kRows; ++r) {
          if (i >= lines_.size())
            fail(lines_.back(), "the '" + std::string(d) + "' grid ends after " +
                                    std::to_string(r) + " rows; it needs " + std::to_string(kRows));
          grid.push_back(lines_[i++]);
        }
      } else if (d == "clear") {
        args(l, w, 1);
        auto v = hex_byte(w[1]);
        if (!v)
          fail(l, "'clear' needs an attribute of two hex digits, not '" + std::string(w[1]) + "'");
        screen_.clear_attr = *v;
      } else if (d == "rows") {
        args(l, w, 1);
        if (w[1] == "full") screen_.full_rows = true;
        else if (w[1] == "trimmed") screen_.full_rows = false;
        else fail(l, "'rows' is 'full' or 'trimmed', not '" + std::string(w[1]) + "'");
      } else if (d == "trailer") {
        if (w.size() < 2) fail(l, "'trailer' needs at least one byte");
        for (size_t k = 1; k < w.size() && w[k].front() != '#'; ++k) {
          auto v = hex_byte(w[k]);
          if (!v) fail(l, "trailer byte '" + std::string(w[k]) + "' is not two hex digits");
          screen_.trailer.push_back(*v);
        }
      } else if (d == "colour") {
        if (w.size() < 3) fail(l, "'colour' needs a key and an attribute");
        if (w[1].size() != 1 || uint8_t(w[1][0]) < 0x21 || uint8_t(w[1][0]) > 0x7E)
          fail(l, "a colour key is one printable character other than a blank, not '" +
                      std::string(w[1]) + "'");
        auto v = hex_byte(w[2]);
        if (!v)
          fail(l, "colour '" + std::string(w[1]) + "' needs an attribute of two hex digits, not '" +
                      std::string(w[2]) + "'");
        if (!keys_.emplace(w[1][0], *v).second)
          fail(l, "colour key '" + std::string(w[1]) + "' is defined twice");
      } else {
        fail(l, "unknown directive '" + std::string(d) + "'");
      }
    }
    const Line end{{}, lines_.empty() ? 1 : lines_.back().number};
    if (text_.empty()) fail(end, "the source has no 'text' grid");
    if (colours_.empty()) fail(end, "the source has no 'colours' grid");
    for (int r = 0; r < kRows; ++r) {
      text_row(r, text_[size_t(r)]);
      colour_row(r, colours_[size_t(r)]);
    }
    return screen_;
  }

 private:
  [[noreturn]] void fail(const Line& l, const std::string& reason) const {
    throw SourceError(file_, l.number, reason);
  }

  void args(const Line& l, const std::vector<std::string_view>& w, size_t n) const {
    size_t given = 0;
    while (given + 1 < w.size() && w[given + 1].front() != '#') ++given;
    if (given != n)
      fail(l, "'" + std::string(w[0]) + "' takes " + std::to_string(n) + " value" +
                  (n == 1 ? "" : "s"));
  }

  void text_row(int r, const Line& l) {
    const std::string_view s = l.text;
    int col = 0;
    size_t i = 0;
    while (i < s.size()) {
      uint8_t ch;
      if (s[i] == '\\') {
        if (i + 1 < s.size() && s[i + 1] == '\\') {
          ch = '\\';
          i += 2;
        } else if (i + 3 < s.size() && s[i + 1] == 'x' && hex_byte(s.substr(i + 2, 2))) {
          ch = *hex_byte(s.substr(i + 2, 2));
          i += 4;
        } else {
          fail(l, "column " + std::to_string(col + 1) +
                      ": a backslash starts '\\\\' or '\\x' and two hex digits");
        }
      } else {
        auto u = utf8_next(s, i);
        if (!u) fail(l, "column " + std::to_string(col + 1) + ": malformed UTF-8");
        auto b = *u < 0x80 ? std::optional<uint8_t>(uint8_t(*u)) : pc::unicode_to_cp437(*u, true);
        if (!b || *u < 0x20)
          fail(l, "column " + std::to_string(col + 1) + ": U+" + hex(unsigned(*u), 4) +
                      " has no code page 437 form (write \\xHH for a byte)");
        ch = *b;
      }
      if (col >= kColumns)
        fail(l, "the row is longer than " + std::to_string(kColumns) + " characters");
      screen_.at(r, col++).ch = ch;
    }
  }

  void colour_row(int r, const Line& l) {
    const std::string_view s = l.text;
    if (s.size() > size_t(kColumns))
      fail(l, "the row is longer than " + std::to_string(kColumns) + " colour keys");
    for (int col = 0; col < kColumns; ++col) {
      const char k = size_t(col) < s.size() ? s[size_t(col)] : ' ';
      if (k == ' ') {
        screen_.at(r, col).attr = screen_.clear_attr;
        continue;
      }
      auto it = keys_.find(k);
      if (it == keys_.end())
        fail(l, "column " + std::to_string(col + 1) + ": colour key '" + std::string(1, k) +
                    "' is not defined");
      screen_.at(r, col).attr = it->second;
    }
  }

  std::string file_;
  std::vector<Line> lines_;
  std::vector<Line> text_, colours_;
  std::map<char, uint8_t> keys_;
  Screen screen_;
};

}  // namespace

Screen parse_source(std::string_view text, const std::string& file_name) {
  return Parser(text, file_name).parse();
}

std::vector<uint8_t> crunch(const Screen& screen) {
  std::vector<uint8_t> out;
  uint8_t cur = 0x00;  // the decoder starts every screen in attribute 00h
  auto set_attr = [&](uint8_t a) {
    if ((a & 0x0F) != (cur & 0x0F)) out.push_back(a & 0x0F);
    if ((a & 0x70) != (cur & 0x70))
      out.push_back(uint8_t(crunch::kBackgroundBase + ((a >> 4) & 7)));
    if ((a & 0x80) != (cur & 0x80)) out.push_back(crunch::kBlinkToggle);
    cur = a;
  };
  for (int r = 0; r < kRows; ++r) {
    int len = kColumns;
    if (!screen.full_rows)
      while (len > 0 && screen.at(r, len - 1) == screen.cleared()) --len;
    int c = 0;
    while (c < len) {
      const Cell cell = screen.at(r, c);
      int run = 1;
      while (c + run < len && run < 256 && screen.at(r, c + run) == cell) ++run;
      set_attr(cell.attr);
      if (cell.ch == 0x20 && run >= 3) {
        out.push_back(crunch::kBlankRun);
        out.push_back(uint8_t(run - 1));
      } else if (cell.ch < 0x20 || run >= 4) {
        // A character below 20h would be read as a code: only a run carries it.
        out.push_back(crunch::kCharRun);
        out.push_back(uint8_t(run - 1));
        out.push_back(cell.ch);
      } else {
        out.push_back(cell.ch);
        run = 1;
      }
      c += run;
    }
    out.push_back(crunch::kNewRow);
  }
  out.insert(out.end(), screen.trailer.begin(), screen.trailer.end());
  return out;
}

std::string format_source(const Screen& screen) {
  static constexpr std::string_view kKeys =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "!\"$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  std::map<uint8_t, char> key_of;
  std::ostringstream o;
  o << "clear " << hex(screen.clear_attr, 2) << "\n";
  o << "rows " << (screen.full_rows ? "full" : "trimmed") << "\n";
  if (!screen.trailer.empty()) {
    o << "trailer";
    for (uint8_t b : screen.trailer) o << ' ' << hex(b, 2);
    o << "\n";
  }
  for (const Cell& c : screen.cells) {
    if (c.attr == screen.clear_attr || key_of.count(c.attr)) continue;
    if (key_of.size() == kKeys.size())
      throw std::runtime_error("the screen uses more attributes than there are colour keys");
    const char k = kKeys[key_of.size()];
    key_of[c.attr] = k;
    o << "colour " << k << ' ' << hex(c.attr, 2) << "\n";
  }
  o << "text\n";
  for (int r = 0; r < kRows; ++r) {
    int len = kColumns;
    while (len > 0 && screen.at(r, len - 1).ch == 0x20) --len;
    for (int c = 0; c < len; ++c) {
      const uint8_t ch = screen.at(r, c).ch;
      if (ch == '\\') o << "\\\\";
      else if (ch < 0x20 || ch == 0x7F || ch == 0xFF) o << "\\x" << hex(ch, 2);
      else o << pc::cp437_to_utf8(ch);
    }
    o << "\n";
  }
  o << "colours\n";
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    for (int c = 0; c < kColumns; ++c) {
      const uint8_t a = screen.at(r, c).attr;
      line += a == screen.clear_attr ? ' ' : key_of.at(a);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    o << line << "\n";
  }
  return o.str();
}

}  // namespace cruncher
