// The console's keyboard: the key poll and the line input (its editing keys,
// its parsing, "Overflow" and "Redo from start"), and the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/tv2edit/console/console_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::on_console;
using testing::trimmed;

TEST(ConsolePollKey, KnownKeysPassOthersAreDropped) {
  std::vector<std::string> got;
  int empty_polls = 0;
  Harness h(on_console([&](Console& con) {
    if (con.poll_key().empty()) ++empty_polls;  // nothing waiting yet: at once
    for (;;) {
      std::string k = con.poll_key();
      if (k.empty()) continue;
      if (k == "q") return;
      got.push_back(k);
    }
  }));
  h.run_until_wait();
  h.keys(
      "a Up PgUp Ctrl+Break F12 Alt+X PgDn Shift+Tab Ctrl+Left Ctrl+PgDn Ins Esc F1 Ctrl+PgUp q");
  h.run_until_exit();
  const std::vector<std::string> expected = {
      "a",
      extended_key(scan::kUp),
      extended_key(scan::kF12),
      extended_key(45),  // Alt+X
      extended_key(scan::kCtrlLeft),
      extended_key(scan::kCtrlPgDn),
      extended_key(scan::kIns),
      "\x1b",
      extended_key(scan::kF1),
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(empty_polls, 1);
}

// Runs a line input for a text at row 10, column 1 with the given input.
struct Edited {
  std::string text;
  std::string row;  // row 10 afterwards, trailing blanks removed
  uint32_t beeps;
};

Edited edit_line(const std::function<void(Harness&)>& input) {
  std::string result;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(10, 1);
    con.line_input("", result);
  }));
  h.run_until_wait();
  input(h);
  h.key("Enter");
  EXPECT_EQ(h.run_until_exit(), 0);
  return {result, trimmed(h.row(10)), h.beeps()};
}

TEST(ConsoleLineInput, EditingKeys) {
  struct Case {
    const char* what;
    std::function<void(Harness&)> input;
    std::string text;
    uint32_t beeps = 0;
  };
  const std::vector<Case> cases = {
      {"typing", [](Harness& h) { h.type("abc"); }, "abc"},
      {"overwrite at the start",
       [](Harness& h) {
         h.type("abc");
         h.key("Home");
         h.type("Z");
       },
       "Zbc"},
      {"insert mode pushes the rest right",
       [](Harness& h) {
         h.type("abc");
         h.keys("Left Left Ins");
         h.type("X");
       },
       "aXbc"},
      {"a cursor movement ends insert mode",
       [](Harness& h) {
         h.type("abc");
         h.keys("Home Ins");
         h.type("X");
         h.key("Right");
         h.type("Y");
       },
       "XaYc"},
      {"Ins twice is overwrite again",
       [](Harness& h) {
         h.type("abc");
         h.keys("Home Ins Ins");
         h.type("X");
       },
       "Xbc"},
      {"Esc erases the whole line",
       [](Harness& h) {
         h.type("abc");
         h.key("Esc");
         h.type("d");
       },
       "d"},
      {"Backspace deletes left of the cursor",
       [](Harness& h) {
         h.type("abcd");
         h.keys("Left Backspace");
       },
       "abd"},
      {"Backspace at the start does nothing",
       [](Harness& h) {
         h.type("ab");
         h.keys("Home Backspace");
       },
       "ab"},
      {"Del deletes at the cursor",
       [](Harness& h) {
         h.type("abcd");
         h.keys("Home Del");
       },
       "bcd"},
      {"Del at the end does nothing",
       [](Harness& h) {
         h.type("ab");
         h.key("Del");
       },
       "ab"},
      {"Ctrl+End erases to the end",
       [](Harness& h) {
         h.type("abcdef");
         h.keys("Home Right Right Ctrl+End");
       },
       "ab"},
      {"Ctrl+Left moves a word back",
       [](Harness& h) {
         h.type("one two three");
         h.keys("Ctrl+Left Ctrl+Left");
         h.type("X");
       },
       "one Xwo three"},
      {"Ctrl+Right moves a word on",
       [](Harness& h) {
         h.type("one two");
         h.keys("Home Ctrl+Right");
         h.type("X");
       },
       "one Xwo"},
      {"End goes past the last character",
       [](Harness& h) {
         h.type("abc");
         h.keys("Home End");
         h.type("d");
       },
       "abcd"},
      {"Left stops at the start, Right at the end",
       [](Harness& h) {
         h.type("ab");
         h.keys("Left Left Left");
         h.type("X");
         h.keys("End Right");
         h.type("Y");
       },
       "XbY"},
      {"Tab fills up to the next multiple of 8",
       [](Harness& h) {
         h.type("ab");
         h.key("Tab");
         h.type("c");
       },
       "ab      c"},
      {"Tab inserts in insert mode",
       [](Harness& h) {
         h.type("abcd");
         h.keys("Home Right Ins Tab");
       },
       "a       bcd"},
      {"function keys are ignored",
       [](Harness& h) {
         h.type("a");
         h.keys("F1 F12");
         h.type("b");
       },
       "ab"},
      {"other extended keys beep",
       [](Harness& h) {
         h.type("a");
         h.keys("Up Down PgUp PgDn Alt+A");
         h.type("b");
       },
       "ab", 5},
      {"control characters beep",
       [](Harness& h) {
         h.type("a");
         h.keys("Ctrl+A Ctrl+Enter");
       },
       "a", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edited e = edit_line(c.input);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.row, "? " + trimmed(c.text)) << "the screen shows the edited line";
    EXPECT_EQ(e.beeps, c.beeps);
  }
}

