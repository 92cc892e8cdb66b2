#include "vt_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pc::terminal::test {

VtModel::VtModel(int cols, int rows, bool bce)
    : cols_(cols), rows_(rows), bce_(bce), cells_(size_t(cols * rows)), bottom_(rows - 1) {}

VtCell VtModel::erased() const {
  VtCell blank;
  if (bce_) blank.bg = bg_;
  return blank;
}

void VtModel::erase(int row, int from, int to) {
  from = std::clamp(from, 0, cols_);
  to = std::clamp(to, from, cols_);
  std::fill(cells_.begin() + row * cols_ + from, cells_.begin() + row * cols_ + to, erased());
}

std::string VtModel::row_text(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    char buf[4];
    s.append(buf, size_t(put_utf8(buf, at(row, c).glyph) - buf));
  }
  return s;
}

void VtModel::put(char32_t u) {
  // No automatic wrap (the front end turns it off): the last column is
  // written over.
  if (row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < cols_) {
    VtCell& c = cells_[size_t(row_ * cols_ + col_)];
    c.glyph = u;
    c.fg = fg_;
    c.bg = bg_;
    c.underline = underline_;
  }
  if (col_ < cols_ - 1) ++col_;
}

void VtModel::scroll_up(int n) {
  for (int i = 0; i < n; ++i) {
    for (int r = top_; r < bottom_; ++r)
      std::copy_n(cells_.begin() + (r + 1) * cols_, cols_, cells_.begin() + r * cols_);
    erase(bottom_, 0, cols_);
  }
}

void VtModel::scroll_down(int n) {
  for (int i = 0; i < n; ++i) {
    for (int r = bottom_; r > top_; --r)
      std::copy_n(cells_.begin() + (r - 1) * cols_, cols_, cells_.begin() + r * cols_);
    erase(top_, 0, cols_);
  }
}

void VtModel::sgr(const std::vector<int>& p) {
  std::vector<int> q = p.empty() ? std::vector<int>{0} : p;
  for (size_t i = 0; i < q.size(); ++i) {
    int v = q[i];
    if (v == 0) {
      fg_ = bg_ = kDefaultColour;
      underline_ = false;
    } else if (v == 4) {
      underline_ = true;
    } else if (v == 24) {
      underline_ = false;
    } else if (v == 39) {
      fg_ = kDefaultColour;
    } else if (v == 49) {
      bg_ = kDefaultColour;
    } else if (v >= 30 && v <= 37) {
      fg_ = kIndexed | uint32_t(v - 30);
    } else if (v >= 90 && v <= 97) {
      fg_ = kIndexed | uint32_t(v - 90 + 8);
    } else if (v >= 40 && v <= 47) {
      bg_ = kIndexed | uint32_t(v - 40);
    } else if (v >= 100 && v <= 107) {
      bg_ = kIndexed | uint32_t(v - 100 + 8);
    } else if ((v == 38 || v == 48) && i + 1 < q.size()) {
      uint32_t& target = v == 38 ? fg_ : bg_;
      if (q[i + 1] == 2 && i + 4 < q.size()) {
        target = uint32_t(q[i + 2] << 16 | q[i + 3] << 8 | q[i + 4]);
        i += 4;
      } else if (q[i + 1] == 5 && i + 2 < q.size()) {
        target = kIndexed | uint32_t(q[i + 2]);
        i += 2;
      } else {
        ADD_FAILURE() << "bad extended colour";
        return;
      }
    } else {
      ADD_FAILURE() << "unknown SGR " << v;
    }
  }
}

void VtModel::csi(char priv, const std::vector<int>& p, char inter, char final) {
  auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
  if (priv == '?') {
    if (p.size() == 1 && p[0] == 25 && (final == 'h' || final == 'l')) {
      visible_ = final == 'h';
      return;
    }
    ADD_FAILURE() << "unknown private mode sequence";
    return;
  }
  if (inter == ' ' && final == 'q') {
    shape_ = arg(0, 0);
    return;
  }
  switch (final) {
    case 'H':
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
      return;
    case 'C': col_ = std::min(cols_ - 1, col_ + arg(0, 1)); return;
    case 'm': sgr(p); return;
    case 'J':
      if (arg(0, 0) == 2) {
        std::fill(cells_.begin(), cells_.end(), erased());
        return;
      }
      break;
    case 'K':
      if (arg(0, 0) == 0) {
        erase(row_, col_, cols_);
        return;
      }
      break;
    case 'X': erase(row_, col_, col_ + arg(0, 1)); return;
    case 'r':
      top_ = arg(0, 1) - 1;
      bottom_ = arg(1, rows_) - 1;
      if (top_ < 0 || bottom_ >= rows_ || top_ >= bottom_) {
        ADD_FAILURE() << "bad scroll region " << top_ + 1 << ";" << bottom_ + 1;
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = col_ = 0;
      return;
    case 'S': scroll_up(arg(0, 1)); return;
    case 'T': scroll_down(arg(0, 1)); return;
    default: break;
  }
  ADD_FAILURE() << "unknown CSI final " << final;
}

void VtModel::feed(std::string_view bytes) {
  pending_.append(bytes);
  size_t i = 0;
  const std::string& s = pending_;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size()) break;
      char k = s[i + 1];
      if (k == 'D' || k == 'M') {
        if (k == 'D') {
          if (row_ == bottom_) scroll_up(1);
          else if (row_ < rows_ - 1) ++row_;
        } else {
          if (row_ == top_) scroll_down(1);
          else if (row_ > 0) --row_;
        }
        i += 2;
        continue;
      }
      if (k != '[') {
        ADD_FAILURE() << "unknown escape " << k;
        i += 2;
        continue;
      }
      size_t j = i + 2;
      char priv = 0, inter = 0;
      if (j < s.size() && s[j] == '?') priv = s[j++];
      std::vector<int> params;
      int v = -1;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
        if (s[j] == ';') {
          params.push_back(v < 0 ? 0 : v);
          v = -1;
        } else {
          v = (v < 0 ? 0 : v * 10) + (s[j] - '0');
        }
        ++j;
      }
      if (v >= 0 || (!params.empty())) params.push_back(v < 0 ? 0 : v);
      while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) inter = s[j++];
      if (j >= s.size()) break;
      csi(priv, params, inter, s[j]);
      i = j + 1;
      continue;
    }
    if (b == '\r') {
      col_ = 0;
      ++i;
      continue;
    }
    if (b == '\n') {
      if (row_ == bottom_) scroll_up(1);
      else if (row_ < rows_ - 1) ++row_;
      ++i;
      continue;
    }
    if (b == '\a') {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      ADD_FAILURE() << "control byte " << int(b) << " written";
      ++i;
      continue;
    }
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (i + len > s.size()) break;
    char32_t u = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) u = (u << 6) | (uint8_t(s[i + k]) & 0x3F);
    put(u);
    i += len;
  }
  pending_.erase(0, i);
}

}  // namespace pc::terminal::test
