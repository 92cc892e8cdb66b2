// How the console ends the program: the fatal and stop reports with and
// without redirection, Ctrl+C in the line input, redirected input, and the
// DOS version check at start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "tests/tv2edit/console/console_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::on_console;
using testing::redirected_output;
using testing::trimmed;

// Two blanks follow TV2EDIT because the module name is padded to eight characters before " at
// address" is added. WINDOWD2 fills all eight and is followed by one blank.
constexpr std::string_view kIllegal =
    "Illegal function call in module TV2EDIT  at address 0F8C:1B46";

// A bad argument ends the program inside the call itself, so nothing after the misuse runs. The
// exit code is still 0, which means that only the report tells this end from a normal one.
TEST(ConsoleFatalReport, EveryMisuseIsAnIllegalFunctionCall) {
  // An argument left out with `nullopt` is not itself a misuse; the other coordinate causes the
  // failure.
  const std::vector<std::pair<const char*, std::function<void(Console&)>>> misuses = {
      {"row 26", [](Console& c) { c.place_cursor(26, 1); }},
      {"row 0", [](Console& c) { c.place_cursor(0, std::nullopt); }},
      {"column 0", [](Console& c) { c.place_cursor(1, 0); }},
      {"column 81", [](Console& c) { c.place_cursor(std::nullopt, 81); }},
      {"foreground 32", [](Console& c) { c.set_colours(32); }},
      {"foreground -1", [](Console& c) { c.set_colours(-1, 1); }},
      {"background 16", [](Console& c) { c.set_colours(7, 16); }},
      {"border 16", [](Console& c) { c.set_colours(7, 1, 16); }},
      {"character code 256", [](Console& c) { c.char_of_code(256); }},
      {"character code -1", [](Console& c) { c.char_of_code(-1); }},
      {"code of an empty text", [](Console& c) { c.code_of_char(""); }},
  };
  for (const auto& [what, misuse] : misuses) {
    SCOPED_TRACE(what);
    bool went_on = false;
    // With the output redirected the report goes to standard output without a key wait, so the run
    // reaches its end unattended.
    Harness h(on_console([&](Console& con) {
                misuse(con);
                went_on = true;
              }),
              redirected_output());
    EXPECT_EQ(h.run_until_exit(), 0);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(h.stdout_bytes(), "\r\n" + std::string(kIllegal) + "\r\n");
  }
}

// The failing call doesn't move the cursor, so the report starts from the end of "Before" on row
// 5. One line end takes it to row 6, and an empty row separates it from the key line on row 8.
TEST(ConsoleFatalReport, OnTheScreenItWaitsForAKey) {
  Harness h(on_console([](Console& con) {
    con.set_colours(7, 1);
    con.clear_screen();
    con.place_cursor(5, 1);
    con.write_text("Before");
    con.place_cursor(30, 1);
  }));
  h.run_until_wait();
  ASSERT_FALSE(h.ended()) << "the report waits for a key";
  EXPECT_EQ(trimmed(h.row(5)), "Before");
  EXPECT_EQ(trimmed(h.row(6)), kIllegal);
  EXPECT_EQ(trimmed(h.row(7)), "");
  EXPECT_EQ(trimmed(h.row(8)), "Hit any key to return to system");
  h.key("x");
  EXPECT_EQ(h.run_until_exit(), 0);
  // The harness counts from 0, so this is screen row 9, just below the key line.
  EXPECT_EQ(h.cursor().row, 8) << "a line end after the key";
  EXPECT_EQ(h.cursor().col, 0);
}

// Both keys are in the buffer before the program starts to run. The report empties the buffer
// before it waits, so only the "c", typed during the wait, ends the program.
TEST(ConsoleFatalReport, KeysTypedAheadDoNotAnswerTheWait) {
  Harness h(on_console([](Console& con) { con.fatal(failure::kDiskFull); }));
  h.press("a");
  h.press("b");
  h.run_until_wait();
  EXPECT_FALSE(h.ended());
  h.key("c");
  EXPECT_EQ(h.run_until_exit(), 0);
}

// Only the input is redirected, so the report still appears on the screen. Bytes are left to read,
// yet none is used as an answer: the key line, which would stand two rows below the report on row
// 4, is left out.
TEST(ConsoleFatalReport, RedirectedInputEndsWithoutTheKeyWait) {
  pc::Config cfg;
  cfg.stdin_redirected = true;
  cfg.stdin_source = std::make_shared<pc::testing::BytesSource>("abc");
  Harness h(on_console([](Console& con) { con.fatal(failure::kDiskFull); }), cfg);
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(trimmed(h.row(2)), "Disk full in module TV2EDIT  at address 0F8C:1B46");
  EXPECT_EQ(trimmed(h.row(4)), "") << "no key wait line";
}

// A stop report begins with two line ends where a fatal report begins with one.
TEST(ConsoleStopReport, OneLineEndMoreAndTheRunningModule) {
  Harness h(on_console([](Console& con) {
              {
                // The scope names the library as the running module until the closing brace, and
                // its destructor brings back the editor's name. Without the inner block, the stop
                // report below would name WINDOWD2.
                Console::ModuleScope library(con, kWindowModule);
                EXPECT_EQ(con.running_module().name, "WINDOWD2");
              }
              EXPECT_EQ(con.running_module().name, "TV2EDIT ");
              con.stop();
            }),
            redirected_output());
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(h.stdout_bytes(), "\r\n\r\nSTOP in module TV2EDIT  at address 0F8C:1B46\r\n");
}

