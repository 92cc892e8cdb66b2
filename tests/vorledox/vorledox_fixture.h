// Running VorleDox on the headless machine, and a model of what its text
// area shows for a document.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vorledox/vorledox.h"
#include "pc/headless/harness.h"

namespace vorledox_test {

// One run of the viewer with its own settings, document and machine.
class Viewer {
 public:
  explicit Viewer(const std::string& document, pc::Config cfg = {},
                  vorledox::Settings settings = {})
      : settings_(settings) {
    h_ = std::make_unique<pc::headless::Harness>(
        [this](pc::Machine& m) -> int { vorledox::cv_main(m, settings_); }, std::move(cfg));
    h_->write_file("kstquick.dox", document);
  }
  // A run without its document file.
  static std::unique_ptr<Viewer> without_document(pc::Config cfg = {},
                                                  vorledox::Settings settings = {}) {
    auto v = std::make_unique<Viewer>("", std::move(cfg), settings);
    std::filesystem::remove(v->h().dir() / "kstquick.dox");
    return v;
  }

  pc::headless::Harness& h() { return *h_; }
  pc::headless::Harness* operator->() { return h_.get(); }

  // Starts (or goes on) and runs until the viewer waits for a key.
  void keys(std::string_view names = "") {
    h_->keys(names);
    h_->run_until_wait();
    ASSERT_EQ(h_->error(), "");
  }

  // Keys typed ahead: put straight into the BIOS keyboard buffer while the
  // viewer waits, so that they are all there when it next looks.
  void type_ahead(std::initializer_list<std::pair<uint8_t, uint8_t>> keys) {
    for (auto [ch, scan] : keys) h_->machine().push_key(ch, scan);
  }

  // Rows 7 to 21 as raw bytes, one string of 80 a row.
  std::vector<std::string> text_rows() {
    std::vector<std::string> rows;
    for (int r = 7; r <= 21; ++r) rows.push_back(h_->bytes(r, 1, 80));
    return rows;
  }

  // Marks a cell of the text area, to see whether it is drawn again.
  void mark_text_area() { h_->machine().poke(0xB800, 960 + 2 * 40, '#'); }
  bool text_area_marked() { return h_->ch(7, 41) == '#'; }

 private:
  vorledox::Settings settings_;
  std::unique_ptr<pc::headless::Harness> h_;
};

// Takes the write permission away: DOS sees the file as read-only.
inline void make_read_only(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// The lines of a document up to its form feed (or its end).
inline std::vector<std::string> lines_of(const std::string& doc, bool* ff_after_crlf = nullptr) {
  std::vector<std::string> lines;
  std::string cur;
  size_t i = 0;
  for (; i < doc.size() && doc[i] != '\x0C'; ++i) {
    if (doc[i] == '\r') {
      lines.push_back(cur);
      cur.clear();
      ++i;
    } else {
      cur += doc[i];
    }
  }
  const bool after = cur.empty() && !lines.empty();
  if (!after || lines.empty()) lines.push_back(cur);
  if (ff_after_crlf) *ff_after_crlf = after;
  return lines;
}

// What rows 7 to 21 show with line `top` (from 0) of `lines` at the top.
inline std::vector<std::string> view_of(const std::vector<std::string>& lines, size_t top) {
  std::vector<std::string> rows;
  for (size_t r = 0; r < 15; ++r) {
    std::string row = top + r < lines.size() ? lines[top + r].substr(0, 80) : "";
    row.resize(80, ' ');
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vorledox_test