TEST(ConsoleLineInput, A256thCharacterBeepsAndLeavesTheLine) {
  Edited e = edit_line([](Harness& h) {
    h.type(std::string(255, 'a'));
    h.type("b");
    h.keys("Home Ins");
    h.type("c");
  });
  EXPECT_EQ(e.text, std::string(255, 'a'));
  EXPECT_EQ(e.beeps, 2u);
}

TEST(ConsoleLineInput, AWrappedLineIsEditedInPlace) {
  std::string result;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(10, 75);
    con.line_input("", result);
  }));
  h.run_until_wait();
  h.type("0123456789");
  h.keys("Home Ins");
  h.type("X");
  h.run_until_wait();
  EXPECT_EQ(h.text(10, 75, 6), "? X012");
  EXPECT_EQ(trimmed(h.row(11)), "3456789");
  h.keys("End Backspace Backspace Backspace Backspace Backspace Backspace Backspace");
  h.run_until_wait();
  EXPECT_EQ(h.text(10, 75, 6), "? X012");
  EXPECT_EQ(trimmed(h.row(11)), "") << "the deleted characters are blanked on the next row";
  h.key("Enter");
  h.run_until_exit();
  EXPECT_EQ(result, "X012");
}

TEST(ConsoleLineInput, ALineThatScrollsTheScreenIsEditedWhereItNowStands) {
  std::string result;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(1, 1);
    con.write_text("top");
    con.place_cursor(24, 75);
    con.line_input("", result);
  }));
  h.run_until_wait();
  h.type("0123456789");
  h.run_until_wait();
  EXPECT_EQ(trimmed(h.row(1)), "") << "rows 1 to 24 scrolled up once";
  EXPECT_EQ(h.text(23, 75, 6), "? 0123");
  EXPECT_EQ(trimmed(h.row(24)), "456789");
  h.keys("Home Del");
  h.run_until_wait();
  EXPECT_EQ(h.text(23, 75, 6), "? 1234");
  EXPECT_EQ(trimmed(h.row(24)), "56789");
  EXPECT_EQ(h.cursor().row, 22);
  EXPECT_EQ(h.cursor().col, 76);
  h.key("Enter");
  h.run_until_exit();
  EXPECT_EQ(result, "123456789");
}