// The scope is still open when the failure is raised, so both the module name and the address come
// from `kWindowModule`.
TEST(ConsoleStopReport, NamesTheLibraryWhileItsCodeRuns) {
  Harness h(on_console([](Console& con) {
              Console::ModuleScope library(con, kWindowModule);
              con.fatal(failure::kOutOfMemory);
            }),
            redirected_output());
  h.run_until_exit();
  EXPECT_EQ(h.stdout_bytes(), "\r\nOut of memory in module WINDOWD2 at address 14E1:03A2\r\n");
}

// The break mark is written at the cursor, over the typed text. After "abc" and two steps left the
// cursor stands on the "b", so "*Break*" replaces "bc" and the row reads "a*Break*". The key line
// follows on the very next row, with no empty row as in the fatal report.
TEST(ConsoleBreak, CtrlCInTheLineInputEndsTheProgram) {
  for (const char* key : {"Ctrl+C", "Ctrl+Break"}) {
    SCOPED_TRACE(key);
    bool went_on = false;
    Harness h(on_console([&](Console& con) {
      con.clear_screen();
      con.place_cursor(4, 1);
      std::string text;
      con.line_input("New: ", text);
      went_on = true;
    }));
    h.run_until_wait();
    h.type("abc");
    h.keys("Left Left");
    h.run_until_wait();
    // Both keys are pressed before the program runs on, so "z" is already waiting when the break
    // is handled. If it were kept, it would answer the key wait and the program would have ended
    // before the assertion on `ended`.
    h.press(key);
    h.press("z");  // typed ahead: emptied from the buffer
    h.run_until_wait();
    ASSERT_FALSE(h.ended());
    EXPECT_EQ(trimmed(h.row(4)), "New: ? a*Break*");
    EXPECT_EQ(trimmed(h.row(5)), "Hit any key to return to system");
    h.key("Enter");
    EXPECT_EQ(h.run_until_exit(), 0);
    EXPECT_FALSE(went_on);
  }
}

// Redirecting the output leaves the line input waiting on the keyboard, but neither the prompt,
// the break mark nor the key line reaches standard output.
TEST(ConsoleBreak, WithOutputRedirectedThereIsNoKeyWait) {
  Harness h(on_console([](Console& con) {
              std::string text;
              con.line_input("", text);
            }),
            redirected_output());
  h.run_until_wait();
  h.key("Ctrl+C");
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(h.stdout_bytes(), "");
}

// The calls use up the bytes in order: the first poll takes "y", the number input takes "42" up to
// the CR LF, the text input takes "Bob" up to a lone LF, and the next poll takes "z". The last
// poll finds no more input and ends the program with exit code 0. Lines are echoed after their "?
// ", while the polled "y" is not, so row 1 reads "? 42".
TEST(ConsoleRedirectedInput, KeysAndLinesComeFromStandardInput) {
  pc::Config cfg;
  cfg.stdin_redirected = true;
  cfg.stdin_source = std::make_shared<pc::testing::BytesSource>("y42\r\nBob\nz");
  std::vector<std::string> keys;
  double number = 0;
  std::string name;
  bool went_on = false;
  Harness h(on_console([&](Console& con) {
              EXPECT_TRUE(con.input_redirected());
              EXPECT_FALSE(con.output_redirected());
              con.clear_screen();
              keys.push_back(con.poll_key());
              con.line_input("", number);
              con.line_input("", name);
              keys.push_back(con.poll_key());
              con.poll_key();  // the end of the input ends the program
              went_on = true;
            }),
            cfg);
  EXPECT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(keys, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(number, 42);
  EXPECT_EQ(name, "Bob");
  EXPECT_FALSE(went_on);
  EXPECT_EQ(trimmed(h.row(1)), "? 42");
  EXPECT_EQ(trimmed(h.row(2)), "? Bob");
  EXPECT_EQ(h.stdout_bytes(), "") << "nothing is reported";
}

// Version 2.10 is the lowest that runs, so the minor number counts too: 2.0 is refused with a
// message, and 1.25 ends without any output. In the refused cases the body is never entered.
TEST(ConsoleStart, TheDosVersion) {
  struct Case {
    uint8_t major, minor;
    bool runs;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {1, 25, false, ""}, {2, 0, false, "\r\nRequires DOS 2.10 or later\r\n"},
      {2, 10, true, ""},  {3, 30, true, ""},
      {6, 22, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    pc::Config cfg = redirected_output();
    cfg.dos_major = c.major;
    cfg.dos_minor = c.minor;
    bool ran = false;
    Harness h(on_console([&](Console&) { ran = true; }), cfg);
    EXPECT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(h.stdout_bytes(), c.printed);
  }
}

TEST(ConsoleStart, CtrlBreakCheckingIsOffWhileTheConsoleRuns) {
  // Starts as true so that the test also fails if the body never runs.
  bool during = true;
  Harness h(on_console([&](Console& con) { during = con.machine().dos_break_check(); }));
  h.run_until_exit();
  EXPECT_FALSE(during);
  // Read from the machine after the program has ended, since the setting comes back only when the
  // console finishes.
  EXPECT_TRUE(h.machine().dos_break_check()) << "restored at the end";
}

}  // namespace
}  // namespace tv2edit
