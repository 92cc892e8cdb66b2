// A roster editor run on the headless machine, with a roster file of the
// test's making and the steps that lead to each menu.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/headless/harness.h"
#include "pc/machine.h"
#include "tv2edit/flow.h"

namespace tv2edit::testing {

inline constexpr int kRecord = 130;

// A full roster of 24 records, all bytes 0.
inline std::string empty_roster() { return std::string(24 * kRecord, '\0'); }

// Byte `offset` of record n (1..24).
inline char& record_byte(std::string& roster, int n, int offset) {
  return roster[size_t((n - 1) * kRecord + offset)];
}
inline uint8_t record_code(const std::string& roster, int n, int offset) {
  return uint8_t(roster.at(size_t((n - 1) * kRecord + offset)));
}
inline void set_name(std::string& roster, int n, std::string_view name) {
  std::string padded(name);
  padded.resize(10, ' ');
  roster.replace(size_t((n - 1) * kRecord), 10, padded);
}

// Two rosters compared byte for byte; a failure names the differing bytes
// by record and offset.
inline ::testing::AssertionResult same_roster(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  if (got.size() != want.size())
    r << "length " << got.size() << " instead of " << want.size() << "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(got.size(), want.size()) && shown < 12; ++i) {
    if (got[i] == want[i]) continue;
    r << "record " << i / kRecord + 1 << " byte " << i % kRecord << ": " << int(uint8_t(got[i]))
      << " instead of " << int(uint8_t(want[i])) << "; ";
    ++shown;
  }
  return r;
}

class EditorRun : public ::testing::Test {
 public:
  // Starts the editor on `roster` (no file when empty) and runs it to the
  // title screen.
  void start(const std::string& roster = empty_roster()) {
    h_ = std::make_unique<pc::headless::Harness>(tv2edit_main);
    if (!roster.empty()) h_->write_file("ROSTER.DAT", roster);
    h_->run_until_wait();
  }
  pc::headless::Harness& h() { return *h_; }

  void keys(std::string_view names) {
    h_->keys(names);
    h_->run_until_wait();
  }
  void type(std::string_view text) {
    h_->type(text);
    h_->run_until_wait();
  }
  // Past the title screen, then letter at the prompt: the main menu.
  void select(char letter) {
    keys("Enter");
    type(std::string(1, letter));
  }
  // From the main menu, main-menu item k (1..5) by moving there and Enter.
  void open_sub_menu(int k) {
    std::string names;
    for (int i = 1; i < k; ++i) names += "Right ";
    keys(names + "Enter");
  }
  // From a sub-menu, item k by moving there and Enter.
  void choose_item(int k) { open_sub_menu(k); }
  // Escape out of the sub-menu and the main menu, then the two answers.
  void leave(std::string_view save, std::string_view another) {
    keys("Esc");
    type(save);
    type(another);
  }
  // Escape out of the menus (escapes: 2 from a sub-menu, 1 from the main
  // menu), save, and end; the roster file as it is then.
  std::string save_and_end(int escapes = 2) {
    for (int i = 0; i < escapes; ++i) keys("Esc");
    type("y");
    type("n");
    EXPECT_TRUE(h_->ended());
    EXPECT_EQ(h_->exit_code(), 0);
    return h_->read_file("ROSTER.DAT");
  }

  std::string text(int row, int col, int len) const { return h_->text(row, col, len); }
  uint8_t attr(int row, int col) const { return h_->attr(row, col); }
  std::string row(int row) const { return h_->row(row); }
  bool row_blank(int r) const { return row(r) == std::string(80, ' '); }
  // Every cell of the row is a blank in light grey on blue.
  bool row_blank_on_blue(int row) const {
    if (!row_blank(row)) return false;
    for (int c = 1; c <= 80; ++c)
      if (attr(row, c) != 0x17) return false;
    return true;
  }

  std::unique_ptr<pc::headless::Harness> h_;
};

}  // namespace tv2edit::testing