TEST(ConsoleLineInput, PromptAndQuestionMark) {
  double slot = -1, age = -1;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(23, 3);
    con.write_text("Slot: (1 - 12)");
    con.line_input("", slot);
    con.place_cursor(8, 3);
    con.line_input("New age: ", age);
  }));
  h.run_until_wait();
  EXPECT_EQ(h.text(23, 1, 19), "  Slot: (1 - 12)?  ");
  EXPECT_EQ(h.cursor().col, 18) << "the answer is typed right after \"? \"";
  h.type("4");
  h.key("Enter");
  h.run_until_wait();
  EXPECT_EQ(trimmed(h.row(8)), "  New age: ?");
  h.type("30");
  h.key("Enter");
  h.run_until_exit();
  EXPECT_EQ(slot, 4);
  EXPECT_EQ(age, 30);
  EXPECT_EQ(trimmed(h.row(23)), "  Slot: (1 - 12)? 4");
}

TEST(ConsoleLineInput, EnterOnRow23MovesToRow24AndOnRow24Scrolls) {
  int row23 = 0, row24 = 0, col = 0;
  std::string first, second;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(1, 1);
    con.write_text("top");
    con.place_cursor(23, 1);
    con.line_input("", first);
    row23 = con.cursor_row();
    col = con.cursor_column();
    con.line_input("", second);
    row24 = con.cursor_row();
  }));
  h.run_until_wait();
  h.key("Enter");
  h.run_until_wait();
  EXPECT_EQ(trimmed(h.row(1)), "top") << "no scrolling from row 23";
  h.key("Enter");
  h.run_until_exit();
  EXPECT_EQ(row23, 24);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row24, 24);
  EXPECT_EQ(trimmed(h.row(1)), "") << "rows 1 to 24 scrolled up by one";
}

struct Refusal {
  const char* what;
  std::string typed;
  bool overflow;
};

TEST(ConsoleLineInput, RefusedNumbersAreAskedAgainBelow) {
  const std::vector<Refusal> cases = {
      {"two numbers", "1,2", false},
      {"trailing characters", "12abc", false},
      {"a comma after the number", "5,", false},
      {"no number at all", "abc", false},
      {"too large for single precision", "1E39", true},
      {"far too large", "1e400", true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    float value = -1;
    Harness h(on_console([&](Console& con) {
      con.clear_screen();
      con.place_cursor(5, 1);
      con.line_input("New: ", value);
    }));
    h.run_until_wait();
    h.type(c.typed);
    h.key("Enter");
    h.run_until_wait();
    std::vector<std::string> rows;
    for (int r = 5; r <= 10; ++r) rows.push_back(trimmed(h.row(r)));
    std::vector<std::string> expected = {"New: ? " + c.typed, ""};
    if (c.overflow) expected.push_back("Overflow");
    expected.push_back("Redo from start");
    expected.push_back("New: ?");
    while (expected.size() < rows.size()) expected.push_back("");
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(h.cursor().row + 1, c.overflow ? 9 : 8);
    EXPECT_EQ(h.cursor().col + 1, 8);
    h.type("7");
    h.key("Enter");
    h.run_until_exit();
    EXPECT_EQ(value, 7.0f);
  }
}

TEST(ConsoleLineInput, ARefusalOnRow23ScrollsTwiceAndAnOverflowThreeTimes) {
  for (bool overflow : {false, true}) {
    SCOPED_TRACE(overflow ? "overflow" : "two numbers");
    float value = 0;
    Harness h(on_console([&](Console& con) {
      con.clear_screen();
      for (int r = 1; r <= 5; ++r) {
        con.place_cursor(r, 1);
        con.write_text("row " + std::to_string(r));
      }
      con.place_cursor(23, 3);
      con.write_text("Slot: (1 - 12)");
      con.line_input("", value);
    }));
    h.run_until_wait();
    h.type(overflow ? "1e50" : "1,2");
    h.key("Enter");
    h.run_until_wait();
    EXPECT_EQ(trimmed(h.row(1)), overflow ? "row 4" : "row 3");
    EXPECT_EQ(trimmed(h.row(24)), "?");
    EXPECT_EQ(trimmed(h.row(23)), "Redo from start");
  }
}

TEST(ConsoleLineInput, AcceptedNumbers) {
  struct Case {
    std::string typed;
    double value;
  };
  const std::vector<Case> cases = {
      {"42", 42},       {"  -2.5e1 ", -25}, {"+3", 3},      {"", 0},
      {"   ", 0},       {".5", 0.5},        {"1E39", 1e39}, {"4294967295", 4294967295.0},
      {"300.7", 300.7}, {"-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    double value = -1;
    Harness h(on_console([&](Console& con) { con.line_input("", value); }));
    h.run_until_wait();
    h.type(c.typed);
    h.key("Enter");
    h.run_until_exit();
    EXPECT_EQ(value, c.value);
  }
}

TEST(ConsoleLineInput, DoublePrecisionOverflowsBeyondItsRange) {
  double value = -1;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.line_input("", value);
  }));
  h.run_until_wait();
  h.type("1e309");
  h.key("Enter");
  h.run_until_wait();
  EXPECT_EQ(trimmed(h.row(3)), "Overflow");
  h.type("1e308");
  h.key("Enter");
  h.run_until_exit();
  EXPECT_EQ(value, 1e308);
}

