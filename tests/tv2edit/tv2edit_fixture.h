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
inline std::string EmptyRoster() { return std::string(24 * kRecord, '\0'); }

// Byte `offset` of record n (1..24).
inline char& RecordByte(std::string& roster, int n, int offset) {
  return roster[size_t((n - 1) * kRecord + offset)];
}
inline uint8_t RecordCode(const std::string& roster, int n, int offset) {
  return uint8_t(roster.at(size_t((n - 1) * kRecord + offset)));
}
inline void SetName(std::string& roster, int n, std::string_view name) {
  std::string padded(name);
  padded.resize(10, ' ');
  roster.replace(size_t((n - 1) * kRecord), 10, padded);
}

// Two rosters compared byte for byte; a failure names the differing bytes
// by record and offset.
inline ::testing::AssertionResult SameRoster(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  if (got.size() != want.size()) r << "length " << got.size() << " instead of " << want.size() << "; ";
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
  void Start(const std::string& roster = EmptyRoster()) {
    h_ = std::make_unique<pc::headless::Harness>(tv2edit_main);
    if (!roster.empty()) h_->write_file("ROSTER.DAT", roster);
    h_->run_until_wait();
  }
  pc::headless::Harness& h() { return *h_; }

  void Keys(std::string_view names) {
    h_->keys(names);
    h_->run_until_wait();
  }
  void Type(std::string_view text) {
    h_->type(text);
    h_->run_until_wait();
  }
  // Past the title screen, then letter at the prompt: the main menu.
  void Select(char letter) {
    Keys("Enter");
    Type(std::string(1, letter));
  }
  // From the main menu, main-menu item k (1..5) by moving there and Enter.
  void OpenSubMenu(int k) {
    std::string keys;
    for (int i = 1; i < k; ++i) keys += "Right ";
    Keys(keys + "Enter");
  }
  // From a sub-menu, item k by moving there and Enter.
  void ChooseItem(int k) { OpenSubMenu(k); }
  // Escape out of the sub-menu and the main menu, then the two answers.
  void Leave(std::string_view save, std::string_view another) {
    Keys("Esc");
    Type(save);
    Type(another);
  }
  // Escape out of the menus (escapes: 2 from a sub-menu, 1 from the main
  // menu), save, and end; the roster file as it is then.
  std::string SaveAndEnd(int escapes = 2) {
    for (int i = 0; i < escapes; ++i) Keys("Esc");
    Type("y");
    Type("n");
    EXPECT_TRUE(h_->ended());
    EXPECT_EQ(h_->exit_code(), 0);
    return h_->read_file("ROSTER.DAT");
  }

  std::string Text(int row, int col, int len) const { return h_->text(row, col, len); }
  uint8_t Attr(int row, int col) const { return h_->attr(row, col); }
  std::string Row(int row) const { return h_->row(row); }
  bool RowBlank(int row) const { return Row(row) == std::string(80, ' '); }
  // Every cell of the row is a blank in light grey on blue.
  bool RowBlankOnBlue(int row) const {
    if (!RowBlank(row)) return false;
    for (int c = 1; c <= 80; ++c)
      if (Attr(row, c) != 0x17) return false;
    return true;
  }

  std::unique_ptr<pc::headless::Harness> h_;
};

}  // namespace tv2edit::testing