TEST(ConsoleLineInput, Texts) {
  struct Case {
    std::string typed;
    std::string text;  // what is stored once accepted
    bool refused;
  };
  const std::vector<Case> cases = {
      {"Bob", "Bob", false},     {"  Bob  ", "Bob", false},
      {"\"a,b\"", "a,b", false}, {"\"  padded  \"", "  padded  ", false},
      {"\"open", "open", false}, {"", "", false},
      {"a,b", "", true},         {"\"a\" b", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string text = "unset";
    Harness h(on_console([&](Console& con) {
      con.clear_screen();
      con.place_cursor(7, 3);
      con.line_input("New name: ", text);
    }));
    h.run_until_wait();
    h.type(c.typed);
    h.key("Enter");
    h.run_until_wait();
    if (c.refused) {
      EXPECT_FALSE(h.ended());
      EXPECT_EQ(trimmed(h.row(8)), "");
      EXPECT_EQ(trimmed(h.row(9)), "Redo from start");
      EXPECT_EQ(trimmed(h.row(10)), "New name: ?");
      h.type("Ann");
      h.key("Enter");
      h.run_until_exit();
      EXPECT_EQ(text, "Ann");
    } else {
      EXPECT_TRUE(h.ended());
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(ConsoleConversions, ToIntegerRoundsHalvesToEven) {
  struct Case {
    double in, out;
  };
  for (Case c : {Case{2.5, 2},
                 {3.5, 4},
                 {0.5, 0},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-0.4, 0},
                 {254.5, 254},
                 {255.4, 255},
                 {300.7, 301},
                 {1.5, 2},
                 {-2.6, -3},
                 {4294967295.0, 4294967295.0}}) {
    EXPECT_EQ(Console::to_integer(c.in), c.out) << c.in;
  }
}

TEST(ConsoleConversions, WholePartIsTheFloor) {
  EXPECT_EQ(Console::whole_part(-0.5), -1);
  EXPECT_EQ(Console::whole_part(2.9), 2);
  EXPECT_EQ(Console::whole_part(-3), -3);
}

TEST(ConsoleConversions, CharacterAndCode) {
  std::string a, high;
  int code = 0, code_high = 0;
  Harness h(on_console([&](Console& con) {
    a = con.char_of_code(65);
    high = con.char_of_code(255);
    code = con.code_of_char("Ab");
    code_high = con.code_of_char("\xC9");
  }));
  h.run_until_exit();
  EXPECT_EQ(a, "A");
  EXPECT_EQ(high, "\xFF");
  EXPECT_EQ(code, 65);
  EXPECT_EQ(code_high, 0xC9) << "codes are unsigned";
}

}  // namespace
}  // namespace tv2edit
